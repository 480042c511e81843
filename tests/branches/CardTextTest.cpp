#include "BoardFixtures.h"

#include "core/branches/FolderCardText.h"
#include "core/branches/LaneText.h"
#include "core/branches/LeftoverCopyText.h"
#include "core/branches/WorkCardText.h"
#include "core/format/CardPaths.h"
#include "core/format/Formatting.h"

#include <QDir>
#include <QSet>

#include <gtest/gtest.h>

#include <limits>

using namespace tallix;
using namespace tallix::test;

namespace {

// The home folder the cards read, for one test.
class ScopedHome {
  public:
    explicit ScopedHome(const char* home) : m_old(qgetenv("HOME")) { qputenv("HOME", home); }
    ~ScopedHome() { qputenv("HOME", m_old); }

  private:
    QByteArray m_old;
};

LeftoverCopy copyOf(const QString& repositoryID, QList<WorkItem> items, std::optional<QDateTime> lastUsed) {
    LeftoverCopy copy;
    copy.repository = repository(repositoryID, QStringLiteral("web-old"), QStringLiteral("key/web"));
    copy.projectName = QStringLiteral("web");
    copy.items = std::move(items);
    copy.lastUsedAt = lastUsed;
    return copy;
}

} // namespace

TEST(CardPaths, AbbreviateOnlyTheHomeFolderAndWhatIsInIt) {
    ScopedHome home("/home/me");
    EXPECT_EQ(CardPaths::homeAbbreviated(QStringLiteral("/home/me")), QStringLiteral("~"));
    EXPECT_EQ(CardPaths::homeAbbreviated(QStringLiteral("/home/me/src/app")), QStringLiteral("~/src/app"));
    EXPECT_EQ(CardPaths::homeAbbreviated(QStringLiteral("/home/meg/app")), QStringLiteral("/home/meg/app"));
    EXPECT_EQ(CardPaths::homeAbbreviated(QStringLiteral("/srv/home/me")), QStringLiteral("/srv/home/me"));
    // A home path ending in "/".
    const QString slashed = QStringLiteral("/home/ada/");
    EXPECT_EQ(CardPaths::homeAbbreviated(QStringLiteral("/home/ada/.cache"), slashed),
              QStringLiteral("~/.cache"));
    EXPECT_EQ(CardPaths::homeAbbreviated(QStringLiteral("/home/ada"), slashed), QStringLiteral("~"));
    EXPECT_EQ(CardPaths::homeAbbreviated(QStringLiteral("/home/ada/"), slashed), QStringLiteral("~"));
    EXPECT_EQ(CardPaths::homeAbbreviated(QStringLiteral("/home/adam/x"), slashed),
              QStringLiteral("/home/adam/x"));
    EXPECT_EQ(WorkCardText::folderLine(ItemBuilder().worktree("/home/me/src/app")),
              QStringLiteral("~/src/app"));
    EXPECT_EQ(WorkCardText::folderLine(ItemBuilder().branch("b")), std::nullopt);

    EXPECT_EQ(CardPaths::repositoryFolder(QStringLiteral("/home/me/web/.git")),
              QStringLiteral("/home/me/web"));
    EXPECT_EQ(CardPaths::repositoryFolder(QStringLiteral("/srv/web.git")), QStringLiteral("/srv/web.git"));
    EXPECT_EQ(LeftoverCopyText::folder(copyOf(QStringLiteral("/home/me/.git"), {}, {})), QStringLiteral("~"));
    RepositoryInfo bare = repository(QStringLiteral("/home/meg/app.git"), QStringLiteral("app"));
    EXPECT_EQ(FolderCardText::unreadableFolder(bare), QStringLiteral("/home/meg/app.git"));
}

