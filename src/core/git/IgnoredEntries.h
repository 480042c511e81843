#pragma once
// What a look at a worktree's ignored entries measures of those the board judges by their contents:
// every entry outside the folders it takes for caches and builds (FolderSizer::cacheName), which go
// by their names alone. Git's status lists an ignored folder as one entry (`config/`), so a file
// added to it, or an ignored file rewritten, shows only in what is measured: each entry's files,
// bytes and newest change (the status change time, which every write, rename, removal or new file
// below it moves and no program can set back). A clearing compares what its review measured with
// what it measures right before the move and once moved; what it can't measure (past its bound, or
// unreadable) can't be told, and keeps the row.
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallix {

struct IgnoredEntry {
    qint64 files = 0;          // itself and everything below it
    qint64 bytes = 0;          // of its files
    qint64 newestChangeNs = 0; // the latest status change of them all

    friend bool operator==(const IgnoredEntry&, const IgnoredEntry&) = default;
};

struct IgnoredLook {
    // Why an entry could not be measured.
    enum class Unmeasured {
        none,
        tooMany,    // it holds more than a look walks (IgnoredEntries::lookBound)
        tooDeep,    // its folders go deeper than a look goes (IgnoredEntries::depthBound)
        unreadable, // a folder in it can't be read
    };

    QHash<QString, IgnoredEntry> entries; // by the path git's status gives, those judged by contents
    Unmeasured unmeasured = Unmeasured::none;
    QString unmeasuredEntry; // the first entry that could not be measured

    // Why what it measured can't be compared: the sentence the board and the clearing say.
    std::optional<QString> cantTell() const;

    friend bool operator==(const IgnoredLook&, const IgnoredLook&) = default;
};

namespace IgnoredEntries {

// Entries a look walks over all of a worktree's ignored entries; past it the rest can't be told.
inline constexpr qint64 lookBound = 100000;
// Folders a look goes down into below an entry.
inline constexpr int depthBound = 256;

// Whether the board judges the entry by its contents, not by its name alone.
bool byContents(const QString& entry);

// Measures the entries of folder (relative, as git's status lists them) judged by their contents,
// no link followed on the way or below, no other file system entered. An entry gone meanwhile is
// not measured. Blocking.
IgnoredLook look(const QString& folder, const QStringList& entries, qint64 bound = lookBound);

// What a row's review saw of its ignored entries, and what was measured of them then.
struct Reviewed {
    QStringList entries;
    IgnoredLook look;
};

// How the entries listed now, with what was measured of them, stand against the review.
enum class Since {
    same,
    added,    // one no build brings back that the review did not see
    changed,  // one that was measured otherwise
    cantTell, // one that could not be measured, now or then
};
Since compared(const Reviewed& reviewed, const QStringList& now, const IgnoredLook& measured);

} // namespace IgnoredEntries

} // namespace tallix
