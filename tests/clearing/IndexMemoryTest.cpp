// What a worktree's index costs Tallix: a scan in a process of its own, whose peak resident
// memory the kernel keeps, with a linked worktree's index as git wrote it and then as an index
// that holds paths adding up to gigabytes in one megabyte of file, or with a config of
// megabytes; and what it costs the gits Tallix starts, with an index of gigabytes of holes,
// and with worktree records of holes.
#include "clearing/ClearingScene.h"

#include "core/branches/BoardText.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace tallix {
namespace {

using namespace test;

class IndexMemoryTest : public ::testing::Test {
  protected:
    ClearingScene scene;
    QString folder = scene.root + QStringLiteral("/wt");

    // The peak resident memory, in KiB, of a scan in a new process, with a cache and log of
    // its own; with "scan-gits", the largest of the gits it started.
    qint64 scanPeak(const QString& name, const QString& mode = QStringLiteral("scan")) {
        const QString support = scene.support + u'/' + name;
        QProcess child;
        child.start(QStringLiteral(TALLIX_CLEARING_CHILD),
                    {scene.app, scene.home, support + QStringLiteral("/branches-v1.json"),
                     support + QStringLiteral("/branch-deletions.json"),
                     support + QStringLiteral("/pending-removals.json"), QStringLiteral("/usr/bin/git"),
                     mode});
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

// Git reads a worktree record's gitdir and commondir whole: made a quarter gigabyte of holes
// each, no git may read them, and the repository says why instead of showing no worktrees.
TEST_F(IndexMemoryTest, WorktreeRecordsPastTheirBoundAreReadByNoGit) {
    scene.makeClone();
    scene.mergedBranch(QStringLiteral("done"));
    scene.addWorktree(folder, QStringLiteral("done"));
    const qint64 normal = scanPeak(QStringLiteral("normal"), QStringLiteral("scan-gits"));
    ASSERT_GT(normal, 0);
    const QString refusal = QStringLiteral(
        "Tallix can't tell this repository's worktrees: git keeps a record of one larger than Tallix reads.");
    for (const char* name : {"gitdir", "commondir"}) {
        SCOPED_TRACE(name);
        const QString path = scene.repository + QStringLiteral("/worktrees/wt/") + QLatin1String(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray kept = file.readAll();
        ASSERT_TRUE(file.resize(qint64(256) << 20));
        file.close();

        const qint64 hostile =
            scanPeak(QStringLiteral("hostile-") + QLatin1String(name), QStringLiteral("scan-gits"));
        // None at all when no git ran.
        ASSERT_GE(hostile, 0);
        // A few megabytes against what moves between runs; reading the file costs 256.
        EXPECT_LT(hostile, normal + 8 * 1024) << "without it " << normal << " KiB, with it " << hostile;
        std::printf("Largest git of a scan: %lld KiB, with a %s of 256 MiB %lld KiB\n", (long long)normal,
                    name, (long long)hostile);

        scene.counting.reset();
        BranchesScanner scanner(scene.clearingEnvironment(true));
        scene.scan(scanner);
        const BranchesSnapshot snapshot = scanner.currentSnapshot();
        ASSERT_EQ(snapshot.repositories.size(), 1);
        EXPECT_EQ(snapshot.repositories.first().failure, refusal);
        EXPECT_TRUE(rowsOf(snapshot, scene.repository).isEmpty());
        EXPECT_EQ(scene.counting.commands(), QStringList());
        writeFile(path, kept);
    }
}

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

// Git's answer about the filter settings of a config with 400,000 lines under one filter
// (2.8 MB; the answer 7.6 MB) is worked out once, on the pool, and only what it comes to is kept.
TEST_F(IndexMemoryTest, ALongConfigCostsAScanNoMoreThanAFewMegabytes) {
    scene.makeClone();
    scene.mergedBranch(QStringLiteral("done"));
    scene.addWorktree(folder, QStringLiteral("done"));
    const qint64 first = scanPeak(QStringLiteral("first"));
    const qint64 again = scanPeak(QStringLiteral("again"));
    ASSERT_GT(first, 0);
    ASSERT_GT(again, 0);

    QFile config(scene.repository + QStringLiteral("/config"));
    ASSERT_TRUE(config.open(QIODevice::Append));
    config.write("[filter \"a\"]\n" + QByteArray("\tx = y\n").repeated(400000));
    config.close();
    const qint64 hostile = scanPeak(QStringLiteral("hostile"));
    ASSERT_GT(hostile, 0);
    // Generous against what moves between runs and the answer as git gave it (the scan's peak
    // with it is 28 to 36 MiB above, the more the busier the machine); a fifth of what holding
    // its settings costs.
    constexpr qint64 margin = 64 * 1024;
    EXPECT_LT(hostile, std::max(first, again) + margin)
        << "without it " << first << " and " << again << " KiB, with it " << hostile << " KiB";
    std::printf("Scan peak: %lld and %lld KiB without the settings, %lld KiB with them\n", (long long)first,
                (long long)again, (long long)hostile);
}

// A file of 2 GiB that takes no disk, whose header claims 50 million entries.
void writeHollowIndex(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const char header[] = {'D', 'I', 'R', 'C', 0, 0, 0, 2, 0x02, (char)0xfa, (char)0xf0, (char)0x80};
    ASSERT_EQ(file.write(header, sizeof header), qint64(sizeof header));
    ASSERT_TRUE(file.resize(qint64(2) << 30));
}

TEST_F(IndexMemoryTest, AnIndexPastTheReadersBoundIsRefusedAndNoGitReadsIt) {
    scene.makeClone();
    scene.mergedBranch(QStringLiteral("done"));
    const QString record = scene.repository + QStringLiteral("/worktrees/");
    struct Case {
        const char* name;
        bool split;
        std::function<QString(const QString& record)> hollowed; // the file made hollow
    };
    const QList<Case> cases = {
        {"index", false, [](const QString& record) { return record + QStringLiteral("/index"); }},
        {"shared index of a split one", true,
         [](const QString& record) {
             const QStringList shared =
                 QDir(record).entryList({QStringLiteral("sharedindex.*")}, QDir::Files);
             EXPECT_EQ(shared.size(), 1);
             return record + u'/' + shared.value(0);
         }},
    };
    QStringList ids;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QString name = QStringLiteral("wt-%1").arg(i);
        const QString path = scene.root + u'/' + name;
        git(scene.app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                        QStringLiteral("-b"), name, path, QStringLiteral("done")});
        if (cases[i].split)
            git(path, {QStringLiteral("update-index"), QStringLiteral("--split-index")});
        writeHollowIndex(cases[i].hollowed(record + name));
        ids.append(item(scene.repository, "worktree", path));
    }
    // The main copy's too, whose folder every filter answer of the repository looks into.
    writeHollowIndex(scene.repository + QStringLiteral("/index"));
    // Should a git read such an index after all, it ends at this bound rather than take the machine.
    const QString capped = scene.root + QStringLiteral("/capped-git");
    writeFile(
        capped,
        QStringLiteral("#!/bin/sh\nulimit -v 3145728\nexec '%1/git' \"$@\"\n").arg(scene.root).toUtf8());
    QFile::setPermissions(capped, QFile::ReadOwner | QFile::ExeOwner);
    BranchesScanner::Environment environment = scene.clearingEnvironment(true);
    environment.git = GitClient(capped);
    BranchesScanner scanner(environment);
    scene.scan(scanner);

    const QString refusal = QStringLiteral("Tallix can't tell whether this worktree holds submodules (its "
                                           "index is larger than Tallix reads), so it leaves it alone.");
    const QList<WorkItem> rows = scene.review(scanner, ids);
    ASSERT_EQ(rows.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(rows[i].eligibility(), DeleteEligibility::blocked(refusal));
        EXPECT_EQ(BoardText::reason(rows[i]).value_or(BoardText::Reason{}).text,
                  QStringLiteral("Not checked: Tallix can't tell if it holds submodules"));
    }
    for (const QString& command : scene.counting.commands())
        EXPECT_FALSE(command.startsWith(QStringLiteral("ls-files"))) << command.toStdString();
    // The largest of every process this test program started and has seen end.
    rusage children{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, 300 * 1024) << "KiB";
    std::printf("Largest child: %ld KiB\n", children.ru_maxrss);
}

} // namespace
} // namespace tallix
