#pragma once
// What a look at a worktree's ignored entries measures of those the board judges by their contents:
// every entry but a folder git lists whole under a cache or build name (FolderSizer::cacheName),
// which goes by its name alone. Git's status lists an ignored folder as one entry (`config/`), so a file
// added to it, or an ignored file rewritten, shows only in what is measured: each entry's files,
// bytes and newest change (the status change time, which every write, rename, removal or new file
// below it moves and no program can set back). A clearing compares what its review measured with
// what it measures right before the move and once moved; what it can't measure (past its bounds, or
// unreadable) can't be told, and keeps the row.
#include "core/async/CancelToken.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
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
        tooMany,    // it holds more than a look walks of one entry (IgnoredEntries::lookBound)
        tooDeep,    // its folders go deeper than a look goes (IgnoredEntries::depthBound)
        unreadable, // a folder in it can't be read
        tooSlow,    // the look was still in it when its time was up (IgnoredEntries::timeBound)
    };

    QHash<QString, IgnoredEntry> entries; // by the path git's status gives, those judged by contents
    Unmeasured unmeasured = Unmeasured::none;
    QString unmeasuredEntry; // the first entry that could not be measured

    // Why what it measured can't be compared: the sentence the board and the clearing say.
    std::optional<QString> cantTell() const;

    friend bool operator==(const IgnoredLook&, const IgnoredLook&) = default;
};

namespace IgnoredEntries {

// Files and folders a look walks in one ignored entry (a Python env/ holds tens of thousands);
// past it that entry can't be told.
inline constexpr qint64 lookBound = 100000;
// Folders a look goes down into below an entry.
inline constexpr int depthBound = 256;
// How long a look walks all of a worktree's entries, on its caller's clock: well within the bound
// of the look aside it runs in (a minute), so that the entry it was in is said, not the disk.
inline constexpr std::chrono::milliseconds timeBound{15000};

// Whether the board judges the entry by its contents, not by its name alone.
bool byContents(const QString& entry);

// Measures the entries of folder (relative, as git's status lists them) judged by their contents,
// no link followed on the way or below, no other file system entered, each up to bound files and
// folders. timeUp: cancelled once the look's time is up (IgnoredEntries::timeBound on the caller's
// clock, or the bound of the look aside it runs in), which ends the walk where it is. An entry gone
// meanwhile is not measured. Blocking.
IgnoredLook look(const QString& folder, const QStringList& entries, qint64 bound = lookBound,
                 const CancelToken& timeUp = {});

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
