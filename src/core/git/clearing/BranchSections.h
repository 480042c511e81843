#pragma once
// The settings sections of branches (`[branch "<name>"]`) in a repository's own config, read as
// git 2.39 reads the file and removed as `git config --local --remove-section branch.<name>`
// removes them: what each branch had, for its record, and the config without them, written in
// one change for a whole batch instead of one git (and one rewrite of the file) per branch.
// It takes on only what it reads exactly as git does; for anything else read() gives nothing
// and the caller leaves the config to git, branch by branch.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tallix::BranchSections {

// The most of a config read() takes and replace() compares.
inline constexpr qint64 maximumBytes = 8 * 1024 * 1024;

// One setting of a branch, as git gives it.
struct Entry {
    // Its name after the branch's, in lower case as git gives every key ("pushremote").
    QString key;
    // After git's unquoting, escapes and continued lines; nothing for a key with no '=' at all,
    // which git reads as true.
    std::optional<QString> value;

    friend bool operator==(const Entry&, const Entry&) = default;
};

struct Read {
    // By branch, the entries of all its sections in the file's order, each exactly as `git config
    // --local --list` gives it; a branch with none is not there.
    QHash<QString, QList<Entry>> entries;
    // The config with what `git config --local --remove-section branch.<name>`, run for each of
    // the branches, removes taken out, and every other byte as it was.
    QByteArray bytes;
};

// What config, the bytes of a repository's own config file, holds for the branches, and the file
// without their sections. Nothing where git's removal and its reading disagree: where the
// removal would leave an entry of theirs (`[Branch "x"]`, which git reads as the branch's and
// never removes; a name holding ']'), or take or change any other (a header line inside a
// continued value), or remove nothing at all (a line of 512 KiB or more). Nothing either for a
// file larger than maximumBytes, holding a NUL byte or anything git refuses to read, or with an
// include or includeIf section (git's other commands follow it); nor for a value of theirs that
// is not UTF-8, or that git versions after 2.39 read otherwise (a tab or carriage return
// between its words, which 2.39 reads as a space). No I/O.
std::optional<Read> read(const QByteArray& config, const QSet<QString>& branches);

// Puts bytes in place of the config at path as git writes it, under git's lock: path + ".lock"
// made (never over anything there) already holding them whole and synced where the file system
// makes files of no name (else made, then written), given the file's owner and mode, then
// renamed over path and the folder synced; only while the file, read under the lock (never
// through a link, at most maximumBytes), still holds expected byte for byte. A link at path, or
// anything but a plain file, is refused: git would write through a link to the file it names. So
// is a file whose owner can't be kept (another user's, without root).
// Nothing once the new config is in place; otherwise why, in a sentence, and the file at path as
// it was (a lock already there named as git names it) with no lock of this call's left; but where
// only the folder's last sync failed, the new config is in place and may not outlast a power cut.
// Blocking; belongs on the pool.
std::optional<QString> replace(const QString& path, const QByteArray& expected, const QByteArray& bytes);

// The SHA-256 of bytes, in hex: what a step's note keeps to prove a lock replace() leaves when it
// is killed. Such a lock holds nothing yet, the first part of bytes (a write cut short), or bytes
// whole (before its rename); meanwhile no git changes the config, whose lock stands, so read() of
// the same config and branches gives those bytes again, and this their digest.
QString digest(QByteArrayView bytes);

} // namespace tallix::BranchSections
