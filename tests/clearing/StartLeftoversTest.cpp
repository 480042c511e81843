// A start after Tallix processes were killed midway through their writes: what they left beside
// the deletion log (also before any log was written whole), in the process marks' folder and
// beside the branches cache goes at the first read of each, under its lock; nothing else in
// those folders is touched.
#include "clearing/ClearingScene.h"

#include "core/branches/BranchesScanner.h"
#include "core/branches/DeletionLogFile.h"
#include "support/CutShortWrite.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tallix {
namespace {

using namespace test;

struct StartCase {
    const char* name;
    bool windowOpens; // a window's scan, which reads the cache; else the start's settling alone
};

void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

QStringList namesIn(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

class StartLeftoversTest : public ::testing::TestWithParam<StartCase> {
  protected:
    ClearingScene scene;
};

TEST_P(StartLeftoversTest, WhatKilledWritesLeftGoesAndNothingElse) {
    const QString marks = DeletionLogFile::marksFolder(scene.logFile);
    const QString caches = QFileInfo(scene.cacheFile).path();
    ASSERT_TRUE(QDir().mkpath(marks));
    ASSERT_TRUE(QDir().mkpath(caches));
    const QString logLeftover = cutShortName(QFileInfo(scene.logFile).fileName());
    const QString markLeftover = QStringLiteral(".taking-9a1b2c3d-0000-4000-8000-000000000001");
    const QString cacheLeftover = cutShortName(QFileInfo(scene.cacheFile).fileName());
    const QStringList othersInSupport{cutShortName(QStringLiteral("other.json")), QStringLiteral("mine.txt")};
    const QStringList othersInMarks{QStringLiteral("notes.txt")};
    const QStringList othersInCaches{QStringLiteral(".branches-v1.json.txt"), QStringLiteral("keep.json")};
    for (const QString& name : othersInSupport + QStringList{logLeftover})
        writeFile(scene.support + u'/' + name, "cut sh");
    for (const QString& name : othersInMarks + QStringList{markLeftover})
        writeFile(marks + u'/' + name, "");
    for (const QString& name : othersInCaches + QStringList{cacheLeftover})
        writeFile(caches + u'/' + name, "cut sh");
    ASSERT_FALSE(QFileInfo::exists(scene.logFile));

    BranchesScanner scanner(scene.clearingEnvironment());
    if (GetParam().windowOpens)
        scene.scan(scanner);
    else
        await(scanner.settleRecords());

    EXPECT_FALSE(QFileInfo::exists(scene.support + u'/' + logLeftover));
    EXPECT_FALSE(QFileInfo::exists(marks + u'/' + markLeftover));
    for (const QString& name : othersInSupport)
        EXPECT_TRUE(QFileInfo::exists(scene.support + u'/' + name)) << name.toStdString();
    EXPECT_EQ(namesIn(marks), othersInMarks);
    // The cache is read first by a window's scan.
    EXPECT_EQ(QFileInfo::exists(caches + u'/' + cacheLeftover), !GetParam().windowOpens);
    for (const QString& name : othersInCaches)
        EXPECT_TRUE(QFileInfo::exists(caches + u'/' + name)) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Starts, StartLeftoversTest,
                         ::testing::Values(StartCase{"WithAWindow", true},
                                           StartCase{"WithoutAWindow", false}),
                         [](const ::testing::TestParamInfo<StartCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace tallix
