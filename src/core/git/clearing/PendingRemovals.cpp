#include "core/git/clearing/PendingRemovals.h"

#include "core/async/ResumeOnce.h"
#include "core/async/RunAside.h"
#include "core/async/RunOnPool.h"
#include "core/files/FileLock.h"
#include "core/files/OutsideFile.h"
#include "core/files/UnreadableFile.h"
#include "core/files/WholeFile.h"
#include "core/git/DecimalInteger.h"
#include "core/git/clearing/FolderRemoval.h"
#include "core/git/clearing/RemovalHolds.h"
#include "core/git/reading/GitParsing.h"
#include "core/git/reading/WorktreeList.h"
#include "core/git/reading/WorktreeRecords.h"
#include "core/system/AppPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>

#include <sys/stat.h>

namespace tallix {

namespace {

constexpr qint64 maximumFileBytes = 4 * 1024 * 1024;
constexpr std::chrono::milliseconds worktreeListTimeout{20000};

// Never destroyed, nor the runs below: a removal running aside may still take it while the
// process exits.
std::mutex& fileMutex() {
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

// The file's lock: the mutex queues this process's threads, the lock file every Tallix
// process that shares the home (two sessions, one of them outside the desktop's bus).
class NotesLock {
  public:
    explicit NotesLock(const QString& file)
        : m_guard(fileMutex()), m_lock(FileLock::take(FileLock::besideFile(file))) {}
    bool taken() const { return m_lock.lock.has_value(); }
    // Another Tallix held it for the whole wait.
    bool busy() const { return m_lock.busy; }

  private:
    std::unique_lock<std::mutex> m_guard;
    FileLock::Taken m_lock;
};

// The entries parted by the disk holding each folder, in the order of each disk's first.
QList<QList<PendingRemovals::Entry>> partedByDisk(const QList<PendingRemovals::Entry>& entries) {
    QStringList paths;
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        paths.append(entries[i].path);
        at.insert(entries[i].path, i);
    }
    QList<QList<PendingRemovals::Entry>> parts;
    for (const QStringList& disk : Aside::byDisk(paths)) {
        QList<PendingRemovals::Entry> part;
        for (const QString& path : disk)
            part.append(entries[at.value(path)]);
        parts.append(std::move(part));
    }
    return parts;
}

// work run on each part's disk lane, all awaited until lookBound or stop; a part's result is
// missing where its disk gave none by then. Each part's work, or this, whichever comes first,
// owns what the part holds: unanswered gives the parts whose work never began (the work then
// never does), and what began ends on its own, its entries still held until it does.
template <class R>
QCoro::Task<QList<std::optional<R>>> onEachDisk(const QList<QList<PendingRemovals::Entry>>& parts,
                                                std::function<R(const QList<PendingRemovals::Entry>&)> work,
                                                std::shared_ptr<Clock> clock, CancelToken stop,
                                                QList<QList<PendingRemovals::Entry>>* unanswered) {
    const CancelToken looking = stop.child();
    const std::unique_ptr<ClockTimer> bound =
        clock->startTimer(PendingRemovals::lookBound, false, nullptr, [looking] { looking.cancel(); });
    QList<std::shared_ptr<std::atomic<bool>>> owned;
    QList<SharedTask<UntilCancelled<std::optional<R>>>> steps;
    for (const QList<PendingRemovals::Entry>& part : parts) {
        const auto taken = std::make_shared<std::atomic<bool>>(false);
        owned.append(taken);
        steps.append(SharedTask<UntilCancelled<std::optional<R>>>(runAside(
            part.first().path,
            [work, part, taken]() -> std::optional<R> {
                if (taken->exchange(true))
                    return std::nullopt;
                return work(part);
            },
            looking)));
    }
    QList<std::optional<R>> results;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const UntilCancelled<std::optional<R>> result = co_await steps[i].result();
        if (result && *result) {
            results.append(**result);
            continue;
        }
        results.append(std::nullopt);
        if (!owned[i]->exchange(true) && unanswered)
            unanswered->append(parts[i]);
    }
    co_return results;
}

// Only the very folder that was moved, under its aside name, is ever deleted or listed.
bool isOurs(const PendingRemovals::Entry& entry, const PathState& state) {
    return state.failure.isEmpty() && state.kind == PathKind::folder && state.inode == entry.inode &&
           QFileInfo(entry.path).fileName().startsWith(FolderRemoval::asidePrefix);
}

// finishOnce's runs, by file; main thread.
struct OnceRun {
    SharedTask<QList<PendingRemovals::Entry>> run;
    SharedTask<void> settled;
};
QHash<QString, OnceRun>& runs() {
    static QHash<QString, OnceRun>* const started = new QHash<QString, OnceRun>;
    return *started;
}

// The run's start, given or dropped.
struct RunStart {
    std::shared_ptr<ResumeOnce<bool>> started = ResumeOnce<bool>::make();
    ~RunStart() { started->resume(false); }
};

struct ReadEntries {
    QList<PendingRemovals::Entry> entries;
    // Something is there that does not read whole: it is kept, never written over.
    bool damaged = false;
};

ReadEntries readEntries(const QString& file) {
    ReadEntries read;
    struct stat info{};
    if (::lstat(QFile::encodeName(file).constData(), &info) != 0 && errno == ENOENT)
        return read;
    const std::optional<QByteArray> bytes = OutsideFile::read(
        file, maximumFileBytes, OutsideFile::Links::refuse, OutsideFile::Owner::currentUser);
    QJsonParseError error;
    const QJsonDocument document = bytes ? QJsonDocument::fromJson(*bytes, &error) : QJsonDocument();
    if (!bytes || error.error != QJsonParseError::NoError || !document.isArray()) {
        read.damaged = true;
        return read;
    }
    const auto absolute = [](const QJsonValue& value) {
        return value.isString() && QFileInfo(value.toString()).isAbsolute();
    };
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        const QJsonValue path = object.value(QStringLiteral("path"));
        const QJsonValue aside = object.value(QStringLiteral("aside"));
        const QJsonValue worktree = object.value(QStringLiteral("worktree"));
        const QJsonValue repository = object.value(QStringLiteral("repository"));
        const std::optional<qint64> inode = decimalInteger(object.value(QStringLiteral("inode")).toString());
        // Sweeping a wrong path must be impossible, so a doubtful entry is dropped (and the file
        // that holds it kept at the next write).
        if (!inode || *inode < 0)
            read.damaged = true;
        else if (absolute(path))
            read.entries.append({path.toString(), quint64(*inode)});
        else if (absolute(aside) && absolute(worktree) && absolute(repository))
            read.entries.append(
                {aside.toString(), quint64(*inode), worktree.toString(), repository.toString()});
        else
            read.damaged = true;
    }
    return read;
}