TEST(LaneText, ContentFollowsGitTheScanAndTheFilter) {
    using Lanes = QList<WorkLane>;
    BranchesSnapshot noGit = snapshot({repository("/r/.git", "r")}, {ItemBuilder().branch("b")});
    noGit.gitIsMissing = true;
    const BranchesBoard noGitBoard = BranchesBoard::make(noGit, {}, {}, boardNow);
    for (const WorkStatusFilter filter : LaneText::filters)
        EXPECT_EQ(LaneText::content(noGit, noGitBoard, filter).emptyText,
                  QStringLiteral(
                      "Git isn't installed. Install the git package to see branches and worktrees here."));

    BranchesSnapshot empty;
    const BranchesBoard emptyBoard;
    EXPECT_EQ(
        LaneText::content(empty, emptyBoard, WorkStatusFilter::running).emptyText,
        QStringLiteral("No repositories yet. Use Add Folder in Settings → Workspace, or work in a repository "
                       "with an AI tool."));
    // While a scan reads sessions, nothing found yet is no reason to say there is nothing, nor
    // that nothing matches.
    empty.activity = BranchesActivity::readingSessions();
    EXPECT_EQ(LaneText::content(empty, emptyBoard, WorkStatusFilter::all), (LaneText::Content{{}, {}}));
    EXPECT_EQ(LaneText::content(empty, emptyBoard, WorkStatusFilter::running),
              (LaneText::Content{{}, Lanes{WorkLane::running}}));
    // Nor while it has found only what the board never shows (an idle main copy).
    BranchesSnapshot mainOnly =
        snapshot({repository("/r/.git", "r")}, {ItemBuilder().worktree("/r").mainCopy()});
    mainOnly.activity = BranchesActivity::checking(0, 1);
    const BranchesBoard mainBoard = BranchesBoard::make(mainOnly, {}, {}, boardNow);
    EXPECT_EQ(LaneText::content(mainOnly, mainBoard, WorkStatusFilter::all), (LaneText::Content{{}, {}}));
    // Once it has ended with nothing to show, or a filter hides what it found, the box says so.
    const LaneText::Content noMatch{QStringLiteral("No branches or worktrees match this view."), {}};
    mainOnly.activity = BranchesActivity::idle();
    EXPECT_EQ(LaneText::content(mainOnly, mainBoard, WorkStatusFilter::all), noMatch);
    BranchesSnapshot found = snapshot({repository("/r/.git", "r")}, {ItemBuilder().branch("b").checking()});
    found.activity = BranchesActivity::checking(0, 1);
    EXPECT_EQ(LaneText::content(found, BranchesBoard::make(found, QStringLiteral("zzz"), {}, boardNow),
                                WorkStatusFilter::all),
              noMatch);
    EXPECT_EQ(LaneText::content(found, BranchesBoard::make(found, {}, {}, boardNow), WorkStatusFilter::all),
              (LaneText::Content{{}, Lanes{WorkLane::needsLook}}));

    const BranchesSnapshot safeOnly = snapshot({repository("/r/.git", "r")}, {ItemBuilder().branch("b")});
    const BranchesBoard safeBoard = BranchesBoard::make(safeOnly, {}, {}, boardNow);
    EXPECT_EQ(LaneText::content(safeOnly, safeBoard, WorkStatusFilter::all),
              (LaneText::Content{{}, Lanes{WorkLane::safeToClear}}));
    EXPECT_EQ(LaneText::content(safeOnly, safeBoard, WorkStatusFilter::needsLook),
              (LaneText::Content{{}, Lanes{WorkLane::needsLook}}));
}

TEST(LaneText, SegmentsCountRowsNotCards) {
    BranchesBoard board;
    LeftoverCopy copy;
    copy.items = {ItemBuilder().id("1"), ItemBuilder().id("2"), ItemBuilder().id("3")};
    board.needsLook = {LookEntry::item(ItemBuilder().id("p")), LookEntry::copy(copy)};
    board.running = {ItemBuilder().id("r")};
    board.safeToClear = {ItemBuilder().id("s1"), ItemBuilder().id("s2")};
    board.sortSafeLane();
    EXPECT_EQ(LaneText::segment(WorkStatusFilter::all, board), QStringLiteral("All (7)"));
    EXPECT_EQ(LaneText::segment(WorkStatusFilter::running, board), QStringLiteral("Running (1)"));
    EXPECT_EQ(LaneText::segment(WorkStatusFilter::needsLook, board), QStringLiteral("Needs a look (4)"));
    EXPECT_EQ(LaneText::segment(WorkStatusFilter::safeToClear, board), QStringLiteral("Safe to clear (2)"));
    EXPECT_EQ(LaneText::clearHelp(board), QStringLiteral("Review exactly the 2 shown here"));
    EXPECT_EQ(LaneText::stillChecking(board), std::nullopt);
    board.stillChecking = 2;
    EXPECT_EQ(LaneText::stillChecking(board), QStringLiteral("Still checking 2 more…"));
}

