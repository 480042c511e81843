// The scanner over a folder tree laid out like /proc: every answer of the "kernel" is the test's.
#include "FakeProcTree.h"

#include "core/processes/ProcessScanner.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;

namespace {

constexpr qint32 ownID = 500;

ProcessScanner::Source sourceFor(const FakeProcTree& tree,
                                 std::optional<ProcParsing::ListeningSockets> dump = std::nullopt) {
    ProcessScanner::Source source;
    source.procRoot = tree.root();
    source.ownID = ownID;
    source.clockTicks = 100;
    source.pageSize = 4096;
    source.dumpListeningSockets = [dump] { return dump; };
    return source;
}

QList<qint32> ids(const QList<WorkProcess>& processes) {
    QList<qint32> result;
    for (const WorkProcess& p : processes)
        result.append(p.id);
    std::sort(result.begin(), result.end());
    return result;
}

const ProcessScanner::Filter everything = [](qint32, const QString&, const std::optional<QString>&) {
    return true;
};

} // namespace

TEST(ProcessScannerTree, AnUnlistableProcessListIsAFailureNotAnEmptyList) {
    FakeProcTree tree;
    ProcessScanner::Source source = sourceFor(tree);
    EXPECT_EQ(ProcessScanner::scan(false, everything, source), QList<WorkProcess>());
    source.procRoot = tree.root() + QStringLiteral("/missing");
    EXPECT_EQ(ProcessScanner::scan(false, everything, source), std::nullopt);
    EXPECT_EQ(ProcessScanner::executables(source), std::nullopt);
    tree.write(QStringLiteral("file"), "not a folder");
    source.procRoot = tree.root() + QStringLiteral("/file");
    EXPECT_EQ(ProcessScanner::scan(false, everything, source), std::nullopt);
}

TEST(ProcessScannerTree, ReadsEveryFieldOfAWantedProcess) {
    FakeProcTree tree;
    tree.write(QStringLiteral("stat"), "cpu  1 2 3\nbtime 1700000000\nprocesses 9\n");
    tree.add(
        42,
        {.cwd = QStringLiteral("shop"),
         .exe = QStringLiteral("/usr/bin/node"),
         .stat = statLine(42, "node", 1, 12345),
         .status = "Name:\tnode\nRssAnon:\t 100 kB\nRssFile:\t 900 kB\nRssShmem:\t 20 kB\nVmSwap:\t 3 kB\n",
         .statm = "1 999 0 0 0 0 0\n",
         .comm = "node\n"});
    const std::optional<QList<WorkProcess>> scanned =
        ProcessScanner::scan(false, everything, sourceFor(tree));
    ASSERT_TRUE(scanned);
    ASSERT_EQ(scanned->size(), 1);
    const WorkProcess& p = scanned->first();
    EXPECT_EQ(p.id, 42);
    EXPECT_EQ(p.name, QStringLiteral("node"));
    EXPECT_EQ(p.folder, tree.work() + QStringLiteral("/shop"));
    EXPECT_EQ(p.memoryBytes, quint64(123) * 1024);
    // Boot time plus 12345 ticks of 1/100 s, to the second.
    EXPECT_EQ(p.startedAt, QDateTime::fromSecsSinceEpoch(1700000123, Qt::UTC));
    EXPECT_TRUE(p.ports.isEmpty());
    EXPECT_EQ(p.executablePath, QStringLiteral("/usr/bin/node"));
}

TEST(ProcessScannerTree, BootTimeOfAMachineWithManyProcessorsAndInterrupts) {
    FakeProcTree tree;
    // The boot time follows a line per processor and one count per interrupt.
    QByteArray stat;
    for (int cpu = 0; cpu < 256; ++cpu)
        stat += "cpu" + QByteArray::number(cpu) + " 123456 789 234567 98765432 12345 0 6789 0 0 0\n";
    stat += "intr 987654321";
    for (int irq = 0; irq < 6000; ++irq)
        stat += " " + QByteArray::number(irq % 7 == 0 ? 123456 : 0);
    stat += "\nctxt 123456789\nbtime 1700000000\nprocesses 9\n";
    ASSERT_GT(stat.size(), 16 * 1024);
    tree.write(QStringLiteral("stat"), stat);
    tree.add(42, {.cwd = QStringLiteral("shop"), .stat = statLine(42, "node", 1, 12345)});
    const std::optional<QList<WorkProcess>> scanned =
        ProcessScanner::scan(false, everything, sourceFor(tree));
    ASSERT_TRUE(scanned);
    ASSERT_EQ(scanned->size(), 1);
    EXPECT_EQ(scanned->first().startedAt, QDateTime::fromSecsSinceEpoch(1700000123, Qt::UTC));
}

