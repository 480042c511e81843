#pragma once
// A file of ours that Tallix cannot read is kept, never written over: whatever it names may be
// the only trace of something (a folder left aside, a deleted branch's tip). It is renamed
// beside itself under a name of its own before a new one takes its place. Blocking.
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace tallix::UnreadableFile {

struct SetAside {
    bool cleared = false;           // nothing is at the file's path any more
    std::optional<QString> keptAs;  // where it went; nothing when nothing was there
    std::optional<QString> failure; // the system's reason when it stayed
};

// Renames what is at file (a link itself, never what it points to) to the first free name of
// "<file>.unreadable-<UTC time as yyyyMMddTHHmmssZ>", "-<n>" added from the second on, never
// onto an earlier one, and syncs the folder.
SetAside setAside(const QString& file, const QDateTime& now);

// Writes into a new file at the name setAside would take the parts of file Tallix cannot read,
// which fill writes to the descriptor it is given (the system's reason when it could not), and
// syncs it and its folder; file itself is left as it is. cleared: the parts are kept.
using Fill = std::function<std::optional<QString>(int fd)>;
SetAside keepApart(const QString& file, const QDateTime& now, const Fill& fill);

} // namespace tallix::UnreadableFile