TEST(LaneText, SharesAreAgainstTheLanesLargestEntry) {
    BranchesBoard board;
    board.needsLook = {LookEntry::item(ItemBuilder().id("a").size(0)),
                       LookEntry::notChecked(QStringLiteral("/x"))};
    board.sortSafeLane();
    EXPECT_EQ(LaneText::lookMaximum(board), 0);
    EXPECT_EQ(LaneText::share(0, LaneText::lookMaximum(board)), 0.0);

    board.needsLook.append(LookEntry::item(ItemBuilder().id("b").size(400)));
    board.sortSafeLane();
    EXPECT_EQ(LaneText::share(400, LaneText::lookMaximum(board)), 1.0);
    EXPECT_EQ(LaneText::share(100, LaneText::lookMaximum(board)), 0.25);

    // The safe lane's largest is among its folders; a gone worktree's old size is not.
    board.safeToClear = {ItemBuilder().worktree("/r/a").size(50), ItemBuilder().worktree("/r/u"),
                         ItemBuilder().worktree("/r/g").merged().gone().size(5000)};
    board.sortSafeLane();
    EXPECT_EQ(LaneText::safeMaximum(board), 50);
    EXPECT_EQ(LaneText::share(board.safeToClear[1], 50), 0.0);
}

TEST(LaneText, KeysAreTheRowIdWhereverTheRowStands) {
    const WorkItem row = ItemBuilder().branch("b");
    EXPECT_EQ(LaneText::key(LookEntry::item(row)), row.id);
    EXPECT_EQ(LookEntry::item(row).id(), QStringLiteral("item|") + row.id);
    EXPECT_EQ(LaneText::key(LookEntry::copy(copyOf("/o/.git", {}, {}))), QStringLiteral("copy|/o/.git"));
    EXPECT_EQ(LaneText::key(LookEntry::notChecked(QStringLiteral("/x"))), QStringLiteral("folder|/x"));
    EXPECT_EQ(LaneText::key(LookEntry::unreadable(repository("/u/.git", "u"))),
              QStringLiteral("repository|/u/.git"));
    EXPECT_EQ(LaneText::key(ClearGroup::records), QStringLiteral("group|records"));
    ToolStorageEntry tool;
    tool.name = QStringLiteral("Codex");
    EXPECT_EQ(LaneText::key(tool), QStringLiteral("tool|Codex"));
}

TEST(LaneText, ActivityLine) {
    EXPECT_EQ(LaneText::activity(BranchesActivity::checking(3, 10)), QStringLiteral("Checking 3 of 10…"));
    EXPECT_EQ(LaneText::activity(BranchesActivity::measuring(0, 2)), QStringLiteral("Measuring 0 of 2…"));
    EXPECT_EQ(LaneText::activity(BranchesActivity::readingSessions()), QStringLiteral("Reading sessions…"));
    EXPECT_EQ(LaneText::activity(BranchesActivity::waitingForGit()),
              QStringLiteral("Waiting for Git to answer…"));
    // The repositories it waits in, the one waiting longest first.
    EXPECT_EQ(LaneText::activity(BranchesActivity::waitingForGit({QStringLiteral("shop")})),
              QStringLiteral("Waiting for Git to answer in shop…"));
    EXPECT_EQ(
        LaneText::activity(BranchesActivity::waitingForGit({QStringLiteral("shop"), QStringLiteral("api")})),
        QStringLiteral("Waiting for Git to answer in shop and api…"));
    EXPECT_EQ(LaneText::activity(BranchesActivity::waitingForGit(
                  {QStringLiteral("shop"), QStringLiteral("api"), QStringLiteral("docs")})),
              QStringLiteral("Waiting for Git to answer in shop and 2 more…"));
    EXPECT_EQ(LaneText::activity(BranchesActivity::clearing(1, 2)), std::nullopt);
    EXPECT_EQ(LaneText::activity(BranchesActivity::idle()), std::nullopt);
}

