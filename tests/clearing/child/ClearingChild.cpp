// Clears every branch row of a repository as the branches store would, and dies by SIGKILL
// as soon as its first batch is over: the deletion log then holds what survives a crash.
// Arguments: the repository's folder, then the scanner's home, cache file, deletion log and
// pending removals file. Given a git program as well, it clears the linked worktree rows with
// it instead: a stand-in that ends this program at the step a test wants it ended. Given
// "restore" after the git program, it restores the newest record Recently Deleted offers with
// it, given "restore-all", every record it offers, one after another (the outcome of each said,
// exiting 0 where each is back), and given "clear-branches", it clears the branch rows with it.
// Given "scan", it scans once, prints the peak of its resident memory (VmHWM, as the kernel gives
// it) and exits; given "scan-gits", the largest peak of the processes it started ("Gits: <n> kB").
// Given "clear-all", it clears every row but the main checkout's through the branches store, as
// the app does, once it has renamed CLEARING_MARK's ".new" file to CLEARING_MARK (the clearing's
// first traced call); a SIGTERM then quits as the app quits: the store's run finished for the
// quit, the process ended at once where that takes longer than the delegate waits. Given
// "restore-run", it reads the records as a start does, with no scan (which a Restore's own calls
// do not need), then restores every record Recently Deleted offers in one run, as the store's
// Restore of them does, once it has renamed the mark as "clear-all" does.
#include "core/async/Detached.h"
#include "core/branches/BranchesScanner.h"
#include "core/branchesstore/BranchesStore.h"
#include "core/files/FileLock.h"
#include "support/ChildEnd.h"
#include "support/ScannerChildEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace tallix;