TEST(ProcessScannerTree, ItselfAndItsOwnProcessesAreNeverListed) {
    // Tallix was started from a user's shell (400, leading session 400) in a terminal (300).
    struct TreeCase {
        qint32 id;
        const char* name;
        qint32 parent;
        quint64 start;
        qint32 session;
        bool listed;
    };
    const QList<TreeCase> cases = {
        {300, "terminal", 1, 1, 300, true},
        {400, "bash", 300, 2, 400, true},
        {ownID, "tallix", 400, 3, 400, false},
        // git, the shell it starts for a filter, and the filter.
        {600, "git", ownID, 10, 400, false},
        {601, "sh", 600, 11, 400, false},
        {602, "git-lfs", 601, 12, 400, false},
        // Opened for the user: setsid stays Tallix's, what it started leads a session of its own.
        {610, "setsid", ownID, 20, 400, false},
        {611, "x-terminal-emul", 610, 21, 611, true},
        {612, "bash", 611, 22, 611, true},
        // The user's, started from the same shell as Tallix.
        {620, "make", 400, 30, 400, true},
        // Its parent's id now belongs to a process started after it.
        {630, "node", 640, 40, 400, true},
        {640, "git", ownID, 41, 400, false},
        // Its parent ended, and it went to the system's first process.
        {650, "sleep", 1, 50, 400, true},
    };
    FakeProcTree tree;
    tree.write(QStringLiteral("stat"), "btime 1000\n");
    QList<qint32> listed;
    for (const TreeCase& c : cases) {
        tree.add(c.id,
                 {.cwd = QStringLiteral("a"), .stat = statLine(c.id, c.name, c.parent, c.start, c.session)});
        if (c.listed)
            listed.append(c.id);
    }
    // Without a readable stat the parent is unknown: listed, without a start.
    tree.add(660, {.cwd = QStringLiteral("a")});
    listed.append(660);
    std::sort(listed.begin(), listed.end());
    const std::optional<QList<WorkProcess>> scanned =
        ProcessScanner::scan(false, everything, sourceFor(tree));
    ASSERT_TRUE(scanned);
    EXPECT_EQ(ids(*scanned), listed);
    for (const WorkProcess& p : *scanned)
        EXPECT_EQ(p.startedAt.has_value(), p.id != 660) << p.id;

    // When its own session cannot be read, only its direct children are its own.
    ASSERT_TRUE(QFile::remove(tree.root() + QStringLiteral("/%1/stat").arg(ownID)));
    listed += {601, 602};
    std::sort(listed.begin(), listed.end());
    const std::optional<QList<WorkProcess>> unsure = ProcessScanner::scan(false, everything, sourceFor(tree));
    ASSERT_TRUE(unsure);
    EXPECT_EQ(ids(*unsure), listed);
}

TEST(ProcessScannerTree, TheFilterSeesIdFolderAndProgramAndDecides) {
    FakeProcTree tree;
    tree.add(10, {.cwd = QStringLiteral("/"), .exe = QStringLiteral("/usr/lib/systemd/systemd")});
    tree.add(11, {.cwd = QStringLiteral("project"), .exe = QStringLiteral("/usr/bin/python3")});
    tree.add(12, {.cwd = QStringLiteral("project/sub")});
    // A cwd that is not an absolute path (another mount namespace) is no folder.
    tree.add(13, {.cwd = QStringLiteral("/"), .exe = QStringLiteral("/x")});
    QFile::remove(tree.root() + QStringLiteral("/13/cwd"));
    ASSERT_TRUE(makeLink(QStringLiteral("unreachable/x"), tree.root() + QStringLiteral("/13/cwd")));

    const std::optional<QList<WorkProcess>> byDefault =
        ProcessScanner::scan(false, ProcessScanner::defaultFilter, sourceFor(tree));
    ASSERT_TRUE(byDefault);
    EXPECT_EQ(ids(*byDefault), (QList<qint32>{11, 12}));

    QHash<qint32, std::pair<QString, std::optional<QString>>> seen;
    const std::optional<QList<WorkProcess>> filtered = ProcessScanner::scan(
        false,
        [&](qint32 id, const QString& folder, const std::optional<QString>& exe) {
            seen.insert(id, {folder, exe});
            return exe.has_value();
        },
        sourceFor(tree));
    ASSERT_TRUE(filtered);
    EXPECT_EQ(ids(*filtered), (QList<qint32>{10, 11}));
    EXPECT_EQ(seen.size(), 3);
    EXPECT_EQ(seen.value(10),
              std::make_pair(QStringLiteral("/"),
                             std::optional<QString>(QStringLiteral("/usr/lib/systemd/systemd"))));
    EXPECT_EQ(seen.value(12),
              std::make_pair(tree.work() + QStringLiteral("/project/sub"), std::optional<QString>()));
}

