#include "core/files/ProcessMark.h"
#include "core/files/FileLock.h"

#include "files/FileKinds.h"
#include "support/LockHolder.h"
#include "support/QtTextPrinters.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

using namespace tallix;
using test::LockHolder;

namespace {

QStringList namesIn(const QString& folder) {
    QStringList found = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    found.sort();
    return found;
}

} // namespace

// What ended processes left goes at the next start, whether this one makes its mark then or
// only reads the records that name marks: their marks, and a mark one was still making. What
// live processes hold stays, and so does anything else in the folder, names alike included.
struct StartCase {
    const char* name;
    bool makesItsMark; // else only removeEndedOnce
};

void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

class ProcessMarkStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(ProcessMarkStartTest, MarksOfEndedProcessesAndMarksCutShortGo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("running"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString ended = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e.lock");
    const QString cutShort = QStringLiteral(".taking-9a1b2c3d-0000-4000-8000-000000000001");
    const QString live = QStringLiteral("c56a4180-65aa-42ec-a945-5fd21dec0538.lock");
    const QString beingMade = QStringLiteral(".taking-16fd2706-8baf-433b-82eb-8c7fada847da");
    const QStringList someoneElses{QStringLiteral("notes.txt"),
                                   QStringLiteral("readme.lock"),
                                   QStringLiteral(".lock"),
                                   QStringLiteral(".taking-over"),
                                   QStringLiteral(".taking-0f8fad5b-d9cb-469f-a165-70867728950e.txt"),
                                   QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e.old.lock")};
    for (const QString& name : someoneElses + QStringList{ended, cutShort})
        ASSERT_NO_FATAL_FAILURE(test::write(folder + u'/' + name, ""));
    LockHolder liveHolder(folder + u'/' + live);
    LockHolder makingHolder(folder + u'/' + beingMade);
    ASSERT_GT(liveHolder.pid, 0);
    ASSERT_GT(makingHolder.pid, 0);

    QStringList expected = someoneElses + QStringList{live, beingMade};
    if (GetParam().makesItsMark) {
        const std::optional<QUuid> mark = ProcessMark::own(folder);
        ASSERT_TRUE(mark.has_value());
        EXPECT_TRUE(ProcessMark::isLive(folder, *mark));
        expected.append(mark->toString(QUuid::WithoutBraces) + QStringLiteral(".lock"));
    } else {
        ProcessMark::removeEndedOnce(folder);
    }
    expected.sort();
    EXPECT_EQ(namesIn(folder), expected);
}

INSTANTIATE_TEST_SUITE_P(Starts, ProcessMarkStartTest,
                         ::testing::Values(StartCase{"MakingItsMark", true},
                                           StartCase{"ReadingTheRecords", false}),
                         [](const ::testing::TestParamInfo<StartCase>& info) {
                             return std::string(info.param.name);
                         });

// A folder without marks (someone's lock file is none) gets no lock file.
TEST(ProcessMark, AFolderWithoutMarksIsNotLocked) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("running"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_NO_FATAL_FAILURE(test::write(folder + QStringLiteral("/readme.lock"), ""));
    ProcessMark::removeEndedOnce(folder);
    ProcessMark::removeEndedOnce(dir.filePath(QStringLiteral("missing")));
    EXPECT_EQ(namesIn(dir.path()), QStringList());
    EXPECT_EQ(namesIn(folder), QStringList{QStringLiteral("readme.lock")});
}

// Another Tallix stopped while it makes its mark: this one's take ends by its bound, and is made
// at a later call.
TEST(ProcessMark, AStoppedTallixHoldingTheFolderCostsOneBoundedWait) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("running"));
    LockHolder holder(FileLock::besideFile(folder));
    ASSERT_TRUE(holder.stop());
    {
        const test::LongestLockWait shortWait(std::chrono::milliseconds(20));
        EXPECT_EQ(ProcessMark::own(folder), std::nullopt);
    }
    holder.end();
    const std::optional<QUuid> mark = ProcessMark::own(folder);
    ASSERT_TRUE(mark.has_value());
    EXPECT_TRUE(ProcessMark::isLive(folder, *mark));
}