// Worktrees with no branch at one commit, as agents leave them, read apart on their cards and
// ticks and in their records: each is named by its whole folder, under home with "~". A branch's
// row reads as it did.
TEST(WorkCardText, AFolderWithNoBranchIsNamedByItsFolder) {
    ScopedEnglish english;
    const QString home = QDir::homePath();
    QList<WorkItem> rows;
    for (const QString& folder : {home + "/wt/proj-a", home + "/wt/proj-b", QString("/srv/a/proj-a")}) {
        WorkItem row = ItemBuilder().repository("/r/.git", "proj").noBranch().worktree(folder);
        row.subject = QStringLiteral("Fix the flaky login test");
        rows.append(row);
    }
    EXPECT_EQ(WorkCardText::spokenName(rows[0]), "Fix the flaky login test, proj · no branch · ~/wt/proj-a");
    EXPECT_EQ(WorkCardText::repositoryLine(rows[2]), "proj · no branch · /srv/a/proj-a");
    EXPECT_EQ(rows[0].displayName(), "(no branch) ~/wt/proj-a");
    EXPECT_EQ(rows[2].displayName(), "(no branch) /srv/a/proj-a");
    QSet<QString> spoken, shown, named;
    for (const WorkItem& row : std::as_const(rows)) {
        spoken.insert(WorkCardText::spokenName(row));
        shown.insert(WorkCardText::repositoryLine(row));
        named.insert(row.displayName());
    }
    EXPECT_EQ(spoken.size(), rows.size());
    EXPECT_EQ(shown.size(), rows.size());
    EXPECT_EQ(named.size(), rows.size());

    const WorkItem branchRow =
        ItemBuilder().repository("/r/.git", "proj").branch("agent/task-214").worktree(home + "/wt/proj-c");
    EXPECT_EQ(WorkCardText::repositoryLine(branchRow), "proj · agent/task-214");
    EXPECT_EQ(branchRow.displayName(), "agent/task-214");
}

TEST(WorkCardText, HeaderLines) {
    ScopedEnglish english;
    EXPECT_EQ(WorkCardText::repositoryLine(ItemBuilder().repository("/r/.git", "shop").noBranch()),
              QStringLiteral("shop · no branch"));

    const QMap<QString, qint64> caches{
        {"target", 300000000}, {"dist", 300000000}, {"node_modules", 900000000}};
    const WorkItem measured = ItemBuilder().worktree("/r/a").size(2000000000, 1500000000, caches);
    EXPECT_EQ(WorkCardText::cacheSummary(measured, {}), std::nullopt);
    EXPECT_EQ(WorkCardText::cacheSummary(measured, 1500000000),
              QStringLiteral("1.5 GB cache · node_modules 900 MB, dist 300 MB, target 300 MB"));
    EXPECT_EQ(WorkCardText::cacheSummary(ItemBuilder().worktree("/r/a"), 0), QStringLiteral("0 bytes cache"));

    // A running main copy shows memory and "Main copy", never a size.
    EXPECT_EQ(
        WorkCardText::runningMeta(
            ItemBuilder().worktree("/r").mainCopy().process("a", {}, 1 << 20).process("b", {}, 1 << 19)),
        QStringLiteral("1.5 MB memory · Main copy"));
    EXPECT_EQ(WorkCardText::runningMeta(ItemBuilder().worktree("/r/a").sessionActive().size(1200000000)),
              QStringLiteral("1.2 GB"));
    EXPECT_EQ(WorkCardText::runningMeta(ItemBuilder().branch("b").sessionActive()), QString());
    // Memory past the unsigned range is written capped, not wrapped to a small number.
    EXPECT_EQ(WorkCardText::runningMeta(
                  ItemBuilder().branch("b").process("a", {}, ~quint64(0)).process("b", {}, 5)),
              Formatting::memoryCount(quint64(std::numeric_limits<qint64>::max())) +
                  QStringLiteral(" memory"));

    const QStringList tools{"Codex", "Aider"};
    const QList<AIToolDescriptor> marks = WorkCardText::toolMarks(tools);
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0].id, AIToolID::chatGPT());
    EXPECT_EQ(WorkCardText::toolMarksLabel(tools), QStringLiteral("Worked on by Codex, Aider"));
    EXPECT_TRUE(WorkCardText::toolMarks({"Aider"}).isEmpty());
}

TEST(WorkCardText, RunningDetails) {
    ScopedEnglish english;
    WorkProcess process;
    process.name = QStringLiteral("node");
    process.memoryBytes = 120 << 20;
    EXPECT_EQ(WorkCardText::processLine(process, boardNow), QStringLiteral("node · 120 MB"));
    process.ports = {3000, 3001};
    process.startedAt = boardNow.addSecs(-300);
    EXPECT_EQ(WorkCardText::processLine(process, boardNow),
              QStringLiteral("node · port 3000, 3001 · 120 MB · since 5 minutes ago"));
    EXPECT_EQ(WorkCardText::runningNote(ItemBuilder().worktree("/r").mainCopy()),
              QStringLiteral("This is the repository's main copy, so it stays."));
    EXPECT_EQ(WorkCardText::runningNote(ItemBuilder().branch("b").process("x")),
              QStringLiteral("Delete comes back once nothing runs here."));
}

