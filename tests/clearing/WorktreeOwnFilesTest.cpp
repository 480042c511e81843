// A cleared worktree with settings and sparse-checkout patterns of its own, restored: it comes
// back with them, checked out as they say, and one without comes back without, whatever the
// main worktree has; a record written before they were kept restores as ever, and one whose
// config was too large to keep says what Restore leaves out.
#include "clearing/ClearingScene.h"
#include "clearing/WorktreeOwnSettings.h"

#include "core/git/clearing/WorktreeOwnFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace tallix {
namespace {

using namespace test;

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

// The log as a build from before the worktree's own files were kept writes it.
void forgetOwnFiles(const QString& logFile) {
    QJsonArray records = QJsonDocument::fromJson(bytesOf(logFile)).array();
    for (QJsonValueRef value : records) {
        QJsonObject record = value.toObject();
        ASSERT_TRUE(record.contains(QStringLiteral("worktreeFiles")));
        record.remove(QStringLiteral("worktreeFiles"));
        record.remove(QStringLiteral("worktreeFilesNotKept"));
        value = record;
    }
    writeFile(logFile, QJsonDocument(records).toJson());
}

TEST(WorktreeOwnFilesTest, ARestoredWorktreeHasItsOwnSettingsAndSparseCheckoutAgain) {
    struct Case {
        const char* name;
        qsizetype padding; // a comment this long added to the worktree's config
        bool oldRecord;    // the record as an earlier build wrote it
        // The main worktree has settings and a sparse checkout of its own, which git's add
        // copies into the worktree it makes; this one has settings alone, or nothing.
        bool mainHasOwn;
        bool ownSettings;
        // The main worktree's patterns alone, read by every worktree through core.sparseCheckout
        // in the repository's config (no worktreeConfig); this one has every file.
        bool sharedPatterns = false;
    };
    const QList<Case> cases = {
        {"kept whole", 0, false, false, true},
        {"a record without them", 0, true, false, true},
        {"a config too large to keep", WorktreeOwnFiles::maximumBytes, false, false, true},
        {"the main worktree's own, settings here", 0, false, true, true},
        {"the main worktree's own, none here", 0, false, true, false},
        {"the main worktree's patterns through the shared config, none here", 0, false, false, false, true},
    };
    const QString notKept =
        QStringLiteral("Tallix couldn't keep its config.worktree, so Restore doesn't bring it back.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearingScene scene;
        scene.makeClone();
        scene.mergedBranch(QStringLiteral("done"));
        scene.push(QStringLiteral("main"));
        const QString folder = scene.root + QStringLiteral("/wt");
        scene.addWorktree(folder, QStringLiteral("done"));
        if (c.sharedPatterns) {
            git(scene.app, args({"config", "core.sparseCheckout", "true"}));
            writeFile(scene.repository + QStringLiteral("/info/sparse-checkout"), "/a.txt\n");
            git(scene.app, args({"read-tree", "-mu", "HEAD"}));
            ASSERT_FALSE(QFileInfo::exists(scene.app + QStringLiteral("/done.txt")));
        } else if (c.mainHasOwn) {
            giveOwnSettings(scene.app);
            if (c.ownSettings)
                git(folder, args({"config", "--worktree", "user.name", "Agent Jones"}));
        } else {
            giveOwnSettings(folder);
        }
        const QString gitFolder = scene.repository + QStringLiteral("/worktrees/wt");
        if (c.padding > 0) {
            QFile config(gitFolder + QStringLiteral("/config.worktree"));
            ASSERT_TRUE(config.open(QIODevice::Append));
            config.write("# " + QByteArray(c.padding, 'x') + '\n');
        }
        const OwnSettings settings = ownSettings(folder);
        ASSERT_EQ(settings.files.size(), c.mainHasOwn || c.sharedPatterns ? 2 : 1);
        const QByteArray patterns = bytesOf(gitFolder + QStringLiteral("/info/sparse-checkout"));
        const QString refs = scene.refs();
        const QString worktrees = scene.worktrees();

        BranchesScanner clearing(scene.clearingEnvironment());
        scene.scan(clearing);
        const BranchesScanner::Clearing cleared =
            scene.clear(clearing, scene.review(clearing, {item(scene.repository, "worktree", folder)}));
        ASSERT_EQ(cleared.outcomes.size(), 1);
        ASSERT_EQ(cleared.outcomes.first().kind(), DeletionOutcome::Kind::deleted)
            << cleared.outcomes.first().reason().toStdString();
        await(clearing.removalsDone());
        ASSERT_FALSE(QFileInfo::exists(folder));
        ASSERT_FALSE(QFileInfo::exists(gitFolder));
        if (c.oldRecord)
            forgetOwnFiles(scene.logFile);

        BranchesScanner later(scene.clearingEnvironment());
        scene.scan(later);
        const QList<DeletionRecord> offered = later.currentSnapshot().deletions;
        ASSERT_EQ(offered.size(), 1);
        const RestoreOutcome restored = await(later.undo(offered.first()));
        EXPECT_EQ(scene.refs(), refs);
        EXPECT_EQ(scene.worktrees(), worktrees);
        EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
        if (c.padding > 0) {
            EXPECT_EQ(offered.first().worktreeFilesNotKept, QStringList{QStringLiteral("config.worktree")});
            EXPECT_EQ(restored.sentence(), notKept);
            EXPECT_EQ(restored.kind(), RestoreOutcome::Kind::restoredPartly);
            // The patterns are back, which git reads once the user sets the config again.
            EXPECT_EQ(bytesOf(gitFolder + QStringLiteral("/info/sparse-checkout")), patterns);
            continue;
        }
        EXPECT_EQ(offered.first().worktreeFilesNotKept, QStringList());
        EXPECT_EQ(restored.sentence(), QString());
        EXPECT_EQ(restored.kind(), RestoreOutcome::Kind::restored);
        if (c.oldRecord)
            EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/done.txt")));
        else
            EXPECT_EQ(ownSettings(folder), settings);
    }
}

} // namespace
} // namespace tallix
