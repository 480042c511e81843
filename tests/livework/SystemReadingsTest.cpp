// Memory pressure from PSI files the test writes, the tools' running applications from a
// folder tree laid out like /proc, and physical memory.
#include "core/livework/PhysicalMemory.h"
#include "core/livework/RunningToolApplications.h"
#include "core/livework/SystemMemoryPressure.h"

#include "processes/FakeProcTree.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace tallix;

namespace {

struct PressureCase {
    const char* name;
    QByteArray text;
    SystemMemoryPressure expected;
};

void PrintTo(const PressureCase& c, std::ostream* os) {
    *os << c.name;
}

class MemoryPressure : public ::testing::TestWithParam<PressureCase> {};

QByteArray psi(const char* some, const char* full) {
    return QByteArray("some avg10=") + some + " avg60=0.00 avg300=0.00 total=123\nfull avg10=" + full +
           " avg60=0.00 avg300=0.00 total=45\n";
}

} // namespace

TEST_P(MemoryPressure, FromTheLast10Seconds) {
    EXPECT_EQ(systemMemoryPressure(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MemoryPressure,
    ::testing::Values(
        PressureCase{"Idle", psi("0.00", "0.00"), SystemMemoryPressure::normal},
        PressureCase{"SomeJustBelowWarning", psi("9.99", "0.00"), SystemMemoryPressure::normal},
        PressureCase{"SomeWarning", psi("10.00", "9.99"), SystemMemoryPressure::warning},
        PressureCase{"SomeHighButBelowCritical", psi("39.99", "2.00"), SystemMemoryPressure::warning},
        PressureCase{"SomeCritical", psi("40.00", "0.00"), SystemMemoryPressure::critical},
        PressureCase{"FullCritical", psi("5.00", "10.00"), SystemMemoryPressure::critical},
        PressureCase{"OnlySomeLine", "some avg10=50.00 avg60=0.00 avg300=0.00 total=1\n",
                     SystemMemoryPressure::unknown},
        PressureCase{"NoAverage", "some avg60=0.00\nfull avg60=0.00\n", SystemMemoryPressure::unknown},
        PressureCase{"NotANumber", psi("high", "0.00"), SystemMemoryPressure::unknown},
        PressureCase{"Negative", psi("-1.00", "0.00"), SystemMemoryPressure::unknown},
        PressureCase{"Empty", "", SystemMemoryPressure::unknown},
        PressureCase{"Garbage", "somewhere avg10=99\nfullness avg10=99\n", SystemMemoryPressure::unknown}));

TEST(MemoryPressureFile, ReadsTheFileOrIsUnknown) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/memory");
    EXPECT_EQ(readSystemMemoryPressure(path), SystemMemoryPressure::unknown);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(psi("12.50", "1.00"));
    file.close();
    EXPECT_EQ(readSystemMemoryPressure(path), SystemMemoryPressure::warning);
    // Never blocks on something that is not a file.
    EXPECT_EQ(readSystemMemoryPressure(dir.path()), SystemMemoryPressure::unknown);
    // This kernel's own file, when it has one, is understood.
    if (QFile::exists(QStringLiteral("/proc/pressure/memory")))
        EXPECT_NE(readSystemMemoryPressure(), SystemMemoryPressure::unknown);
}

TEST(RunningToolApplications, ToolsByTheirApplicationPrograms) {
    const QList<std::pair<qint32, QString>> executables = {
        {10, QStringLiteral("/opt/Cursor/cursor")},
        {11, QStringLiteral("/opt/Cursor/cursor")}, // a second copy: the folder once
        {12, QStringLiteral("/tmp/.mount_Cursor1/usr/share/cursor/cursor")},
        {13, QStringLiteral("/opt/Cursor/chrome_crashpad_handler")}, // not an application program
        {14, QStringLiteral("/usr/lib/claude-desktop/claude-desktop")},
        {15, QStringLiteral("/usr/bin/cursor")},    // a shared program folder is no application's
        {16, QStringLiteral("/home/me/bin/codex")}, // command-line programs never count
        {17, QStringLiteral("cursor")},
    };
    const LiveWorkReader::Applications applications = RunningToolApplications::fromExecutables(executables);
    EXPECT_EQ(applications,
              (LiveWorkReader::Applications{
                  {AIToolID::cursor(),
                   {QStringLiteral("/opt/Cursor"), QStringLiteral("/tmp/.mount_Cursor1/usr/share/cursor")}},
                  {AIToolID::claude(), {QStringLiteral("/usr/lib/claude-desktop")}}}));
    EXPECT_TRUE(RunningToolApplications::fromExecutables({}).empty());
}

TEST(RunningToolApplications, ReadFromTheProcessList) {
    test::FakeProcTree tree;
    tree.add(20, {.cwd = QStringLiteral("/"), .exe = QStringLiteral("/opt/Cursor/cursor")});
    tree.add(21, {.cwd = QStringLiteral("/"), .exe = QStringLiteral("/usr/bin/bash")});
    ProcessScanner::Source source = ProcessScanner::Source::live();
    source.procRoot = tree.root();
    EXPECT_EQ(RunningToolApplications::read(source),
              (LiveWorkReader::Applications{{AIToolID::cursor(), {QStringLiteral("/opt/Cursor")}}}));
    source.procRoot = tree.root() + QStringLiteral("/missing");
    EXPECT_TRUE(RunningToolApplications::read(source).empty());
}

TEST(PhysicalMemory, PagesTimesPageSize) {
    EXPECT_EQ(physicalMemoryBytes(), quint64(::sysconf(_SC_PHYS_PAGES)) * quint64(::sysconf(_SC_PAGESIZE)));
    EXPECT_GT(physicalMemoryBytes(), 0u);
}
