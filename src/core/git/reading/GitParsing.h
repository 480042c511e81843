#pragma once
// Pure parsers of git's machine output. They never fail: malformed input gives fewer
// records. Byte inputs are a CommandOutput's standardOutput, text inputs its text().
#include "core/git/reading/GitBranchRecord.h"
#include "core/git/reading/GitPatchID.h"
#include "core/git/reading/GitStatusCounts.h"
#include "core/git/reading/GitWorktreeRecord.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tallix::GitParsing {

// The for-each-ref format that branches() reads: six NUL-separated fields per line, the last
// what a symbolic ref names (as git follows it to its end).
inline const QString branchFormat =
    QStringLiteral("--format=%(refname:strip=2)%00%(objectname)%00%(upstream:short)%00"
                   "%(upstream:track,nobracket)%00%(committerdate:unix)%00%(symref)");
// The same fields with the upstream, its track and the date left empty, for a read that needs no
// more (each upstream looked up, its ahead and behind counted and each tip's commit read cost
// seconds at thousands of branches), and the last as there: what a symbolic ref names.
inline const QString branchTipsFormat =
    QStringLiteral("--format=%(refname:strip=2)%00%(objectname)%00%00%00%00%(symref)");

// git worktree list --porcelain -z
QList<GitWorktreeRecord> worktrees(const QByteArray& porcelain);
// Where that list names a worktree at path first (the paths compared as RepositoryLocator writes
// them); none where it names none.
std::optional<qsizetype> firstNaming(const QList<GitWorktreeRecord>& worktrees, const QString& path);
// git for-each-ref refs/heads with branchFormat (or branchTipsFormat)
QList<GitBranchRecord> branches(const QString& forEachRef);
// git log -g --format=%gs refs/stash
QHash<QString, qint64> stashCountsByBranch(const QString& subjects);
// The branch a stash's subject says it was made on ("WIP on <branch>:", "On <branch>:"); none
// where it names none.
std::optional<QString> stashBranch(QStringView subject);
// git patch-id --verbatim
QList<GitPatchID> patchIDs(const QString& text);
// git status --porcelain=v1 -z (with --ignored for the ignored list)
GitStatusCounts statusCounts(const QByteArray& porcelain);
// The same status output: every non-ignored entry's path, untracked ones included.
QStringList changedPaths(const QByteArray& porcelain);
// The N of a subject ending in "(#N)".
std::optional<qint64> pullRequestNumber(const QString& subject);

// git config --show-scope -z --get-regexp '^filter\.': the filter drivers a repository's own
// config names (its local or worktree config, or a file either includes), with what the user's,
// the system's or the command line's config sets for each, and the "-c" pairs that keep every
// such filter program from running: each setting goes back to what those say, else to none.
// A driver only a trusted config defines gets no pair. Kept for all the configs a command looks
// into together, up to maximumFilterDrivers drivers and maximumFilterBytes of their names and
// values (each driver counted with 64 bytes more): a real repository names one or two, and git
// given thousands of pairs crawls.
inline constexpr int maximumFilterDrivers = 256;
inline constexpr qint64 maximumFilterBytes = qint64(256) << 10;
struct FilterDrivers {
    struct Driver {
        quint8 own = 0;     // the variables (clean, smudge, process, required) the repository's own set
        quint8 trusted = 0; // those a trusted config sets, with their values (none: set without "=")
        std::optional<QByteArray> values[4];
        friend bool operator==(const Driver&, const Driver&) = default;
    };
    QMap<QByteArray, Driver> drivers; // by name
    // The output did not read whole, or a driver's name can't be written as a "-c" pair (it
    // holds "=", or is no text).
    bool unreadable = false;
    bool tooMany = false; // past the bounds: nothing is kept
    qint64 keptBytes = 0;

    // more's drivers too, a trusted value of more's taking the place of one kept; false once
    // either is unreadable or together they pass the bounds.
    bool add(const FilterDrivers& more);
    // The pairs, drivers in name order; none when unreadable, too many or a value is no text.
    std::optional<QStringList> overrides() const;
    friend bool operator==(const FilterDrivers&, const FilterDrivers&) = default;
};
// Nothing when a driver can't be turned off (FilterDrivers::overrides).
std::optional<QStringList> ownFilterOverrides(const QByteArray& scopedConfig);

// A config value as git reads a boolean: true, yes, on, or a whole number other than 0; false,
// no, off, 0 or nothing (words in any letter case); none for anything else, which git refuses.
std::optional<bool> configBoolean(QByteArrayView value);

// The same output, asked with '^(filter\.|includeif\.|extensions\.worktreeconfig$|core\.worktree$)': whether
// one worktree of the repository may see settings another does not, so that no answer stands
// for another worktree's: a config of each worktree's own (extensions.worktreeConfig on) or a
// conditional include in the repository's own config, whose outcome depends on the worktree's
// git folder or branch. Output that does not read whole counts as such.
bool configDiffersByWorktree(const QByteArray& scopedConfig);

