#pragma once
// The scanner scene with what clearing needs: merged work to clear, the deletion log and
// the pending removals in the scene's own folders, and what git says before and after.
#include "core/branches/BranchesBoard.h"
#include "core/branches/DeletionLog.h"
#include "core/git/clearing/WorkDeleter.h"

#include "branches/ScannerScene.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <algorithm>

namespace tallix::test {

struct ClearingScene : ScannerScene {
    QString support = root + QStringLiteral("/support");
    QString logFile = support + QStringLiteral("/branch-deletions.json");

    BranchesScanner::Environment clearingEnvironment(bool counted = false) {
        BranchesScanner::Environment environment = ScannerScene::environment(counted);
        environment.deletionLogFile = logFile;
        environment.pendingRemovalsFile = support + QStringLiteral("/pending-removals.json");
        return environment;
    }

    // A branch with one commit of its own, merged into main with a merge commit; its tip.
    QString mergedBranch(const QString& branch) {
        checkout(branch, true);
        const QString tip =
            commit(app, {{branch + QStringLiteral(".txt"), "work\n"}}, branch + QStringLiteral(" work"));
        checkout(QStringLiteral("main"));
        git(app, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"),
                  QStringLiteral("-m"), QStringLiteral("Merge ") + branch, QStringLiteral("--"), branch});
        return tip;
    }
    // A linked worktree of an existing branch.
    void addWorktree(const QString& folder, const QString& branch) {
        git(app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                  QStringLiteral("--"), folder, branch});
    }
    // For each name, a merged branch with a worktree of its own at root/<name>; the worktree rows' ids.
    QStringList mergedWorktrees(std::initializer_list<const char*> names) {
        QStringList ids;
        for (const char* name : names) {
            const QString branch = QString::fromLatin1(name);
            mergedBranch(branch);
            addWorktree(root + u'/' + branch, branch);
            ids.append(item(repository, "worktree", root + u'/' + branch));
        }
        return ids;
    }
    // Keys of the branch's own beside its upstream: one of two values, and one written with no
    // value (which git itself never writes).
    void keysOfItsOwn(const QString& branch) {
        const QString section = QStringLiteral("branch.") + branch + u'.';
        for (const char* note : {"one", "two"})
            git(app, {QStringLiteral("config"), QStringLiteral("--add"), section + QStringLiteral("note"),
                      QString::fromLatin1(note)});
        QFile config(repository + QStringLiteral("/config"));
        ASSERT_TRUE(config.open(QIODevice::Append));
        config.write("[branch \"" + branch.toUtf8() + "\"]\n\tflag\n");
    }
    void pushWithUpstream(const QString& branch) {
        git(app, {QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"),
                  QStringLiteral("origin"), QStringLiteral("refs/heads/") + branch});
    }

    BranchesScanner::Clearing clear(BranchesScanner& scanner, const QList<WorkItem>& items,
                                    CancelToken token = {}) {
        published.clear();
        return await(scanner.deleteItems(items, collect(), token));
    }
    // The rows of the last snapshot with these ids, in this order.
    QList<WorkItem> review(const BranchesScanner& scanner, const QStringList& ids) const {
        QList<WorkItem> items;
        const BranchesSnapshot snapshot = scanner.currentSnapshot();
        for (const QString& id : ids) {
            const WorkItem* found = row(snapshot, id);
            EXPECT_NE(found, nullptr) << id.toStdString();
            if (found)
                items.append(*found);
        }
        return items;
    }

    std::optional<QList<DeletionRecord>> logOnDisk() const {
        QFile file(logFile);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return DeletionLog::decoded(file.readAll());
    }

    // Every ref with its commit and upstream.
    QString refs() const {
        return QString::fromUtf8(git(app, {QStringLiteral("for-each-ref"),
                                           QStringLiteral("--format=%(refname) %(objectname) %(upstream)")}));
    }
    QString worktrees() const {
        return QString::fromUtf8(
            git(app, {QStringLiteral("worktree"), QStringLiteral("list"), QStringLiteral("--porcelain")}));
    }
    // A row pressed as though it had been offered without work in its files: the re-check and
    // WorkDeleter's own checks each refuse it as changed since the review.
    void expectFilesFoundChanged(BranchesScanner& scanner, const WorkItem& seenClean) {
        const QString changed = QStringLiteral("Files in it changed since you reviewed it. Check it again.");
        const BranchesScanner::Clearing refused = clear(scanner, {seenClean});
        ASSERT_EQ(refused.outcomes.size(), 1);
        EXPECT_EQ(refused.outcomes.first().reason(), changed);
        const PendingRemovals pending(support + QStringLiteral("/pending-removals.json"));
        const DeletionOutcome performed =
            await(WorkDeleter::perform(*GitClient::find(), seenClean, repository, clock->now(), pending));
        EXPECT_EQ(performed.kind(), DeletionOutcome::Kind::failed);
        EXPECT_EQ(performed.reason(), changed);
    }
    bool hasBranch(const QString& branch) const {
        return refs().contains(QStringLiteral("refs/heads/") + branch + u' ');
    }

    // A git that does each action (a shell line) once, right before the first run matching its
    // pattern (a shell case pattern over " $* ") while its armed file is there, which it removes;
    // then it runs the real git (afterItsRun: the real git first, the actions once it is over, the
    // run answering as git did). Each case is asked in its order, whatever the others matched: an
    // action may arm a later case, and two cases may wait for one pattern.
    struct Armed {
        QString when;
        QString armed;
        QString action;
    };
    QString gitDoing(const QList<Armed>& cases, bool afterItsRun = false) const {
        QString lines;
        for (const Armed& c : cases)
            lines +=
                QStringLiteral("case \" $* \" in\n  %1)\n    if [ -e '%2' ]; then rm '%2'; %3; fi;;\nesac\n")
                    .arg(c.when, c.armed, c.action);
        const QString script = root + QStringLiteral("/bin/git");
        writeFile(script, (afterItsRun ? QStringLiteral("#!/bin/sh\n/usr/bin/git \"$@\"\nrc=$?\n") + lines +
                                             QStringLiteral("exit $rc\n")
                                       : QStringLiteral("#!/bin/sh\n") + lines +
                                             QStringLiteral("exec /usr/bin/git \"$@\"\n"))
                              .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        return script;
    }
};

// Whether the board offers the row for clearing.
inline bool offered(const BranchesBoard& board, const QString& id) {
    return std::any_of(board.safeToClear.begin(), board.safeToClear.end(),
                       [&id](const WorkItem& row) { return row.id == id; });
}

// Every file under folder (git's own folder included) with its bytes.
inline QMap<QString, QByteArray> filesIn(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
    }
    return files;
}

} // namespace tallix::test
