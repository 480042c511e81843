// Clears the one worktree row of a repository as the branches store would, and dies by
// SIGKILL at the run's end while the cleared folder is still being deleted in the
// background: a quit in the middle of a deletion. Exits with 4 when the deletion was over
// too soon to be cut short. Arguments: the repository's folder, then the scanner's home,
// cache file, deletion log and pending removals file.
#include "core/async/Detached.h"
#include "core/branches/BranchesScanner.h"
#include "support/ChildEnd.h"
#include "support/ScannerChildEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <csignal>
#include <memory>

using namespace tallix;

namespace {

QCoro::Task<void> clearWorktree(std::shared_ptr<BranchesScanner> scanner, QString parent) {
    co_await scanner->scan(false, {});
    QList<WorkItem> rows;
    for (const WorkItem& item : scanner->currentSnapshot().items)
        if (item.worktreePath && !item.facts.isMainCopy)
            rows.append(item);
    co_await scanner->deleteItems(rows, [parent](BranchesSnapshot snapshot) -> QCoro::Task<void> {
        if (snapshot.activity == BranchesActivity::idle()) {
            const bool deleting = !QDir(parent)
                                       .entryList({QStringLiteral(".tallix-removing-*")},
                                                  QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                                       .isEmpty();
            if (deleting)
                ::raise(SIGKILL);
            QCoreApplication::exit(4);
        }
        co_return;
    });
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const std::optional<BranchesScanner::Environment> environment = test::scannerChildEnvironment(arguments);
    if (!environment)
        return 2;
    auto scanner = std::make_shared<BranchesScanner>(*environment);
    const QString parent = QFileInfo(arguments[1]).path();
    QTimer::singleShot(0, &app,
                       [scanner, parent] { runDetached(clearWorktree(scanner, parent), "clearing"); });
    test::endChild(app.exec());
}