TEST(WorkCardText, EvidenceShowsOnlyForWorkNotSafeYet) {
    struct {
        const char* name;
        WorkItem item;
        bool shows;
        const char* commitsTitle;
    } cases[] = {
        {"CommitsAtRisk", ItemBuilder().branch("b").localWork(0, 0, 2), true,
         "Commits only on this computer"},
        {"UntrackedWithoutRisk", ItemBuilder().worktree("/r/a").localWork(0, 2), true,
         "Commits not on main yet"},
        {"Pushed", ItemBuilder().branch("b").pushed(), true, "Commits not on main yet"},
        {"StashOnlyHasNothingToList", ItemBuilder().branch("b").stashes(1), false, "Commits not on main yet"},
        {"KeptIgnoredFiles", ItemBuilder().worktree("/r/a").merged().ignored({".env"}), false,
         "Commits not on main yet"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WorkCardText::showsEvidence(c.item), c.shows) << c.name;
        EXPECT_EQ(WorkCardText::commitsTitle(c.item), QString::fromUtf8(c.commitsTitle)) << c.name;
    }
    EXPECT_EQ(WorkCardText::moreLine(0), std::nullopt);
    EXPECT_EQ(WorkCardText::moreLine(3), QStringLiteral("and 3 more"));
}

TEST(WorkCardText, ExplanationAndSessions) {
    ScopedEnglish english;
    const QMap<QString, qint64> caches{{"a", 4}, {"b", 3}, {"c", 2}, {"d", 1}};
    const WorkItem merged = ItemBuilder()
                                .worktree("/r/a")
                                .merged()
                                .size(100, 10, caches)
                                .ignored({"1", "2", "3", "4", "5", "6", "node_modules/"});
    const WorkCardText::Explanation text = WorkCardText::explanation(merged);
    EXPECT_EQ(text.sentence, QStringLiteral("Merged into main with a merge commit."));
    EXPECT_EQ(text.cache, QStringLiteral("10 bytes of it is cache a build makes again: a, b, c."));
    EXPECT_EQ(text.ignoredFiles, QStringLiteral("Ignored files that would be lost: 1, 2, 3, 4, 5"));
    EXPECT_EQ(text.lockNote, std::nullopt);
    EXPECT_EQ(text.earlierSize, std::nullopt);
    // Its size as last measured: the folder could not be measured again.
    EXPECT_EQ(
        WorkCardText::explanation(ItemBuilder().worktree("/r/a").merged().size(100).sizeUnread()).earlierSize,
        QStringLiteral(
            "Tallix couldn't measure this folder again, so its size is from an earlier measurement."));
    EXPECT_EQ(WorkCardText::explanation(ItemBuilder().worktree("/r/a").merged().sizeUnread()).earlierSize,
              std::nullopt);

    const WorkCardText::Explanation gone = WorkCardText::explanation(
        ItemBuilder().worktree("/r/a").merged().gone().ignored({"1"}).locked("release branch"));
    EXPECT_EQ(gone.ignoredFiles, std::nullopt);
    EXPECT_EQ(gone.lockNote, QStringLiteral("Lock note: release branch"));
    EXPECT_EQ(WorkCardText::explanation(ItemBuilder().worktree("/r/a").merged().locked("")).lockNote,
              std::nullopt);
    const WorkItem local = ItemBuilder().worktree("/r/a").localWork(1);
    EXPECT_EQ(WorkCardText::explanation(local).sentence, local.statusExplanation());
    // Those Tallix compared apart from those it can't, which git may well call clean.
    WorkItem hidden = ItemBuilder().worktree("/r/a").localWork(3);
    hidden.facts.hiddenEdits = {{"a.txt", false, false}, {"b.txt", true, true}, {"c.txt", false, true}};
    EXPECT_EQ(
        WorkCardText::explanation(hidden).hiddenEdits,
        QStringLiteral("Changed, but Git is told not to look at it, so git status doesn't show it: a.txt "
                       "(assume-unchanged). Git is told not to look at them, and Tallix can't compare them "
                       "with what Git has, so they count as changed: b.txt (skip-worktree), c.txt "
                       "(assume-unchanged)."));

    EXPECT_EQ(WorkCardText::sessionsLine(ItemBuilder(), boardNow), std::nullopt);
    EXPECT_EQ(WorkCardText::sessionsLine(ItemBuilder().sessions(1, {"Codex"}), boardNow),
              QStringLiteral("1 session from Codex"));
    EXPECT_EQ(
        WorkCardText::sessionsLine(
            ItemBuilder().sessions(2, {"Claude Code", "Codex"}).usedAt(boardNow.addSecs(-7200)), boardNow),
        QStringLiteral("2 sessions from Claude Code, Codex, latest 2 hours ago"));
}