TEST(ProcessScannerTree, RemovedFoldersAreSkippedAndRemovedProgramsLoseTheirMark) {
    FakeProcTree tree;
    // The kernel's mark on a removed folder, whose target is gone.
    tree.add(20, {.cwd = tree.work() + QStringLiteral("/gone (deleted)")});
    // A folder that really is named so stays.
    tree.add(21, {.cwd = QStringLiteral("kept (deleted)"), .exe = QStringLiteral("/opt/app/app (deleted)")});
    const std::optional<QList<WorkProcess>> scanned =
        ProcessScanner::scan(false, everything, sourceFor(tree));
    ASSERT_TRUE(scanned);
    ASSERT_EQ(ids(*scanned), QList<qint32>{21});
    EXPECT_EQ(scanned->first().folder, tree.work() + QStringLiteral("/kept (deleted)"));
    EXPECT_EQ(scanned->first().executablePath, QStringLiteral("/opt/app/app"));
}

TEST(ProcessScannerTree, MemoryFallsBackToResidentPagesThenZero) {
    FakeProcTree tree;
    tree.add(30, {.cwd = QStringLiteral("a"), .status = "Name:\tkthread\n", .statm = "10 25 3 0 0 0 0\n"});
    tree.add(31, {.cwd = QStringLiteral("a"), .status = "Name:\told\n"});
    tree.add(32, {.cwd = QStringLiteral("a"), .statm = "10 7 3 0 0 0 0\n"});
    const std::optional<QList<WorkProcess>> scanned =
        ProcessScanner::scan(false, everything, sourceFor(tree));
    ASSERT_TRUE(scanned);
    QHash<qint32, quint64> memory;
    for (const WorkProcess& p : *scanned)
        memory.insert(p.id, p.memoryBytes);
    EXPECT_EQ(memory, (QHash<qint32, quint64>{{30, 25 * 4096}, {31, 0}, {32, 7 * 4096}}));
}

