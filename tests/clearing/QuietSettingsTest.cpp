// Settings of a repository's that make git's status report less, on real repositories: a
// repository copied from another system keeps them, and an agent's worktree may set its own.
// Whether in the worktree's own config or the repository's, the row counts what they hide, the
// board never offers the worktree, and neither the re-check nor the clearing's own checks let
// it go.
#include "clearing/ClearingScene.h"

#include "core/branches/BranchesBoard.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace tallix {
namespace {

using namespace test;

// An edit that keeps the file's size and puts its modification time back, as `cp -p` or
// `rsync -t` leave one. The time is set well before the index's and the index refreshed first,
// so that git trusts the stat data it keeps rather than comparing the bytes of a file as new as
// its index.
void editKeepingSizeAndTime(const QString& worktree, const QString& name) {
    const QString path = worktree + u'/' + name;
    const QDateTime then = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 3600, Qt::UTC);
    const auto setTime = [&] {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(then, QFileDevice::FileModificationTime));
    };
    setTime();
    const qint64 recorded = QFileInfo(path).metadataChangeTime().toSecsSinceEpoch();
    git(worktree, args({"update-index", "-q", "--refresh"}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray edited = file.readAll();
    file.close();
    edited[0] = edited[0] == 'x' ? 'y' : 'x';
    // Git built without nanosecond times compares change times to the second: the edit lands in
    // a later one than the index recorded, as an edit made after the worktree was does.
    for (int tries = 0;; ++tries) {
        writeFile(path, edited);
        setTime();
        if (QFileInfo(path).metadataChangeTime().toSecsSinceEpoch() != recorded)
            break;
        ASSERT_LT(tries, 1000);
        QThread::msleep(10);
    }
}

TEST(QuietSettingsTest, WorkASettingHidesFromGitIsNeverClearedAsSafe) {
    struct Case {
        const char* setting;
        const char* value;
        std::function<void(const QString& worktree)> hide;
    };
    const QList<Case> cases = {
        {"core.ignoreCase", "true",
         [](const QString& worktree) { writeFile(worktree + QStringLiteral("/A.txt"), "mine\n"); }},
        {"core.checkStat", "minimal",
         [](const QString& worktree) { editKeepingSizeAndTime(worktree, QStringLiteral("a.txt")); }},
        {"core.trustctime", "false",
         [](const QString& worktree) { editKeepingSizeAndTime(worktree, QStringLiteral("a.txt")); }},
        {"core.fileMode", "false",
         [](const QString& worktree) {
             QFile::setPermissions(worktree + QStringLiteral("/a.txt"),
                                   QFile::permissions(worktree + QStringLiteral("/a.txt")) | QFile::ExeOwner);
         }},
        {"core.symlinks", "false",
         [](const QString& worktree) {
             QFile::remove(worktree + QStringLiteral("/link"));
             writeFile(worktree + QStringLiteral("/link"), "a.txt");
         }},
        // The default, written out: a replacement of HEAD whose tree holds what is staged.
        {"core.useReplaceRefs", "true",
         [](const QString& worktree) {
             writeFile(worktree + QStringLiteral("/staged.txt"), "mine\n");
             git(worktree, args({"add", "staged.txt"}));
             const QString tree = QString::fromUtf8(git(worktree, args({"write-tree"})).trimmed());
             const QString replacement = QString::fromUtf8(
                 git(worktree, args({"commit-tree", "-m", "Replacement"}) << tree).trimmed());
             git(worktree, args({"replace", "HEAD"}) << replacement);
         }},
    };
    for (const Case& c : cases) {
        for (const bool own : {true, false}) {
            SCOPED_TRACE(std::string(c.setting) +
                         (own ? " in the worktree's own config" : " in the repository's"));
            ClearingScene scene;
            scene.makeClone();
            QFile::link(QStringLiteral("a.txt"), scene.app + QStringLiteral("/link"));
            git(scene.app, args({"add", "link"}));
            git(scene.app, args({"commit", "-q", "-m", "Link"}));
            scene.push(QStringLiteral("main"));
            const QString folder = scene.root + QStringLiteral("/wt");
            git(scene.app, args({"worktree", "add", "-q", "-b", "kept"}) << folder);
            if (own) {
                git(scene.app, args({"config", "extensions.worktreeConfig", "true"}));
                git(folder, args({"config", "--worktree", c.setting, c.value}));
            } else {
                git(scene.app, args({"config", c.setting, c.value}));
            }
            c.hide(folder);
            ASSERT_EQ(git(folder, args({"status", "--porcelain"})), QByteArray()); // git itself shows nothing
            const QMap<QString, QByteArray> files = filesIn(folder);

            BranchesScanner scanner(scene.clearingEnvironment());
            scene.scan(scanner);
            const BranchesSnapshot snapshot = scanner.currentSnapshot();
            const WorkItem* kept = row(snapshot, item(scene.repository, "worktree", folder));
            ASSERT_NE(kept, nullptr);
            EXPECT_FALSE(offered(BranchesBoard::make(snapshot, {}, {}, scene.clock->now()), kept->id));
            EXPECT_EQ(kept->facts.changedFiles.value_or(0) + kept->facts.untrackedFiles.value_or(0), 1);

            // Pressed as though it had been offered clean.
            WorkItem seenClean = *kept;
            seenClean.facts.changedFiles = 0;
            seenClean.facts.untrackedFiles = 0;
            scene.expectFilesFoundChanged(scanner, seenClean);
            EXPECT_EQ(filesIn(folder), files);
            EXPECT_TRUE(scene.hasBranch(QStringLiteral("kept")));
        }
    }
}

} // namespace
} // namespace tallix