TEST(WorkCardText, ActionsFollowEligibility) {
    using A = WorkCardText::Actions;
    struct {
        const char* name;
        WorkItem item;
        A actions;
    } cases[] = {
        {"BlockedBranchHasNone", ItemBuilder().branch("b").localWork(0, 0, 1), A{}},
        {"EligibleBranchDeletesAndCopies", ItemBuilder().branch("b").merged(), A{false, false, true, true}},
        {"BlockedFolderCopiesItsPath", ItemBuilder().worktree("/r/a").localWork(1),
         A{true, true, false, false}},
        {"UnreadableFolderIsNotShown", ItemBuilder().worktree("/r/a").unreadable(),
         A{false, true, false, false}},
        {"EligibleFolder", ItemBuilder().worktree("/r/a").merged(), A{true, false, true, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkCardText::actions(c.item), c.actions) << c.name;
}

TEST(LeftoverCopyText, FoldedLines) {
    ScopedEnglish english;
    const LeftoverCopy one = copyOf("/o/.git", {ItemBuilder().worktree("/o/wt").pushed()}, std::nullopt);
    EXPECT_EQ(LeftoverCopyText::title(one), QStringLiteral("1 branch in an older copy of web"));
    EXPECT_EQ(LeftoverCopyText::status(one),
              (LeftoverCopyText::Status{QStringLiteral("Pushed, but not on main yet"), false}));
    EXPECT_EQ(LeftoverCopyText::meta(one, boardNow), QStringLiteral("Not used lately"));

    const LeftoverCopy four =
        copyOf("/o/.git",
               {ItemBuilder().branch("a").localWork(0, 0, 1),
                ItemBuilder().worktree("/o/b").localWork(1).size(2100000000),
                ItemBuilder().branch("c").stashes(1), ItemBuilder().branch("d").pushed()},
               daysAgo(3));
    EXPECT_EQ(LeftoverCopyText::title(four),
              QStringLiteral("4 branches and worktrees in an older copy of web"));
    EXPECT_EQ(LeftoverCopyText::status(four),
              (LeftoverCopyText::Status{QStringLiteral("3 hold work that's only on this computer"), true}));
    EXPECT_EQ(LeftoverCopyText::meta(four, boardNow), QStringLiteral("Last used 3 days ago · 2.1 GB"));
    EXPECT_EQ(LeftoverCopyText::status(copyOf("/o/.git", {ItemBuilder().branch("a").stashes(1)}, {})).text,
              QStringLiteral("1 holds work that's only on this computer"));
    EXPECT_EQ(
        LeftoverCopyText::explanation(one),
        QStringLiteral("Another copy of web is newer, and nobody has used this one for a week. Keep what "
                       "matters from these, then the copy can go."));
}

TEST(FolderCardText, NotCheckedAndUnreadable) {
    EXPECT_EQ(FolderCardText::notCheckedTitle(QStringLiteral("/home/me/Documents/")),
              QStringLiteral("Documents"));
    EXPECT_EQ(FolderCardText::notCheckedTitle(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(FolderCardText::notCheckedStatus(), QStringLiteral("Not checked: this folder is protected"));
    RepositoryInfo repo = repository("/srv/app/.git", "app");
    EXPECT_EQ(FolderCardText::unreadableDetail(repo), QStringLiteral("Git couldn't read this repository."));
    repo.failure = QStringLiteral("fatal: bad object HEAD");
    EXPECT_EQ(FolderCardText::unreadableDetail(repo), QStringLiteral("fatal: bad object HEAD"));
    EXPECT_EQ(FolderCardText::unreadableFolder(repo, QStringLiteral("/home/me")), QStringLiteral("/srv/app"));
}
