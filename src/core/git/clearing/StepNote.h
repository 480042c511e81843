#pragma once
// What a git step that changes a user's repository may leave when it is killed with Tallix,
// noted in its row's record (saved, synced) before its git runs: when that git could run, the
// lock files it may take and what it writes into each, and, for a worktree's add, what stood
// in the repository's worktree records before. At the next start a lock, a record or a folder
// is taken for the killed step's own only where this proves it (LeftLocks, WorkRestorer):
// anything else is the user's and stays. Every step of a Restore and of a clearing that runs
// git on a user's repository notes one.
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

struct statx;

namespace tallix {

struct StepNote {
    // One lock file ("<file>.lock", or a temporary file git makes the same way) the step's git
    // may take. Git makes it empty, then may write what `holds` says into it.
    struct Lock {
        enum class Holds {
            written,      // one of texts, whole (the empty text among them)
            index,        // an index git writes ("DIRC" first)
            linesAdded,   // base's lines with lines added, each starting with one of texts
            linesRemoved, // base's lines with some of texts, as whole lines, taken out
            // A first part of base without the sections of the branches texts names after its
            // first, as BranchSections reads and removes them, whose whole bytes' digest is that
            // first text (Tallix's own one change of the config).
            sectionsRemoved,
        };
        QString path;
        Holds holds = Holds::written;
        QStringList texts;
        QString base; // line kinds: the file git replaces with the lock
        // Where Tallix makes the lock itself: the uniquely named file, beside it, that it writes
        // whole first and then links in under the lock's name, so that the lock never holds less.
        QString draft;
        // Git's lock where git takes over a change Tallix makes itself elsewhere (the file system
        // makes no hard links): made empty, it can't be told from a user's git's.
        bool tookOver = false;

        // Nothing written: git only makes it (a deletion's lock).
        static Lock empty(const QString& path) { return {path, Holds::written, {QString()}, {}, {}}; }
        // Made empty, then given a ref's new value (an object name, or "ref: <name>").
        static Lock ref(const QString& path, const QString& value) {
            return {path, Holds::written, {QString(), value, value + u'\n'}, {}, {}};
        }
        static Lock index(const QString& path) { return {path, Holds::index, {}, {}, {}}; }
        static Lock lines(const QString& path, Holds holds, const QString& base, QStringList texts,
                          QString draft = {}) {
            return {path, holds, std::move(texts), base, std::move(draft)};
        }
        static Lock sections(const QString& path, const QString& base, const QString& digest,
                             QStringList branches, QString draft) {
            branches.prepend(digest);
            return {path, Holds::sectionsRemoved, std::move(branches), base, std::move(draft)};
        }

        friend bool operator==(const Lock&, const Lock&) = default;
    };

    // The worktree record (<repository>/worktrees/<record>) a Restore's add made, once proven
    // or known by git's answer: carried by the notes after it until the restore ends, as what
    // proves the worktree at the place the Restore's own, locked with its mark or not.
    struct Made {
        QString record;
        quint64 inode = 0; // of the record's folder

        friend bool operator==(const Made&, const Made&) = default;
    };

    // A Restore's "branch", "add", "head", "checkout", "unlock", "upstream", "settings"; a clearing's
    // "delete"; a start's "settings", which removes what a clearing's left of a branch's settings. A name
    // this build does not know (a later build's) is a step that leaves nothing beyond its locks.
    QString name;
    // When its git could start, and the latest it could still run: a file it made was made
    // between the two. In the time the file system stamps files with.
    QDateTime begunAt;
    QDateTime endsBy;
    QList<Lock> locks;
    // A worktree's add (noted only while its place was free): every entry of the repository's
    // worktrees folder before it. None in a note of an earlier build, which proves no record.
    std::optional<QStringList> recordsBefore;
    std::optional<Made> made;
    // A Restore brings the worktree back without its branch, whose name another branch has: decided
    // before its first change of the folder and carried by the notes after it, so that a restore cut
    // short finishes the folder so and leaves the branch's part of the record in Recently Deleted.
    bool withoutBranch = false;
    // A Restore brings the worktree back at the recorded tip with no branch checked out, as the
    // branch of its name can't carry it (withoutBranch, or the branch the record kept no longer
    // holds that tip, or is gone): decided and carried as withoutBranch is, so that a restore cut
    // short finds the folder it made detached its own.
    bool detached = false;

    // A step beginning now whose git may run for timeout: its window runs to the time-out, the
    // runner's grace and a slack for the note's own save.
    static StepNote begin(QString name, std::chrono::milliseconds timeout, QList<Lock> locks = {});

    // Whether a file of the step's git was made inside its window, by the time a look at it gives:
    // its birth where the file system keeps one, else its last change.
    bool madeWithin(const struct statx& info) const;

    QStringList lockPaths() const;

    // As a record keeps it: the lock paths under "locks", as earlier builds read them, what each
    // holds under "expected". fromJson gives nothing for a malformed one; a lock whose holding it
    // does not know (a later build's) is taken to hold nothing.
    QJsonObject toJson() const;
    static std::optional<StepNote> fromJson(const QJsonObject& object);

    friend bool operator==(const StepNote&, const StepNote&) = default;
};

} // namespace tallix