TEST(ProcessScannerTree, MemoryOfAUserInManyGroups) {
    FakeProcTree tree;
    // The groups come before the memory lines; directory users may be in thousands.
    QByteArray groups = "Groups:";
    for (int group = 0; group < 3000; ++group)
        groups += " " + QByteArray::number(1'500'000'000 + group);
    tree.add(33, {.cwd = QStringLiteral("a"),
                  .status = "Name:\tnode\nUid:\t1000\n" + groups +
                            "\nVmRSS:\t 900 kB\nRssAnon:\t 100 kB\nRssFile:\t 800 kB\nRssShmem:\t 20 kB\n"
                            "VmSwap:\t 3 kB\n",
                  .statm = "10 225 3 0 0 0 0\n"});
    const std::optional<QList<WorkProcess>> scanned =
        ProcessScanner::scan(false, everything, sourceFor(tree));
    ASSERT_TRUE(scanned);
    ASSERT_EQ(scanned->size(), 1);
    EXPECT_EQ(scanned->first().memoryBytes, quint64(123) * 1024) << "not the resident pages of statm";
}

TEST(ProcessScannerTree, PortsFromTheSocketDumpOrElseTheNetTables) {
    FakeProcTree tree;
    tree.add(40, {.cwd = QStringLiteral("a"),
                  .descriptors = {QStringLiteral("/dev/null"), QStringLiteral("socket:[7001]"),
                                  QStringLiteral("socket:[7002]"), QStringLiteral("socket:[7003]"),
                                  QStringLiteral("pipe:[7001]"), QStringLiteral("socket:[9999]")}});
    tree.add(41, {.cwd = QStringLiteral("a")});
    tree.write(
        QStringLiteral("net/tcp"),
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000 1000 0 7001 1\n"
        "   1: 0100007F:1F90 0100007F:D000 01 00000000:00000000 00:00000000 00000000 1000 0 9999 1\n");
    tree.write(QStringLiteral("net/tcp6"),
               "  sl  local_address                         remote_address                        st\n"
               "   0: 00000000000000000000000001000000:1F90 00000000000000000000000000000000:0000 0A "
               "00000000:00000000 00:00000000 00000000 1000 0 7002 1\n"
               "   1: 00000000000000000000000001000000:0BB8 00000000000000000000000000000000:0000 0A "
               "00000000:00000000 00:00000000 00000000 1000 0 7003 1\n");

    const auto portsOf40 = [&](bool includePorts, std::optional<ProcParsing::ListeningSockets> dump) {
        const std::optional<QList<WorkProcess>> scanned =
            ProcessScanner::scan(includePorts, everything, sourceFor(tree, dump));
        EXPECT_TRUE(scanned);
        QList<int> ports;
        for (const WorkProcess& p : scanned.value_or(QList<WorkProcess>())) {
            if (p.id == 40)
                ports = p.ports;
            else
                EXPECT_TRUE(p.ports.isEmpty());
        }
        return ports;
    };
    // The dump failed: the tables' listening rows, 8080 on v4 and v6 once.
    EXPECT_EQ(portsOf40(true, std::nullopt), (QList<int>{3000, 8080}));
    // The dump answered: the tables are not read.
    EXPECT_EQ(portsOf40(true, ProcParsing::ListeningSockets{{7002, 5173}, {9999, 9000}}),
              (QList<int>{5173, 9000}));
    EXPECT_EQ(portsOf40(true, ProcParsing::ListeningSockets{}), QList<int>());
    EXPECT_EQ(portsOf40(false, ProcParsing::ListeningSockets{{7002, 5173}}), QList<int>());
}

TEST(ProcessScannerTree, OnlyTheFirstIdsOfALongListAreExamined) {
    FakeProcTree tree;
    constexpr int count = 8200;
    QDir().mkpath(tree.work() + QStringLiteral("/a"));
    for (int id = 1000; id < 1000 + count; ++id) {
        const QString folder = tree.root() + u'/' + QString::number(id);
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_TRUE(makeLink(tree.work() + QStringLiteral("/a"), folder + QStringLiteral("/cwd")));
    }
    // Other entries of the listing do not count against the cap.
    QDir().mkpath(tree.root() + QStringLiteral("/self"));
    tree.write(QStringLiteral("uptime"), "1 1\n");

    int offered = 0;
    const std::optional<QList<WorkProcess>> scanned = ProcessScanner::scan(
        false,
        [&](qint32, const QString&, const std::optional<QString>&) {
            ++offered;
            return true;
        },
        sourceFor(tree));
    ASSERT_TRUE(scanned);
    EXPECT_EQ(offered, ProcessScanner::maximumProcesses);
    EXPECT_EQ(scanned->size(), ProcessScanner::maximumProcesses);
    const QList<qint32> listed = ids(*scanned);
    EXPECT_EQ(QSet<qint32>(listed.cbegin(), listed.cend()).size(), ProcessScanner::maximumProcesses);
}

TEST(ProcessScannerTree, ExecutablesOfEveryListedProcess) {
    FakeProcTree tree;
    tree.add(ownID, {.cwd = QStringLiteral("a"), .exe = QStringLiteral("/opt/tallix/tallix")});
    tree.add(50, {.cwd = QStringLiteral("/"), .exe = QStringLiteral("/opt/Cursor/cursor")});
    tree.add(51, {.cwd = QStringLiteral("a")});
    std::optional<QList<std::pair<qint32, QString>>> found = ProcessScanner::executables(sourceFor(tree));
    ASSERT_TRUE(found);
    std::sort(found->begin(), found->end());
    EXPECT_EQ(*found, (QList<std::pair<qint32, QString>>{{50, QStringLiteral("/opt/Cursor/cursor")},
                                                         {ownID, QStringLiteral("/opt/tallix/tallix")}}));
}

TEST(ProcessScannerTree, ExecutablesWantedByProgramNameAlone) {
    FakeProcTree tree;
    tree.add(50, {.cwd = QStringLiteral("a"), .exe = QStringLiteral("/opt/Cursor/cursor")});
    tree.add(51, {.cwd = QStringLiteral("a"), .exe = QStringLiteral("/opt/Cursor/cursor (deleted)")});
    tree.add(52, {.cwd = QStringLiteral("a"), .exe = QStringLiteral("/usr/bin/cursor-helper")});
    tree.add(53, {.cwd = QStringLiteral("a"), .exe = QStringLiteral("relative/cursor")});
    tree.add(54, {.cwd = QStringLiteral("a")});
    QList<QByteArray> offered;
    std::optional<QList<std::pair<qint32, QString>>> found =
        ProcessScanner::executables(sourceFor(tree), [&](QByteArrayView name) {
            offered.append(name.toByteArray());
            return name == "cursor";
        });
    ASSERT_TRUE(found);
    std::sort(found->begin(), found->end());
    EXPECT_EQ(*found, (QList<std::pair<qint32, QString>>{{50, QStringLiteral("/opt/Cursor/cursor")},
                                                         {51, QStringLiteral("/opt/Cursor/cursor")}}));
    // Asked once per readable absolute program, by its file name without the removal mark.
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (QList<QByteArray>{"cursor", "cursor", "cursor-helper"}));
}
