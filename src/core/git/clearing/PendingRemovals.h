#pragma once
// The folders moved aside for removal that are not gone yet, kept in a small file of our
// own so that a removal cut short (a crash, a power cut, a quit, a file that would not go)
// is finished at the next start. Only folders recorded here are ever swept, and only while
// they are still the very folder that was moved (same inode, no link, aside name).
//
// A folder is noted before it is moved, while git still knows the worktree it comes from:
// such a note is never swept. The launch run settles it: the folder goes back to its place
// while git still lists the worktree there and the place is free, becomes an ordinary entry
// once git has let go, and stays aside (listed) otherwise; a note whose move never happened
// is dropped.
//
// One file, read and rewritten whole under a lock every Tallix process shares (two may run
// with one home); one that cannot be read is kept aside, never written over. The process
// knows the entries a removal of its own is working on (held), and shows them to the others
// through a lock file per entry (RemovalHolds), so that what is listed as left behind is never a folder
// still being deleted, and no folder is settled or deleted by two removals at once; a Tallix
// that ends, however it ends, lets go of them at once. The blocking members belong on the pool.
//
// The noted folders may be on a disk that stops answering: the run's looks and deletions there
// go aside, one step per disk on its lane (Aside), each awaited until lookBound. What a disk gave
// no answer for by then stays noted as it is and the run goes on without it: a note being settled
// stays held by this process, for the next start; a step begun there keeps what it holds until
// it ends.
#include "core/async/CancelToken.h"
#include "core/async/Clock.h"
#include "core/async/SharedTask.h"
#include "core/git/reading/GitClient.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tallix {

class PendingRemovals {
  public:
    struct Entry {
        QString path; // the folder aside
        quint64 inode = 0;
        // A note made before the move: the worktree the folder comes from and the repository
        // git runs in. Both empty once git has let go of the worktree.
        QString worktree;
        QString repository;

        bool isMoveNote() const { return !worktree.isEmpty(); }
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // How a run's start is put off: called at once with the function that starts the run. A
    // start function dropped uncalled starts nothing, and the run ends having tried nothing.
    using Schedule = std::function<void(std::function<void()> start)>;

    // ~/.local/share/Tallix/pending-removals.json
    static QString defaultFile();

    // How long a disk holding noted folders gets to answer the run's step there.
    static constexpr std::chrono::milliseconds lookBound{60000};

    // clock: what lookBound is counted on (the live one when none is given).
    explicit PendingRemovals(QString file = defaultFile(), std::shared_ptr<Clock> clock = {})
        : m_file(std::move(file)), m_clock(std::move(clock)) {}
    const QString& file() const { return m_file; }

    // Blocking. A file that cannot be read counts as empty, and is kept aside (the entries it
    // still gave carried over) when the file is next written. add() replaces the entry of the
    // same path and gives the reason when the file could not be written.
    QList<Entry> entries() const;
    std::optional<QString> add(const Entry& entry) const;
    // A folder this process goes on to delete, held before it is noted and until release():
    // neither listed as left behind nor taken by a sweep meanwhile. Waits on no file: the
    // main thread may hold and release.
    void hold(const QString& path) const;
    void remove(const QString& path) const;
    // The deletion of a held folder has ended, whether or not the folder went.
    void release(const QString& path) const;

    // The lock file every process sees held while this one holds path (a removal working on it,
    // or a put-off run that will take it), once it is noted.
    QString holdMark(const QString& path) const;

    // Blocking; sweeps nothing. The entries whose folder is still there and that no removal
    // of this process works on: what earlier removals could not delete. None while the run
    // of finishOnce is put off, as it takes every entry nothing holds when it starts.
    QList<Entry> stuck() const;
    // The same with the folders looked at aside (as finish() does): one on a disk that gives no
    // answer is not listed. A move note's place is looked at too: something there now (the
    // user's) is placeTaken.
    struct Stuck {
        Entry entry;
        bool placeTaken = false;
    };
    QCoro::Task<QList<Stuck>> stuckAside(CancelToken stop = {}) const;

    // Deletes the recorded folders, on the pool, but those a removal of this process holds
    // (a clearing deleting its own) and the move notes; an entry leaves the file once its
    // path is free, or no longer holds the folder that was moved (that one is left alone).
    // Gives the entries whose folder could not be deleted whole (they stay noted). Once `stop`
    // is cancelled it ends between two entries, and what is left stays noted (and is not among
    // those given).
    QCoro::Task<QList<Entry>> finish(CancelToken stop = {}) const;
    // The same, blocking; stop is asked from the deleting thread.
    QList<Entry> finishNow(const std::function<bool()>& stop = {}) const;
    // Settles the move notes nothing holds (of this process or another live Tallix), asking git
    // (main thread) once per repository whether it still lists each worktree. A note git cannot
    // answer for stays, as does its folder.
    QCoro::Task<void> settle(GitClient git, CancelToken stop = {}) const;
    // settle() (with git, when there is one) then finish(), once per file in the process: the
    // first call starts it, at once or when its schedule says, and every call, before or after
    // it ends, joins that run. It stops once the first call's `stop` is cancelled, at the
    // latest when the application is about to quit. Main thread.
    SharedTask<QList<Entry>> finishOnce(const Schedule& schedule = {}, CancelToken stop = {},
                                        std::optional<GitClient> git = std::nullopt) const;
    // The run finishOnce started for this file; an invalid handle when none was. Main thread.
    SharedTask<QList<Entry>> onceRun() const;
    // Ends once that run has settled the move notes (or ended without starting); an invalid
    // handle when none was started. Main thread.
    SharedTask<void> onceSettled() const;

  private:
    // The stuck() entries before their folders are looked at.
    QList<Entry> unheld() const;
    // Takes the entries a sweep deletes (held from here on).
    QList<Entry> take(bool startsPutOffRun) const;
    // Deletes what take() gave, releasing each; gives those that stayed.
    QList<Entry> deleteTaken(const QList<Entry>& taken, const std::function<bool()>& stop) const;
    QList<Entry> sweep(const std::function<bool()>& stop, bool startsPutOffRun) const;
    // sweep() with each disk's deletions aside.
    static QCoro::Task<QList<Entry>> sweepAside(PendingRemovals self, CancelToken stop, bool startsPutOffRun);
    static QCoro::Task<void> settleNotes(PendingRemovals self, GitClient git, CancelToken stop, bool forRun);
    // Gives the notes whose disk gave no answer.
    static QCoro::Task<QList<Entry>> settleRepository(PendingRemovals self, GitClient git, QList<Entry> notes,
                                                      CancelToken stop);

    std::shared_ptr<Clock> clock() const { return m_clock ? m_clock : Clock::live(); }

    QString m_file;
    std::shared_ptr<Clock> m_clock;
};

} // namespace tallix
