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
#include "core/async/Detached.h"
#include "core/branches/BranchesScanner.h"
#include "support/ChildEnd.h"
#include "support/ScannerChildEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

#include <sys/resource.h>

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

QCoro::Task<void> clearBranchesWith(std::shared_ptr<BranchesScanner> scanner) {
    co_await scanner->scan(false, {});
    QList<WorkItem> branches;
    for (const WorkItem& item : scanner->currentSnapshot().items)
        if (!item.worktreePath)
            branches.append(item);
    sayOutcomes(co_await scanner->deleteItems(branches, {}));
    QCoreApplication::exit(3);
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
    QTimer::singleShot(0, &app, [scanner, mode, withGit = arguments.size() >= 7] {
        if (mode == QStringLiteral("restore"))
            runDetached(restoreNewest(scanner), "restoring");
        else if (mode == QStringLiteral("restore-all"))
            runDetached(restoreEvery(scanner), "restoring");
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