// The reason when the file was not written. A file that was read damaged is set aside first,
// and the entries read from it carry over.
std::optional<QString> writeEntries(const QString& file, const ReadEntries& before,
                                    const QList<PendingRemovals::Entry>& entries) {
    if (before.damaged) {
        const UnreadableFile::SetAside aside =
            UnreadableFile::setAside(file, QDateTime::currentDateTimeUtc());
        if (!aside.cleared) {
            qWarning("Tallix couldn't read %s and couldn't keep it aside (%s), so it was left as it is.",
                     qUtf8Printable(file), qUtf8Printable(aside.failure.value_or(QString())));
            return QStringLiteral("%1 can't be read or kept aside").arg(file);
        }
        if (aside.keptAs)
            qWarning("Tallix couldn't read %s, so it was kept as %s and a new one was started.",
                     qUtf8Printable(file), qUtf8Printable(*aside.keptAs));
    }
    QJsonArray array;
    for (const PendingRemovals::Entry& entry : entries) {
        // A note keeps its folder under "aside": an earlier Tallix, which sweeps every "path"
        // it reads, passes over a folder git may still list.
        if (entry.isMoveNote())
            array.append(QJsonObject{{QStringLiteral("aside"), entry.path},
                                     {QStringLiteral("inode"), QString::number(entry.inode)},
                                     {QStringLiteral("worktree"), entry.worktree},
                                     {QStringLiteral("repository"), entry.repository}});
        else
            array.append(QJsonObject{{QStringLiteral("path"), entry.path},
                                     {QStringLiteral("inode"), QString::number(entry.inode)}});
    }
    return WholeFile::write(file, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The move notes nothing holds, held now for the caller (this process's run when forRun).
QList<PendingRemovals::Entry> takeNotes(const QString& file, bool forRun) {
    const NotesLock lock(file);
    if (!lock.taken())
        return {};
    QList<PendingRemovals::Entry> notes = readEntries(file).entries;
    notes.removeIf([](const PendingRemovals::Entry& entry) { return !entry.isMoveNote(); });
    return RemovalHolds::takeFree(file, notes, forRun, false);
}

// What a put-off run will take, shown as held to every other Tallix until it starts. Once per
// process, at the start: what writes cut short left beside the file goes too.
void reserve(const QString& file) {
    const NotesLock lock(file);
    if (!lock.taken())
        return;
    WholeFile::removeLeftovers(file);
    RemovalHolds::takeFree(file, readEntries(file).entries, false, true);
}

} // namespace

QString PendingRemovals::defaultFile() {
    return AppPaths::applicationSupportDirectory() + QStringLiteral("/pending-removals.json");
}

QList<PendingRemovals::Entry> PendingRemovals::entries() const {
    const std::lock_guard guard(fileMutex());
    return readEntries(m_file).entries;
}

std::optional<QString> PendingRemovals::add(const Entry& entry) const {
    const QString folder = QFileInfo(m_file).path();
    if (!AppPaths::ensurePrivateDirectory(folder))
        return QStringLiteral("%1 can't be made").arg(folder);
    const NotesLock lock(m_file);
    if (lock.busy())
        return FileLock::busyMessage();
    if (!lock.taken())
        return QStringLiteral("%1 can't be locked").arg(FileLock::besideFile(m_file));
    // Marked before it is written: no other Tallix ever sees it unheld while this one works on it.
    if (RemovalHolds::holds(m_file, entry.path) && !RemovalHolds::mark(m_file, entry.path))
        return QStringLiteral("Another Tallix is working on %1").arg(entry.path);
    const ReadEntries read = readEntries(m_file);
    QList<Entry> entries = read.entries;
    const bool known = entries.removeIf([&](const Entry& e) { return e.path == entry.path; }) > 0;
    entries.append(entry);
    std::optional<QString> failure = writeEntries(m_file, read, entries);
    // A note that never reached the file leaves no mark behind.
    if (failure && !known)
        RemovalHolds::dropMark(m_file, entry.path);
    return failure;
}

QString PendingRemovals::holdMark(const QString& path) const {
    return RemovalHolds::markFile(m_file, path);
}

void PendingRemovals::hold(const QString& path) const {
    RemovalHolds::hold(m_file, path);
}

void PendingRemovals::remove(const QString& path) const {
    const NotesLock lock(m_file);
    if (!lock.taken())
        return;
    const ReadEntries read = readEntries(m_file);
    QList<Entry> entries = read.entries;
    // Kept on disk, its entry keeps its mark.
    if (entries.removeIf([&](const Entry& e) { return e.path == path; }) > 0 &&
        writeEntries(m_file, read, entries).has_value())
        return;
    RemovalHolds::dropMark(m_file, path);
}

void PendingRemovals::release(const QString& path) const {
    RemovalHolds::release(m_file, path);
}

namespace {

// Blocking: those whose folder is still there, each looked at outside the notes' lock (a slow file
// system holds up no removal). A path deleted by hand (or holding another folder now) shows
// nothing; the next sweep drops its entry.
QList<PendingRemovals::Stuck> stillAside(const QList<PendingRemovals::Entry>& entries) {
    QList<PendingRemovals::Stuck> left;
    for (const PendingRemovals::Entry& entry : entries)
        if (isOurs(entry, PathState::of(entry.path)))
            left.append(
                {entry, entry.isMoveNote() && PathState::of(entry.worktree).kind != PathKind::missing});
    return left;
}

} // namespace

QList<PendingRemovals::Entry> PendingRemovals::stuck() const {
    QList<Entry> left;
    for (const Stuck& aside : stillAside(unheld()))
        left.append(aside.entry);
    return left;
}

QCoro::Task<QList<PendingRemovals::Stuck>> PendingRemovals::stuckAside(CancelToken stop) const {
    const PendingRemovals self = *this;
    const QList<Entry> candidates = co_await runOnPool([self] { return self.unheld(); });
    const QList<std::optional<QList<Stuck>>> looked =
        co_await onEachDisk<QList<Stuck>>(partedByDisk(candidates), stillAside, self.clock(), stop, nullptr);
    QList<Stuck> left;
    for (const std::optional<QList<Stuck>>& part : looked)
        if (part)
            left.append(*part);
    co_return left;
}

QList<PendingRemovals::Entry> PendingRemovals::unheld() const {
    QList<Entry> candidates;
    {
        const NotesLock lock(m_file);
        if (!lock.taken())
            return {};
        if (RemovalHolds::hasPutOffRun(m_file))
            return {};
        for (const Entry& entry : readEntries(m_file).entries)
            if (!RemovalHolds::holds(m_file, entry.path))
                candidates.append(entry);
        // What another live Tallix works on is its own to list.
        candidates.removeIf(
            [&](const Entry& entry) { return FileLock::isHeld(RemovalHolds::markFile(m_file, entry.path)); });
    }
    return candidates;
}

QList<PendingRemovals::Entry> PendingRemovals::finishNow(const std::function<bool()>& stop) const {
    return sweep(stop, false);
}

QList<PendingRemovals::Entry> PendingRemovals::sweep(const std::function<bool()>& stop,
                                                     bool startsPutOffRun) const {
    return deleteTaken(take(startsPutOffRun), stop);
}

QCoro::Task<QList<PendingRemovals::Entry>> PendingRemovals::sweepAside(PendingRemovals self, CancelToken stop,
                                                                       bool startsPutOffRun) {
    const QList<Entry> taken =
        co_await runOnPool([self, startsPutOffRun] { return self.take(startsPutOffRun); });
    QList<QList<Entry>> unanswered;
    const QList<std::optional<QList<Entry>>> deleted = co_await onEachDisk<QList<Entry>>(
        partedByDisk(taken),
        [self, stop](const QList<Entry>& part) {
            return self.deleteTaken(part, [&stop] { return stop.isCancelled(); });
        },
        self.clock(), stop, &unanswered);
    QList<Entry> stayed;
    for (const std::optional<QList<Entry>>& part : deleted)
        if (part)
            stayed.append(*part);
    // Never begun: let go, still noted, for a later run.
    for (const QList<Entry>& part : std::as_const(unanswered))
        for (const Entry& entry : part)
            self.release(entry.path);
    co_return stayed;
}

QList<PendingRemovals::Entry> PendingRemovals::take(bool startsPutOffRun) const {
    QList<Entry> taken;
    {
        const NotesLock lock(m_file);
        if (lock.taken()) {
            QList<Entry> entries = readEntries(m_file).entries;
            // A move note is never swept: git may still list its worktree.
            entries.removeIf([](const Entry& entry) { return entry.isMoveNote(); });
            // One deletion per folder: one a clearing of this process or another Tallix is
            // deleting is left to it.
            taken = RemovalHolds::takeFree(m_file, entries, startsPutOffRun, false);
        }
        if (startsPutOffRun) {
            RemovalHolds::putOffRunGone(m_file);
            RemovalHolds::unreserve(m_file);
        }
    }
    return taken;
}

QList<PendingRemovals::Entry> PendingRemovals::deleteTaken(const QList<Entry>& taken,
                                                           const std::function<bool()>& stop) const {
    const auto stopped = [&stop] { return stop && stop(); };
    QList<Entry> stayed;
    for (const Entry& entry : std::as_const(taken)) {
        // Once stopped, every entry is only let go: the record keeps it for the next start.
        if (!stopped()) {
            const PathState state = PathState::of(entry.path);
            // A failure: cannot look now; try again next time.
            if (state.failure.isEmpty()) {
                if (!isOurs(entry, state) || FolderRemoval::deleteTree(entry.path, entry.inode, stop))
                    remove(entry.path);
                else if (!stopped())
                    stayed.append(entry);
            }
        }
        release(entry.path);
    }
    return stayed;
}

QCoro::Task<QList<PendingRemovals::Entry>> PendingRemovals::finish(CancelToken stop) const {
    // Not a coroutine: the copy is taken now, whatever becomes of this object.
    return sweepAside(*this, std::move(stop), false);
}

QCoro::Task<void> PendingRemovals::settle(GitClient git, CancelToken stop) const {
    return settleNotes(*this, std::move(git), std::move(stop), false);
}

QCoro::Task<void> PendingRemovals::settleNotes(PendingRemovals self, GitClient git, CancelToken stop,
                                               bool forRun) {
    const QList<Entry> notes =
        co_await runOnPool([file = self.m_file, forRun] { return takeNotes(file, forRun); });
    // Git is asked once per repository: one that does not answer costs its time-out once.
    QStringList repositories;
    for (const Entry& note : notes)
        if (!repositories.contains(note.repository))
            repositories.append(note.repository);
    for (const QString& repository : std::as_const(repositories)) {
        QList<Entry> ofRepository;
        for (const Entry& note : notes)
            if (note.repository == repository)
                ofRepository.append(note);
        // Once stopped, every note is only let go: the next start settles it. One whose disk
        // gave no answer stays held as it is, as a step there may still be under way.
        const QList<Entry> unanswered =
            stop.isCancelled() ? QList<Entry>() : co_await settleRepository(self, git, ofRepository, stop);
        for (const Entry& note : std::as_const(ofRepository))
            if (!unanswered.contains(note))
                self.release(note.path);
    }
}

QCoro::Task<QList<PendingRemovals::Entry>>
PendingRemovals::settleRepository(PendingRemovals self, GitClient git, QList<Entry> notes, CancelToken stop) {
    QList<Entry> unanswered;
    const auto noAnswer = [&unanswered](const QList<QList<Entry>>& parts,
                                        const QList<std::optional<QList<Entry>>>& results) {
        for (qsizetype i = 0; i < parts.size(); ++i)
            if (!results[i])
                unanswered.append(parts[i]);
    };
    // The folders still aside; a note whose move never happened (or whose folder went back) is
    // dropped, another folder there left alone, and one that cannot be looked at now waits.
    const QList<QList<Entry>> parts = partedByDisk(notes);
    const QList<std::optional<QList<Entry>>> looked = co_await onEachDisk<QList<Entry>>(
        parts,
        [self](const QList<Entry>& part) {
            QList<Entry> moved;
            for (const Entry& note : part) {
                const PathState state = PathState::of(note.path);
                if (!state.failure.isEmpty())
                    continue;
                if (isOurs(note, state))
                    moved.append(note);
                else
                    self.remove(note.path);
            }
            return moved;
        },
        self.clock(), stop, nullptr);
    noAnswer(parts, looked);
    QList<Entry> aside;
    for (const std::optional<QList<Entry>>& part : looked)
        if (part)
            aside.append(*part);
    if (aside.isEmpty())
        co_return unanswered;
    // Records git can't be given to read: can't tell either.
    if (co_await WorktreeRecords::check(aside.first().repository))
        co_return unanswered;
    std::variant<QList<GitWorktreeRecord>, CommandOutput> listed =
        co_await WorktreeList::records(git, aside.first().repository, worktreeListTimeout, stop);
    // Git can't tell (the repository gone, git failing): the folders stay aside, listed.
    if (!std::holds_alternative<QList<GitWorktreeRecord>>(listed))
        co_return unanswered;
    const QList<QList<Entry>> moved = partedByDisk(aside);
    const QList<std::optional<QList<Entry>>> settled = co_await onEachDisk<QList<Entry>>(
        moved,
        [self, worktrees = std::get<QList<GitWorktreeRecord>>(std::move(listed))](const QList<Entry>& part) {
            for (const Entry& note : part) {
                if (!isOurs(note, PathState::of(note.path)))
                    continue;
                // Git has let go: an ordinary leftover, deleted by the sweep.
                if (!GitParsing::firstNaming(worktrees, note.worktree)) {
                    self.add(Entry{note.path, note.inode});
                    continue;
                }
                // A place taken again keeps the folder aside.
                if (PathState::of(note.worktree).kind == PathKind::missing &&
                    !FolderRemoval::moveBack(note.path, note.worktree))
                    self.remove(note.path);
            }
            return part;
        },
        self.clock(), stop, nullptr);
    noAnswer(moved, settled);
    co_return unanswered;
}

SharedTask<QList<PendingRemovals::Entry>>
PendingRemovals::finishOnce(const Schedule& schedule, CancelToken stop, std::optional<GitClient> git) const {
    // A second run in the same process would only walk again what the first could not delete.
    if (const auto run = runs().constFind(m_file); run != runs().constEnd())
        return run->run;

    // A quit does not wait for a big folder: it stops between two entries, and the next
    // start finishes what is left.
    if (QCoreApplication* application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, application, [stop] { stop.cancel(); });
    RemovalHolds::putOffRunAsked(m_file);
    const auto start = std::make_shared<RunStart>();
    const std::shared_ptr<ResumeOnce<bool>> settled = ResumeOnce<bool>::make();
    auto sweeping = [](PendingRemovals self, std::shared_ptr<ResumeOnce<bool>> started, CancelToken stop,
                       std::optional<GitClient> git,
                       std::shared_ptr<ResumeOnce<bool>> settled) -> QCoro::Task<QList<Entry>> {
        // Until it starts, another Tallix leaves what it will take alone.
        co_await runOnPool([file = self.m_file] { reserve(file); });
        if (!co_await started->wait()) {
            RemovalHolds::putOffRunGone(self.m_file);
            co_await runOnPool([file = self.m_file] { RemovalHolds::unreserve(file); });
            settled->resume(false);
            co_return QList<Entry>();
        }
        // First: a note the sweep would otherwise leave may become an entry it deletes.
        if (git)
            co_await settleNotes(self, *git, stop, true);
        settled->resume(true);
        co_return co_await sweepAside(self, stop, true);
    };
    auto settling = [](std::shared_ptr<ResumeOnce<bool>> settled) -> QCoro::Task<void> {
        co_await settled->wait();
    };
    const OnceRun once{
        SharedTask<QList<Entry>>(sweeping(*this, start->started, stop, std::move(git), settled)),
        SharedTask<void>(settling(settled))};
    runs().insert(m_file, once);
    if (schedule)
        schedule([start] { start->started->resume(true); });
    else
        start->started->resume(true);
    return once.run;
}

SharedTask<QList<PendingRemovals::Entry>> PendingRemovals::onceRun() const {
    return runs().value(m_file).run;
}

SharedTask<void> PendingRemovals::onceSettled() const {
    return runs().value(m_file).settled;
}

} // namespace tallix
