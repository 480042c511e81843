// What a worktree's index costs Tallix: a scan in a process of its own, whose peak resident
// memory the kernel keeps, with a linked worktree's index as git wrote it and then as an index
// that holds paths adding up to gigabytes in one megabyte of file.
#include "clearing/ClearingScene.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace tallix {
namespace {

using namespace test;

class IndexMemoryTest : public ::testing::Test {
  protected:
    ClearingScene scene;
    QString folder = scene.root + QStringLiteral("/wt");

    // The peak resident memory, in KiB, of a scan in a new process, with a cache and log of
    // its own.
    qint64 scanPeak(const QString& name) {
        const QString support = scene.support + u'/' + name;
        QProcess child;
        child.start(QStringLiteral(TALLIX_CLEARING_CHILD),
                    {scene.app, scene.home, support + QStringLiteral("/branches-v1.json"),
                     support + QStringLiteral("/branch-deletions.json"),
                     support + QStringLiteral("/pending-removals.json"), QStringLiteral("/usr/bin/git"),
                     QStringLiteral("scan")});
        // Only a broken build takes this long; the program ends with the case.
        EXPECT_TRUE(child.waitForFinished(240000)) << "the scan did not end";
        const QByteArray said = child.readAllStandardOutput();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().toStdString();
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        const QList<QByteArray> words = said.simplified().split(' ');
        EXPECT_EQ(words.size(), 3) << said.toStdString();
        return words.size() == 3 && words[2] == "kB" ? words[1].toLongLong() : -1;
    }
};

TEST_F(IndexMemoryTest, AnIndexOfGrowingPathsCostsAScanNoMoreThanAFewMegabytes) {
    scene.makeClone();
    scene.mergedBranch(QStringLiteral("done"));
    scene.addWorktree(folder, QStringLiteral("done"));
    // The same scan twice: what a scan's peak varies by on its own.
    const qint64 first = scanPeak(QStringLiteral("first"));
    const qint64 again = scanPeak(QStringLiteral("again"));
    ASSERT_GT(first, 0);
    ASSERT_GT(again, 0);

    // Each of its 8,192 submodule entries keeps the path before it and adds 64 bytes.
    writeFile(scene.repository + QStringLiteral("/worktrees/wt/index"), growingVersion4Index(8192, 64));
    const qint64 hostile = scanPeak(QStringLiteral("hostile"));
    ASSERT_GT(hostile, 0);
    // Generous against what moves between runs, and a thousandth of what holding the paths costs.
    constexpr qint64 margin = 16 * 1024;
    EXPECT_LT(hostile, std::max(first, again) + margin)
        << "without it " << first << " and " << again << " KiB, with it " << hostile << " KiB";
    std::printf("Scan peak: %lld and %lld KiB without the index, %lld KiB with it\n", (long long)first,
                (long long)again, (long long)hostile);
}

} // namespace
} // namespace tallix