namespace {

// How each row's clearing ended, for a test that finds this program ended on its own.
void sayOutcomes(const BranchesScanner::Clearing& cleared) {
    for (const DeletionOutcome& outcome : cleared.outcomes)
        std::fprintf(stderr, "%s: %s %s\n", qPrintable(outcome.name()),
                     outcome.kind() == DeletionOutcome::Kind::deleted   ? "deleted"
                     : outcome.kind() == DeletionOutcome::Kind::refused ? "refused"
                                                                        : "failed",
                     qPrintable(outcome.reason()));
}

QCoro::Task<void> clearBranches(std::shared_ptr<BranchesScanner> scanner) {
    co_await scanner->scan(false, {});
    QList<WorkItem> branches;
    for (const WorkItem& item : scanner->currentSnapshot().items)
        if (!item.worktreePath)
            branches.append(item);
    // Killed at the first publication after a batch: the log then holds that batch's records.
    co_await scanner->deleteItems(branches, [](BranchesSnapshot snapshot) -> QCoro::Task<void> {
        if (snapshot.activity.kind() != BranchesActivity::Kind::clearing || snapshot.activity.done() > 0)
            ::raise(SIGKILL);
        co_return;
    });
    // Never reached when the test's repository holds more than two branches.
    QCoreApplication::exit(3);
}

QCoro::Task<void> clearWorktrees(std::shared_ptr<BranchesScanner> scanner) {
    co_await scanner->scan(false, {});
    QList<WorkItem> worktrees;
    for (const WorkItem& item : scanner->currentSnapshot().items)
        if (item.worktreePath && !item.facts.isMainCopy)
            worktrees.append(item);
    sayOutcomes(co_await scanner->deleteItems(worktrees, {}));
    // Never reached when the stand-in git ends this program.
    QCoreApplication::exit(3);
}

QCoro::Task<void> restoreNewest(std::shared_ptr<BranchesScanner> scanner) {
    co_await scanner->scan(false, {});
    const QList<DeletionRecord> offered = scanner->currentSnapshot().deletions;
    if (offered.isEmpty())
        QCoreApplication::exit(4);
    else
        co_await scanner->undo(offered.first());
    // Never reached when the stand-in git ends this program.
    QCoreApplication::exit(3);
}

QCoro::Task<void> restoreEvery(std::shared_ptr<BranchesScanner> scanner) {
    co_await scanner->scan(false, {});
    int notBack = 0;
    for (const DeletionRecord& record : scanner->currentSnapshot().deletions) {
        const RestoreOutcome outcome = co_await scanner->undo(record);
        std::fprintf(stderr, "%s: %s\n", qPrintable(record.displayName),
                     outcome.kind() == RestoreOutcome::Kind::restored ? "restored"
                                                                      : qPrintable(outcome.sentence()));
        notBack += outcome.kind() == RestoreOutcome::Kind::restored ? 0 : 1;
    }
    QCoreApplication::exit(notBack == 0 ? 0 : 6);
}

// The mark's ".new" file renamed to it, where CLEARING_MARK names one: what a trace begins at.
bool markBegun() {
    const QByteArray mark = qgetenv("CLEARING_MARK");
    return mark.isEmpty() ||
           QFile::rename(QString::fromLocal8Bit(mark + ".new"), QString::fromLocal8Bit(mark));
}

// As the store restores a run's records (each but the last leaves its end to the next one's claim),
// without what the store does once they are all back: the outcome of each said, exiting 0 where each
// is back, even partly.
QCoro::Task<void> restoreRun(std::shared_ptr<BranchesScanner> scanner) {
    co_await scanner->settleRecords();
    const QList<DeletionRecord> offered = scanner->currentSnapshot().deletions;
    if (!markBegun()) {
        QCoreApplication::exit(5);
        co_return;
    }
    int notDone = 0;
    for (qsizetype i = 0; i < offered.size(); ++i) {
        const RestoreOutcome outcome = co_await scanner->undo(offered[i], i + 1 < offered.size());
        std::fprintf(stderr, "%s: %s\n", qPrintable(offered[i].displayName),
                     outcome.kind() == RestoreOutcome::Kind::restored ? "restored"
                                                                      : qPrintable(outcome.sentence()));
        notDone += outcome.isDone() ? 0 : 1;
    }
    QCoreApplication::exit(notDone == 0 ? 0 : 6);
}

QCoro::Task<void> clearBranchesWith(std::shared_ptr<BranchesScanner> scanner) {
    co_await scanner->scan(false, {});
    QList<WorkItem> branches;
    for (const WorkItem& item : scanner->currentSnapshot().items)
        if (!item.worktreePath)
            branches.append(item);
    sayOutcomes(co_await scanner->deleteItems(branches, {}));
    QCoreApplication::exit(3);
}

// Once the folders cleared are deleted too (their notes' last writes made), the run's result said
// on standard error.
QCoro::Task<void> sayWhenRemoved(std::shared_ptr<BranchesScanner> scanner, QString said) {
    co_await scanner->removalsDone();
    std::fprintf(stderr, "%s\n", qPrintable(said));
    QCoreApplication::exit(3);
}

// Every row but the main checkout's, cleared through the store.
QCoro::Task<void> clearAll(std::shared_ptr<BranchesScanner> scanner, QPointer<BranchesStore> store) {
    co_await scanner->scan(false, {});
    QList<WorkItem> rows;
    for (const WorkItem& item : scanner->currentSnapshot().items)
        if (!item.facts.isMainCopy)
            rows.append(item);
    if (!markBegun())
        QCoreApplication::exit(5);
    QObject::connect(store, &BranchesStore::isDeletingChanged, store, [scanner, store] {
        if (!store->isDeleting())
            runDetached(
                sayWhenRemoved(scanner, store->resultMessage() ? store->resultMessage()->text : QString()),
                "removing");
    });
    store->startDelete(rows);
}

// As the app's delegate quits: no lock's wait holds it (runStops), the store's run finished for
// the quit (shutDown), and where that takes longer than the delegate waits (stopsWait), the
// process ended at once (main, when the stops did not end).
QCoro::Task<void> quitAsTheApp(QPointer<BranchesStore> store) {
    FileLock::setWaitsEnded(true);
    QTimer::singleShot(std::chrono::milliseconds(1000), QCoreApplication::instance(), [] {
        std::fflush(nullptr);
        ::_exit(0);
    });
    if (store)
        co_await store->finishRunForQuit();
    QCoreApplication::exit(0);
}

int termPipe[2] = {-1, -1};

void onTerm(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(termPipe[1], &byte, 1);
}

QCoro::Task<void> scanAndSayPeak(std::shared_ptr<BranchesScanner> scanner) {
    co_await scanner->scan(false, {});
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        QCoreApplication::exit(5);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

QCoro::Task<void> scanAndSayGitsPeak(std::shared_ptr<BranchesScanner> scanner) {
    co_await scanner->scan(false, {});
    rusage children{};
    if (::getrusage(RUSAGE_CHILDREN, &children) != 0)
        QCoreApplication::exit(5);
    std::fprintf(stdout, "Gits: %ld kB\n", children.ru_maxrss);
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    std::optional<BranchesScanner::Environment> environment = test::scannerChildEnvironment(arguments);
    if (!environment)
        return 2;
    if (arguments.size() >= 7)
        environment->git = GitClient(arguments[6]);
    const QString mode = arguments.size() >= 8 ? arguments[7] : QString();
    auto scanner = std::make_shared<BranchesScanner>(*environment);
    BranchesStore::Dependencies dependencies;
    // Defaults held in memory only, as the app's are: nothing is left behind by a quick exit.
    dependencies.defaults =
        std::make_shared<QSettings>(QStringLiteral("/dev/null/defaults.conf"), QSettings::IniFormat);
    dependencies.scanner = scanner;
    dependencies.diskPath = environment->home;
    BranchesStore store(std::move(dependencies));
    // A SIGTERM reaches the main thread through a pipe, as the app's signal watcher does it.
    if (::pipe2(termPipe, O_CLOEXEC) != 0)
        return 2;
    QSocketNotifier terms(termPipe[0], QSocketNotifier::Read);
    QObject::connect(&terms, &QSocketNotifier::activated, &app, [&store, &terms] {
        terms.setEnabled(false);
        runDetached(quitAsTheApp(&store), "quitting");
    });
    struct sigaction term{};
    term.sa_handler = onTerm;
    ::sigaction(SIGTERM, &term, nullptr);
    QTimer::singleShot(0, &app, [scanner, mode, withGit = arguments.size() >= 7, &store] {
        if (mode == QStringLiteral("clear-all"))
            runDetached(clearAll(scanner, &store), "clearing");
        else if (mode == QStringLiteral("restore"))
            runDetached(restoreNewest(scanner), "restoring");
        else if (mode == QStringLiteral("restore-all"))
            runDetached(restoreEvery(scanner), "restoring");
        else if (mode == QStringLiteral("restore-run"))
            runDetached(restoreRun(scanner), "restoring");
        else if (mode == QStringLiteral("scan"))
            runDetached(scanAndSayPeak(scanner), "scanning");
        else if (mode == QStringLiteral("scan-gits"))
            runDetached(scanAndSayGitsPeak(scanner), "scanning");
        else if (mode == QStringLiteral("clear-branches"))
            runDetached(clearBranchesWith(scanner), "clearing");
        else
            runDetached(withGit ? clearWorktrees(scanner) : clearBranches(scanner), "clearing");
    });
    test::endChild(app.exec());
}