// The same output: every core.worktree it sets, in any scope (git reads one of them, when its
// git folder is no linked worktree's or worktrees read settings of their own), each once. None
// past maximumConfiguredWorktrees of them, or one longer than a path can be.
inline constexpr int maximumConfiguredWorktrees = 16;
std::optional<QStringList> configuredWorktrees(const QByteArray& scopedConfig);

// The same output, asked with '^submodule\..*\.ignore$' too, of configs and of submodules'
// .gitmodules files: the "-c" pairs that set each submodule.<name>.ignore it names back to
// none, so that the status git starts inside a submodule, which takes them from there, hides
// no change of the submodules nested in it. No pairs when a name cannot be written as a "-c"
// pair (it holds "="), the output does not read whole, or it names more than maximumNames
// (a real repository has a few dozen submodules; git given thousands of pairs crawls).
// Linear in the output.
inline constexpr int maximumIgnorePins = 256;
struct IgnorePins {
    std::optional<QStringList> pairs;
    bool tooMany = false;
    friend bool operator==(const IgnorePins&, const IgnorePins&) = default;
};
IgnorePins submoduleIgnorePins(const QByteArray& scopedConfig, int maximumNames = maximumIgnorePins);

// What Tallix keeps of git's answer to all of those questions at once, worked out in one pass
// (two where the repository's own configs name a filter driver), linear in the output and
// bounded whatever it holds: the output itself need not be kept.
struct ConfigAnswer {
    bool differsByWorktree = false;
    std::optional<QStringList> worktrees;
    IgnorePins pins;
    FilterDrivers filters;
    friend bool operator==(const ConfigAnswer&, const ConfigAnswer&) = default;
};
ConfigAnswer configAnswer(const QByteArray& scopedConfig);

// Git's index file, read with object names of nameSize bytes (20, or 32 in a SHA-256
// repository): the paths of its submodule entries, as stored, and the entries git is told to
// skip.
struct IndexLinks {
    // Where a read stops short, as the index holds more than Tallix reads (whatever the file,
    // the read's memory and time stay bounded): the paths are then not all there.
    enum class Limit {
        none,
        longPath,  // a path longer than a checkout can hold
        manyLinks, // more submodule paths than the bound on what is kept
        largeFile, // a file larger than the read takes
        // A folder as one entry (a sparse index): what it holds, submodules included, is not listed.
        sparseDirectory,
    };

    QByteArrayList paths;
    // An entry git is told not to look for changes of in the work tree: assume-unchanged (what
    // core.ignoreStat sets too) or skip-worktree. Submodule entries are left out.
    struct Skipped {
        QByteArray path;       // as stored; a sparse directory's ends with "/"
        quint32 mode = 0;      // git's: 0100644, 0100755, 0120000 (a link), 040000 (a directory)
        QByteArray objectName; // nameSize bytes
        bool skipWorktree = false;

        friend bool operator==(const Skipped&, const Skipped&) = default;
    };
    // Every such entry, in the index's order; none when they hold more than
    // IndexLimits::skippedBytes (then skippedGivenUp), or one has no path of its own (a split
    // index's), which only the shared index holds.
    QList<Skipped> skipped;
    bool skippedGivenUp = false;
    qint64 skippedBytes = 0; // what they count against IndexLimits::skippedBytes
    // The shared index a split index completes, its name's hex digits; and whether an entry
    // names a submodule without its path (which only that index holds).
    std::optional<QByteArray> sharedIndex;
    bool pathless = false;
    Limit givenUp = Limit::none;
    qint64 keptBytes = 0; // what the paths count against IndexLimits::keptBytes
};
struct IndexLimits {
    // The longest path a checkout can hold (PATH_MAX).
    qint64 longestPath = 4096;
    // The paths kept, each counted with pathCost more for its keeping.
    qint64 keptBytes = qint64(1) << 20;
    static constexpr qint64 pathCost = 64;
    // Read a window at a time, so this bounds only the time a read takes.
    qint64 largestFile = qint64(512) << 20;
    // The skipped entries kept, each counted with pathCost more and its object name.
    qint64 skippedBytes = qint64(16) << 20;
};
// At most size bytes of the file from offset, fewer only where it ends; nothing when it can't
// be read.
using IndexBytes = std::function<std::optional<QByteArray>(qint64 offset, qint64 size)>;
// Nothing when the bytes do not read whole as index version 2, 3 or 4 (or can't be read); a
// read stopped at a limit says so in givenUp. The file is read front to back a window at a
// time, so that memory stays within the window, one path and the paths kept.
std::optional<IndexLinks> indexLinks(qint64 fileSize, const IndexBytes& read, int nameSize,
                                     const IndexLimits& limits = {});
// git ls-files --stage -z: the paths of its submodule entries.
QByteArrayList stagedLinks(const QByteArray& listing);

} // namespace tallix::GitParsing
