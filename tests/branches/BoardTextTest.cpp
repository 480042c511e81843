#include "BoardFixtures.h"

#include "core/branches/BoardText.h"
#include "core/branches/BranchesPresentation.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace tallix;
using namespace tallix::test;

namespace {

// Runs a test in one time zone and puts the old one back.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

  private:
    bool m_had;
    QByteArray m_old;
};

QDateTime local(int year, int month, int day, int hour, int minute) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime).toUTC();
}

} // namespace

TEST(BoardTextAge, CountsLocalCalendarDays) {
    ScopedTimeZone zone("Europe/Berlin");
    struct {
        const char* name;
        QDateTime date;
        QDateTime now;
        const char* text;
    } cases[] = {
        {"EarlierTheSameDay", local(2025, 6, 11, 0, 5), local(2025, 6, 11, 23, 0), "today"},
        {"Tomorrow", local(2025, 6, 12, 9, 0), local(2025, 6, 11, 9, 0), "today"},
        {"TwoMinutesAcrossMidnight", local(2025, 6, 10, 23, 59), local(2025, 6, 11, 0, 1), "yesterday"},
        // 46 h 40 min over the spring change are two calendar days, not one day of 24 hours.
        {"AcrossSpringForward", local(2025, 3, 29, 0, 30), local(2025, 3, 31, 0, 10), "2 days ago"},
        // 24 h 40 min inside the 25-hour autumn day are still the same day.
        {"InsideTheLongAutumnDay", local(2025, 10, 26, 0, 5), local(2025, 10, 26, 23, 45), "today"},
        {"Thirteen", local(2025, 5, 29, 12, 0), local(2025, 6, 11, 12, 0), "13 days ago"},
        {"Fourteen", local(2025, 5, 28, 12, 0), local(2025, 6, 11, 12, 0), "2 weeks ago"},
        {"Twenty", local(2025, 5, 22, 12, 0), local(2025, 6, 11, 12, 0), "2 weeks ago"},
        {"FiftyNine", local(2025, 4, 13, 12, 0), local(2025, 6, 11, 12, 0), "8 weeks ago"},
        {"Sixty", local(2025, 4, 12, 12, 0), local(2025, 6, 11, 12, 0), "2 months ago"},
        {"FourHundred", local(2024, 5, 7, 12, 0), local(2025, 6, 11, 12, 0), "13 months ago"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoardText::age(c.date, c.now), QString::fromUtf8(c.text)) << c.name;
}

TEST(BoardTextAge, UsesTheUsersDayNotUTCs) {
    ScopedTimeZone zone("America/Los_Angeles");
    // 20:00 on the 10th here is already the 11th in UTC.
    EXPECT_EQ(BoardText::age(local(2025, 6, 10, 20, 0), local(2025, 6, 11, 10, 0)),
              QStringLiteral("yesterday"));
}

TEST(BoardTextReason, SaysWhyTheRowStandsWhereItDoes) {
    struct {
        const char* name;
        WorkItem item;
        std::optional<BoardText::Reason> reason;
    } cases[] = {
        {"InUseNeedsNone", ItemBuilder().branch("b").process("x"), std::nullopt},
        {"MainCopyNeedsNone", ItemBuilder().worktree("/r").mainCopy(), std::nullopt},
        // What its card waits for.
        {"CheckingABranch", ItemBuilder().branch("b").checking(),
         BoardText::Reason{"Still checking its commits", false}},
        {"CheckingAWorktree", ItemBuilder().worktree("/r/a").checking(),
         BoardText::Reason{"Still checking its commits and files", false}},
        {"StashOnly", ItemBuilder().branch("b").stashes(1), BoardText::Reason{"1 stashed", true}},
        {"NoPartLeftFallsBackToTheSentence", ItemBuilder().worktree("/r/a").localWork(2, -2),
         BoardText::Reason{"Work only on this computer", true}},
        {"OneUntrackedFile", ItemBuilder().worktree("/r/a").localWork(0, 1),
         BoardText::Reason{"1 file not committed", true}},
        {"ChangedAndUntrackedAdd", ItemBuilder().worktree("/r/a").localWork(1, 1),
         BoardText::Reason{"2 files not committed", true}},
        {"AllThreeParts", ItemBuilder().worktree("/r/a").localWork(1, 0, 3).stashes(2),
         BoardText::Reason{"3 commits only here, 1 file not committed, 2 stashed", true}},
        {"OneCommit", ItemBuilder().branch("b").localWork(0, 0, 1),
         BoardText::Reason{"1 commit only here", true}},
        {"Pushed", ItemBuilder().branch("b").pushed(),
         BoardText::Reason{"Pushed, but not on main yet", false}},
        {"ProtectedFolder", ItemBuilder().worktree("/r/a").unreadable(),
         BoardText::Reason{"Not checked: this folder is protected", false}},
        {"ChangesGitCouldNotRead", ItemBuilder().worktree("/r/a").merged().statusUnread(),
         BoardText::Reason{"Not checked: Git couldn't read its changes", false}},
        {"ChangesTallixCannotRead",
         ItemBuilder().worktree("/r/a").merged().changesUnread(
             "Tallix can't compare the files Git is told to skip in this worktree, so it leaves it alone."),
         BoardText::Reason{"Not checked: Tallix can't read its changes", false}},
        // Refused for what its settings name: the folded card says so, its details say what.
        {"SettingsTallixWontRunGitWith",
         ItemBuilder().worktree("/r/a").merged().changesUnread("This repository's settings name more "
                                                               "submodules than Tallix reads."),
         BoardText::Reason{"Not checked: Tallix won't run Git with this repository's settings", false}},
        {"KeptAsideByAnotherClearing",
         ItemBuilder().worktree("/r/a").merged().keptAside(WorkFacts::KeptAside::clearingElsewhere),
         BoardText::Reason{"Kept aside: Tallix is clearing it in another window", false}},
        {"KeptAsideByAClearingCutShort",
         ItemBuilder().worktree("/r/a").merged().keptAside(WorkFacts::KeptAside::untilNextStart),
         BoardText::Reason{"Kept aside: it will be put back at the next start", false}},
        {"NotTheRepositorysWorktree",
         ItemBuilder().worktree("/r/a").merged().mismatch("'/r/a' does not point back"),
         BoardText::Reason{"Not checked: Git doesn't take this folder for this worktree", false}},
        {"AHeadGitCannotRead", ItemBuilder().worktree("/r/a").merged().headUnreadable(),
         BoardText::Reason{"Not checked: Git can't read its HEAD", false}},
        {"TwoRecordsNameTheFolder", ItemBuilder().worktree("/r/a").merged().namedTwice(),
         BoardText::Reason{"Two of Git's worktree records name this folder, so Git might drop the wrong one. "
                           "Remove the extra record in .git/worktrees first.",
                           false}},
        {"ASubmoduleCheckedOut", ItemBuilder().worktree("/r/a").merged().submodule(),
         BoardText::Reason{"Git won't remove a worktree holding submodules unless forced. Remove this one "
                           "yourself with git worktree remove --force.",
                           false}},
        {"NoMainBranch", ItemBuilder().branch("b").mainUnknown(),
         BoardText::Reason{"Its main branch wasn't found", false}},
        {"ClearableNeedsNone", ItemBuilder().worktree("/r/a").merged(), std::nullopt},
        {"OneKeptFile", ItemBuilder().worktree("/r/a").merged().ignored({"a"}),
         BoardText::Reason{"Keeps a, which no build brings back", false}},
        {"TwoKeptFiles", ItemBuilder().worktree("/r/a").merged().ignored({"a", "node_modules/", "b"}),
         BoardText::Reason{"Keeps a, b, which no build brings back", false}},
        // Which of them keeps it from being offered, and why, before what it keeps.
        {"AnIgnoredFolderItCantCompare",
         ItemBuilder().worktree("/r/a").merged().ignoredTooMany({"data/", "a"}),
         BoardText::Reason{
             "Tallix can't tell whether data/, which Git ignores, changes before it's cleared: it "
             "holds more than 100,000 files and folders.",
             false}},
        {"FiveKeptFiles", ItemBuilder().worktree("/r/a").merged().ignored({"a", "b", "c", "d", "e"}),
         BoardText::Reason{"Keeps a, b and 3 more, which no build brings back", false}},
        {"GoneFolderKeepsNothingAndMayGo", ItemBuilder().worktree("/r/a").merged().gone().ignored({"a"}),
         std::nullopt},
        {"GoneFolderReportsItsBlock",
         ItemBuilder().worktree("/r/a").merged().gone().ignored({"a"}).locked("x"),
         BoardText::Reason{"It's locked, so it stays until someone unlocks it in Git.", false}},
        // What the clearing refuses it for, as its click says it, before what it holds.
        {"ARefusalBeforeTheFilesItHolds", ItemBuilder().worktree("/r/a").localWork(0, 1).locked("x"),
         BoardText::Reason{"It's locked, so it stays until someone unlocks it in Git.", false}},
        {"ARefusalBeforeItsPush", ItemBuilder().worktree("/r/a").pushed().locked("x"),
         BoardText::Reason{"It's locked, so it stays until someone unlocks it in Git.", false}},
        {"ARefusalBeforeTheIgnoredFilesItKeeps",
         ItemBuilder().worktree("/r/a").merged().ignored({"a"}).locked("x"),
         BoardText::Reason{"It's locked, so it stays until someone unlocks it in Git.", false}},
        {"ARefusalBeforeChangesGitCouldNotRead",
         ItemBuilder().worktree("/r/a").merged().statusUnread().locked("x"),
         BoardText::Reason{"It's locked, so it stays until someone unlocks it in Git.", false}},
        {"UnreadIgnoredFilesBlock", ItemBuilder().worktree("/r/a").merged().ignoredUnread(),
         BoardText::Reason{"Still checking which ignored files are in this folder.", false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoardText::reason(c.item), c.reason)
            << c.name << ": "
            << BoardText::reason(c.item).value_or(BoardText::Reason{"(none)"}).text.toStdString();
}

TEST(BoardTextSize, FirstMatchWins) {
    ScopedEnglish english;
    EXPECT_EQ(BoardText::size(ItemBuilder().branch("b").size(5)), QStringLiteral("No folder"));
    EXPECT_EQ(BoardText::size(ItemBuilder().worktree("/r/a").merged().gone().size(5)),
              QStringLiteral("Folder gone"));
    EXPECT_EQ(BoardText::size(ItemBuilder().worktree("/r/a")), QStringLiteral("Measuring…"));
    EXPECT_EQ(BoardText::size(ItemBuilder().worktree("/r/a").unreadable()), QStringLiteral("Size not read"));
    // Nothing measures a row of a repository the scan gave up on.
    EXPECT_EQ(BoardText::size(ItemBuilder().worktree("/r/a").gitTimedOut()), QStringLiteral("Size not read"));
    EXPECT_EQ(BoardText::size(ItemBuilder().worktree("/r/a").gitTimedOut().size(1200000000)),
              QStringLiteral("1.2 GB"));
    EXPECT_EQ(BoardText::size(ItemBuilder().worktree("/r/a").size(1200000000)), QStringLiteral("1.2 GB"));
    WorkItem partlyRead = ItemBuilder().worktree("/r/a").size(1200000000);
    partlyRead.size->isPartial = true;
    EXPECT_EQ(BoardText::size(partlyRead), QStringLiteral("At least 1.2 GB"));
    // A folder Tallix couldn't measure again keeps the size it had, said as an earlier one.
    EXPECT_EQ(BoardText::size(ItemBuilder().worktree("/r/a").size(1200000000).sizeUnread()),
              QStringLiteral("Last measured 1.2 GB"));
    partlyRead.facts.sizeUnread = true;
    EXPECT_EQ(BoardText::size(partlyRead), QStringLiteral("Last measured at least 1.2 GB"));
}

TEST(BoardTextMeta, IsTheAgeThenTheSize) {
    ScopedEnglish english;
    ScopedTimeZone zone("UTC");
    EXPECT_EQ(BoardText::meta(ItemBuilder().worktree("/r/a").size(1200000000).usedAt(daysAgo(3)), boardNow),
              QStringLiteral("3 days ago · 1.2 GB"));
    EXPECT_EQ(BoardText::meta(ItemBuilder().worktree("/r/a").unreadable(), boardNow),
              QStringLiteral("Size not read"));
    EXPECT_EQ(BoardText::meta(ItemBuilder().worktree("/r/a").size(1200000000).sizeUnread().usedAt(daysAgo(3)),
                              boardNow),
              QStringLiteral("3 days ago · Last measured 1.2 GB"));
}

TEST(BoardTextRunning, NamesWhatRunsElseTheSession) {
    EXPECT_EQ(BoardText::running(ItemBuilder().branch("b").process("node").usedAt(daysAgo(0.01)), boardNow),
              QStringLiteral("node"));
    EXPECT_EQ(BoardText::running(ItemBuilder().branch("b").sessionActive(), boardNow),
              QStringLiteral("Running"));
    EXPECT_EQ(BoardText::running(ItemBuilder().branch("b").sessionActive().usedAt(boardNow.addSecs(-300)),
                                 boardNow),
              QStringLiteral("A session wrote 5 minutes ago"));
}

TEST(RunningSummary, NamesTheListenerOrTheDistinctNames) {
    struct {
        const char* name;
        WorkItem item;
        const char* text;
    } cases[] = {
        {"NothingRuns", ItemBuilder(), ""},
        {"LowestPortOfTheOnlyProcess", ItemBuilder().process("vite", {8080, 3000}), "vite on port 3000"},
        {"SecondListens", ItemBuilder().process("tsc").process("vite", {5173}),
         "vite on port 5173 and 1 more"},
        {"LowestPortOfAnyProcess", ItemBuilder().process("web", {8080}).process("db", {5432}),
         "web on port 5432 and 1 more"},
        {"ThreeDistinctNames", ItemBuilder().process("b").process("a").process("a").process("c"),
         "a, b and 1 more"},
        {"OneNameTwice", ItemBuilder().process("node").process("node"), "node"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BranchesPresentation::runningSummary(c.item), QString::fromUtf8(c.text)) << c.name;
}
