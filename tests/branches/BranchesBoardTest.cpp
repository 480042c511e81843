#include "BoardFixtures.h"

#include "core/branches/BranchesBoard.h"

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;

namespace {

const RepositoryInfo repoR = repository(QStringLiteral("/r/.git"), QStringLiteral("r"));

struct LaneCase {
    const char* name; // the fault the row catches
    WorkItem item;
    std::optional<WorkLane> lane;
    qsizetype stillChecking = 0;
};

void PrintTo(const LaneCase& c, std::ostream* os) {
    *os << c.name;
}

class Lanes : public ::testing::TestWithParam<LaneCase> {};

std::optional<WorkLane> laneOnBoard(const BranchesBoard& board, const QString& id) {
    if (ids(board.running).contains(id))
        return WorkLane::running;
    if (ids(board.safeToClear).contains(id))
        return WorkLane::safeToClear;
    for (const LookEntry& entry : board.needsLook)
        if (entry.workItem() && entry.workItem()->id == id)
            return WorkLane::needsLook;
    return std::nullopt;
}

} // namespace

TEST_P(Lanes, PlacesTheRowAndCountsWhatWaits) {
    const LaneCase& c = GetParam();
    EXPECT_EQ(BranchesBoard::lane(c.item), c.lane);
    const BranchesBoard board = BranchesBoard::make(snapshot({repoR}, {c.item}), {}, {}, boardNow);
    EXPECT_EQ(laneOnBoard(board, c.item.id), c.lane);
    EXPECT_EQ(board.stillChecking, c.stillChecking);
    // What waits for its check has a card of its own meanwhile; nothing else the board hides.
    EXPECT_EQ(ids(board.checking), c.stillChecking > 0 ? QStringList{c.item.id} : QStringList{});
    EXPECT_EQ(BranchesBoard::hasCard(c.item), c.lane || c.stillChecking > 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Lanes,
    ::testing::Values(
        LaneCase{"ProcessRunsSoItIsRunning", ItemBuilder().worktree("/r/a").merged().process("node"),
                 WorkLane::running},
        LaneCase{"RecentSessionIsRunning", ItemBuilder().worktree("/r/a").merged().sessionActive(),
                 WorkLane::running},
        LaneCase{"BusyMainCopyIsRunning", ItemBuilder().worktree("/r").mainCopy().process("vite"),
                 WorkLane::running},
        LaneCase{"IdleMainCopyIsHiddenAndNotCounted", ItemBuilder().worktree("/r").mainCopy(), std::nullopt,
                 0},
        LaneCase{"LocalWorkNeedsALook", ItemBuilder().worktree("/r/a").localWork(2), WorkLane::needsLook},
        LaneCase{"StashOnlyNeedsALook", ItemBuilder().branch("b").stashes(1), WorkLane::needsLook},
        LaneCase{"PushedNeedsALook", ItemBuilder().branch("b").pushed(), WorkLane::needsLook},
        LaneCase{"UnknownMainNeedsALook", ItemBuilder().branch("b").mainUnknown(), WorkLane::needsLook},
        LaneCase{"UncountedRowIsHiddenAndCounted", ItemBuilder().branch("b").checking(), std::nullopt, 1},
        LaneCase{"MergedCleanFolderIsSafe", ItemBuilder().worktree("/r/a").merged(), WorkLane::safeToClear},
        LaneCase{"EmptyBranchIsSafe", ItemBuilder().branch("b"), WorkLane::safeToClear},
        LaneCase{"IgnoredFilesNoBuildBringsBackNeedALook",
                 ItemBuilder().worktree("/r/a").merged().ignored({".env"}), WorkLane::needsLook},
        LaneCase{"IgnoredCachesAloneStaySafe",
                 ItemBuilder().worktree("/r/a").merged().ignored({"node_modules/", "web/dist/", "a/target/"}),
                 WorkLane::safeToClear},
        LaneCase{"ACacheLikeNameIsNotACache",
                 ItemBuilder().worktree("/r/a").merged().ignored({"node_modules/", "distribution/keys"}),
                 WorkLane::needsLook},
        // Listed alone, in a build folder git tracks: the user's.
        LaneCase{"AFileInACacheNamedFolderNeedsALook",
                 ItemBuilder().worktree("/r/a").merged().ignored({"node_modules/", "build/local.env"}),
                 WorkLane::needsLook},
        LaneCase{"AFileNamedAsACacheNeedsALook",
                 ItemBuilder().worktree("/r/a").merged().ignored({"node_modules"}), WorkLane::needsLook},
        LaneCase{"GoneFolderLosesNoIgnoredFiles",
                 ItemBuilder().worktree("/r/a").merged().ignored({".env"}).gone(), WorkLane::safeToClear},
        LaneCase{"UnreadIgnoredFilesHideAndCount", ItemBuilder().worktree("/r/a").merged().ignoredUnread(),
                 std::nullopt, 1},
        LaneCase{"LockedRowWaitsForNothingAndNeedsALook",
                 ItemBuilder().worktree("/r/a").merged().ignoredUnread().locked("ci"), WorkLane::needsLook},
        LaneCase{"ASubmoduleWaitsForNothingAndNeedsALook",
                 ItemBuilder().worktree("/r/a").merged().ignoredUnread().submodule(), WorkLane::needsLook},
        LaneCase{"TwoRecordsNamingTheFolderNeedALook", ItemBuilder().worktree("/r/a").merged().namedTwice(),
                 WorkLane::needsLook}));

TEST(BranchesBoard, EmptySnapshotGivesAnEmptyBoard) {
    EXPECT_EQ(BranchesBoard::make(BranchesSnapshot(), QStringLiteral("x"), {}, boardNow), BranchesBoard());
}

TEST(BranchesBoard, StillCheckingCoversTheWholeSnapshotWhateverTheFilters) {
    // Counting after the filters would make the number move with every key typed.
    const BranchesSnapshot s = snapshot({repoR, repository("/s/.git", "s")},
                                        {ItemBuilder().branch("waiting").checking(),
                                         ItemBuilder().worktree("/r/w").merged().ignoredUnread(),
                                         ItemBuilder().repository("/s/.git").branch("x").checking()});
    for (const QString& query : {QString(), QStringLiteral("nothing matches this")})
        for (const std::optional<QString>& project :
             {std::optional<QString>(), std::optional<QString>("/s/.git")})
            EXPECT_EQ(BranchesBoard::make(s, query, project, boardNow).stillChecking, 3)
                << query.toStdString() << " " << project.value_or("all").toStdString();
    // The cards of those rows follow the filters, in snapshot order.
    EXPECT_EQ(BranchesBoard::make(s, {}, {}, boardNow).checking.size(), 3);
    EXPECT_EQ(ids(BranchesBoard::make(s, {}, QStringLiteral("/s/.git"), boardNow).checking),
              QStringList{s.items[2].id});
    EXPECT_EQ(ids(BranchesBoard::make(s, QStringLiteral("/r/w"), {}, boardNow).checking),
              QStringList{s.items[1].id});
    EXPECT_TRUE(
        BranchesBoard::make(s, QStringLiteral("nothing matches this"), {}, boardNow).checking.isEmpty());
}

TEST(BranchesBoard, SearchWordsNeedEveryWordInSomeField) {
    const WorkItem login = ItemBuilder()
                               .repository("/r/.git", "Shop")
                               .worktree("/src/shop-login")
                               .branch("feature/Login")
                               .title("Fix the form");
    const WorkItem other = ItemBuilder().repository("/r/.git", "Shop").branch("docs").title("Write docs");
    const BranchesSnapshot s =
        snapshot({repository("/r/.git", "Shop", "github.com/acme/store", "Store")}, {login, other});
    const auto shown = [&](const QString& query) {
        return ids(BranchesBoard::make(s, query, {}, boardNow).safeToClear);
    };
    const QStringList both = {login.id, other.id};
    struct {
        const char* query;
        QStringList ids;
    } cases[] = {
        {"", both},
        {"   \t ", both},                // only whitespace filters nothing
        {"LOGIN   form", {login.id}},    // lowercased, several spaces, two fields
        {"form login", {login.id}},      // any order
        {"ogi", {login.id}},             // inside a longer word
        {"store docs", {other.id}},      // the project name is a field
        {"shop\u3000write", {other.id}}, // ideographic space splits too
        {"shop\u00a0write", {other.id}}, // so does a no-break space
        {"form\nfeature", {login.id}},   // a line break in the query only splits
        {"formfeature", {}},             // no match across two fields
        {"login zebra", {}},             // every word must be found
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(QString::fromUtf8(c.query)), c.ids) << c.query;
}

TEST(BranchesBoard, SearchLowercasesBeyondASCII) {
    const WorkItem umlaut = ItemBuilder().branch("fix").title("Ärger mit der ÉCOLE");
    const WorkItem plain = ItemBuilder().branch("plain").title("Plain");
    const BranchesSnapshot s = snapshot({repoR}, {umlaut, plain});
    for (const char* query : {"ärger", "ÄRGER", "école", "mit ärger"})
        EXPECT_EQ(ids(BranchesBoard::make(s, QString::fromUtf8(query), {}, boardNow).safeToClear),
                  QStringList{umlaut.id})
            << query;
}

TEST(BranchesBoard, ProjectFilterKeepsItsOwnRowsAndUnreadableRepositories) {
    RepositoryInfo broken = repository("/b/.git", "broken", "github.com/acme/shop", "shop");
    broken.failure = QStringLiteral("git said no");
    RepositoryInfo otherBroken = repository("/c/.git", "cbroken");
    otherBroken.failure = QStringLiteral("also no");
    const BranchesSnapshot s = snapshot({repository("/a/.git", "a", "github.com/acme/shop", "shop"),
                                         repository("/d/.git", "d"), broken, otherBroken},
                                        {ItemBuilder().repository("/a/.git").branch("one"),
                                         ItemBuilder().repository("/d/.git").branch("two"),
                                         ItemBuilder().repository("/gone/.git").branch("orphan")},
                                        {"/home/me/Documents"});

    const BranchesBoard all = BranchesBoard::make(s, {}, {}, boardNow);
    // A row whose repository is not in the snapshot shows without a filter.
    EXPECT_EQ(all.safeToClear.size(), 3);
    EXPECT_EQ(all.needsLook.size(), 3); // the folder and both unreadable repositories

    const BranchesBoard shop = BranchesBoard::make(s, {}, QStringLiteral("github.com/acme/shop"), boardNow);
    EXPECT_EQ(ids(shop.safeToClear), QStringList{"/a/.git|branch|one"});
    ASSERT_EQ(shop.needsLook.size(), 1);
    EXPECT_EQ(shop.needsLook[0].id(), QStringLiteral("repository|/b/.git"));

    // A repository without a project is chosen by its own id.
    const BranchesBoard plain = BranchesBoard::make(s, {}, QStringLiteral("/d/.git"), boardNow);
    EXPECT_EQ(ids(plain.safeToClear), QStringList{"/d/.git|branch|two"});
    EXPECT_TRUE(plain.needsLook.isEmpty());

    // Unreadable repositories are searched by name, folders by path.
    const BranchesBoard searched = BranchesBoard::make(s, QStringLiteral("CBROKEN"), {}, boardNow);
    ASSERT_EQ(searched.needsLook.size(), 1);
    EXPECT_EQ(searched.needsLook[0].id(), QStringLiteral("repository|/c/.git"));
    const BranchesBoard byPath = BranchesBoard::make(s, QStringLiteral("documents"), {}, boardNow);
    ASSERT_EQ(byPath.needsLook.size(), 1);
    EXPECT_EQ(byPath.needsLook[0].id(), QStringLiteral("folder|/home/me/Documents"));
}

TEST(BranchesBoard, ProjectChoicesAreEveryRepositoryByNameWithTheLaterNameWinning) {
    RepositoryInfo failed = repository("/f/.git", "failed");
    failed.failure = QStringLiteral("no");
    const BranchesSnapshot s = snapshot(
        {repository("/a/.git", "a", "key/shop", "shop"), repository("/b/.git", "b", "key/shop", "Shop"),
         repository("/z/.git", "zeta"), repository("/c/.git", "c", "key/beta", "Beta"), failed},
        {});
    const QList<ProjectChoice> expected = {
        {"key/beta", "Beta"}, {"/f/.git", "failed"}, {"key/shop", "Shop"}, {"/z/.git", "zeta"}};
    EXPECT_EQ(BranchesBoard::make(s, {}, {}, boardNow).projects, expected);
    // Neither filter narrows the choices.
    EXPECT_EQ(BranchesBoard::make(s, QStringLiteral("zzz"), QStringLiteral("key/beta"), boardNow).projects,
              expected);
}

TEST(BranchesBoard, RunningIsNewestFirstThenById) {
    const WorkItem b = ItemBuilder().id("b").branch("b").process("x").usedAt(daysAgo(1));
    const WorkItem a = ItemBuilder().id("a").branch("a").process("x").usedAt(daysAgo(1));
    const WorkItem newest = ItemBuilder().id("c").branch("c").process("x").usedAt(daysAgo(0.5));
    const WorkItem never = ItemBuilder().id("0").branch("0").process("x");
    const BranchesBoard board =
        BranchesBoard::make(snapshot({repoR}, {never, b, a, newest}), {}, {}, boardNow);
    EXPECT_EQ(ids(board.running), (QStringList{"c", "a", "b", "0"}));
}

TEST(BranchesBoard, NeedsALookOrdersUnsavedWorkThenPushedThenTheRestThenUnchecked) {
    const WorkItem cannot = ItemBuilder().id("a-cannot").branch("c").mainUnknown();
    const WorkItem pushed = ItemBuilder().id("b-pushed").branch("p").pushed().usedAt(daysAgo(0.1));
    const WorkItem oneFile = ItemBuilder().id("c-one").worktree("/r/1").localWork(1);
    const WorkItem threeFiles = ItemBuilder().id("d-three").worktree("/r/3").localWork(2, 0, 1);
    const WorkItem keeps = ItemBuilder().id("e-keeps").worktree("/r/k").merged().ignored({".env"});
    const WorkItem usedLate = ItemBuilder().id("f-used").worktree("/r/u").localWork(1).usedAt(daysAgo(2));
    const WorkItem usedSoon = ItemBuilder().id("g-used").worktree("/r/v").localWork(1).usedAt(daysAgo(1));
    const BranchesBoard board = BranchesBoard::make(
        snapshot({repoR}, {cannot, pushed, oneFile, threeFiles, keeps, usedLate, usedSoon}), {}, {},
        boardNow);
    QStringList order;
    for (const LookEntry& entry : board.needsLook)
        order.append(entry.workItem()->id);
    EXPECT_EQ(order,
              (QStringList{"d-three", "g-used", "f-used", "c-one", "b-pushed", "e-keeps", "a-cannot"}));
}

TEST(BranchesBoard, NeedsALookHoldsRowsThenCopiesThenFoldersThenUnreadable) {
    RepositoryInfo broken = repository("/0/.git", "broken");
    broken.failure = QStringLiteral("no");
    const BranchesSnapshot s =
        snapshot({broken, repository("/new/.git", "new", "key/p"), repository("/old2/.git", "old2", "key/p"),
                  repository("/old1/.git", "old1", "key/p")},
                 {ItemBuilder().repository("/new/.git").branch("n").localWork(1).usedAt(daysAgo(0)),
                  ItemBuilder().repository("/old2/.git").branch("x").pushed().usedAt(daysAgo(30)),
                  ItemBuilder().repository("/old1/.git").branch("y").pushed().usedAt(daysAgo(30))},
                 {"/locked"});
    QStringList order;
    for (const LookEntry& entry : BranchesBoard::make(s, {}, {}, boardNow).needsLook)
        order.append(entry.id());
    EXPECT_EQ(order, (QStringList{"item|/new/.git|branch|n", "copy|/old1/.git", "copy|/old2/.git",
                                  "folder|/locked", "repository|/0/.git"}));
}

TEST(LeftoverCopies, AreTheOlderClonesOfAProject) {
    const auto use = [](const QString& repo, const QDateTime& time) {
        return WorkItem(ItemBuilder().repository(repo).branch("b").usedAt(time));
    };
    const auto map = [](const BranchesSnapshot& s) { return BranchesBoard::leftoverCopies(s, boardNow); };
    using Map = BranchesBoard::LeftoverCopyMap;

    // One clone has no copies, however old.
    EXPECT_EQ(map(snapshot({repository("/a/.git", "a", "k")}, {use("/a/.git", daysAgo(400))})), Map());

    // Today, 10 days ago and 2 days ago: only the 10-day one.
    EXPECT_EQ(
        map(snapshot({repository("/a/.git", "a", "k"), repository("/b/.git", "b", "k"),
                      repository("/c/.git", "c", "k")},
                     {use("/a/.git", daysAgo(0)), use("/b/.git", daysAgo(10)), use("/c/.git", daysAgo(2))})),
        (Map{{"/b/.git", daysAgo(10)}}));

    // Exactly a week is old enough; the latest use of any row counts.
    EXPECT_EQ(
        map(snapshot({repository("/a/.git", "a", "k"), repository("/b/.git", "b", "k")},
                     {use("/a/.git", daysAgo(0)), use("/b/.git", daysAgo(7)), use("/b/.git", daysAgo(9)),
                      ItemBuilder().repository("/b/.git").branch("unused")})),
        (Map{{"/b/.git", daysAgo(7)}}));

    // Without any known use the smallest id is the newest; the others have no last use.
    EXPECT_EQ(map(snapshot({repository("/c/.git", "c", "k"), repository("/a/.git", "a", "k"),
                            repository("/b/.git", "b", "k")},
                           {})),
              (Map{{"/b/.git", std::nullopt}, {"/c/.git", std::nullopt}}));

    // Equal latest use: the smaller id is newest, the other a copy only when a week old.
    EXPECT_EQ(map(snapshot({repository("/b/.git", "b", "k"), repository("/a/.git", "a", "k")},
                           {use("/a/.git", daysAgo(8)), use("/b/.git", daysAgo(8))})),
              (Map{{"/b/.git", daysAgo(8)}}));
    EXPECT_EQ(map(snapshot({repository("/b/.git", "b", "k"), repository("/a/.git", "a", "k")},
                           {use("/a/.git", daysAgo(3)), use("/b/.git", daysAgo(3))})),
              Map());

    // Without a project identity a repository is never a copy, whatever its name.
    EXPECT_EQ(map(snapshot({repository("/x/shop/.git", "shop", "k"), repository("/y/shop/.git", "shop")},
                           {use("/x/shop/.git", daysAgo(0)), use("/y/shop/.git", daysAgo(50))})),
              Map());
}

TEST(LeftoverCopies, GatherOnlyTheirNeedsALookRowsThatPassTheFilter) {
    const RepositoryInfo fresh = repository("/new/.git", "shop-new", "key/shop", "shop");
    const RepositoryInfo old = repository("/old/.git", "shop-old", "key/shop", "shop");
    const WorkItem freshRow =
        ItemBuilder().repository("/new/.git").branch("main").pushed().usedAt(daysAgo(0));
    const WorkItem unsaved =
        ItemBuilder().repository("/old/.git").worktree("/old/a").localWork(1).size(300).usedAt(daysAgo(20));
    const WorkItem pushed =
        ItemBuilder().repository("/old/.git").branch("feature").pushed().usedAt(daysAgo(12));
    const WorkItem safe = ItemBuilder().repository("/old/.git").branch("done").merged().usedAt(daysAgo(8));
    const WorkItem running = ItemBuilder().repository("/old/.git").branch("live").process("x");

    const BranchesBoard board = BranchesBoard::make(
        snapshot({fresh, old}, {freshRow, unsaved, pushed, safe, running}), {}, {}, boardNow);
    ASSERT_EQ(board.needsLook.size(), 2);
    const LeftoverCopy* copy = board.needsLook[1].leftoverCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->repository, old);
    EXPECT_EQ(copy->projectName, QStringLiteral("shop"));
    EXPECT_EQ(ids(copy->items), (QStringList{unsaved.id, pushed.id}));
    // Over every row of the repository, the safe one included.
    EXPECT_EQ(copy->lastUsedAt, daysAgo(8));
    EXPECT_EQ(copy->bytes(), 300);
    EXPECT_EQ(copy->unsavedCount(), 1);
    EXPECT_EQ(board.needsLook[1].bytes(), 300);
    // Its running and safe rows stay in their lanes.
    EXPECT_EQ(ids(board.running), QStringList{running.id});
    EXPECT_EQ(ids(board.safeToClear), QStringList{safe.id});

    // A copy whose rows are all filtered out, or all running or safe, gives no entry.
    EXPECT_EQ(BranchesBoard::make(snapshot({fresh, old}, {freshRow, unsaved, pushed}), QStringLiteral("main"),
                                  {}, boardNow)
                  .needsLook.size(),
              1);
    const BranchesBoard noLook =
        BranchesBoard::make(snapshot({fresh, old}, {freshRow, safe, running}), {}, {}, boardNow);
    EXPECT_EQ(noLook.needsLook.size(), 1);
    EXPECT_EQ(noLook.needsLook[0].kind(), LookEntry::Kind::item);
}

namespace {

// A board of every lane, and rows of it changed in place.
struct RowsChangedCase {
    const char* name; // the fault the row catches
    QList<std::pair<qsizetype, WorkItem>> changes;
    QString query;
    std::optional<QString> projectID;
};

void PrintTo(const RowsChangedCase& c, std::ostream* os) {
    *os << c.name;
}

QList<WorkItem> laneRows() {
    return {ItemBuilder().branch("a").merged(),
            ItemBuilder().worktree("/r/b").merged(),
            ItemBuilder().worktree("/r/c").localWork(2).usedAt(daysAgo(2)),
            ItemBuilder().worktree("/r/d").merged().process("node").usedAt(daysAgo(1)),
            ItemBuilder().branch("e").pushed(),
            ItemBuilder().worktree("/r/f").checking(),
            ItemBuilder().worktree("/r/g").merged().sessionActive().usedAt(daysAgo(0.1)),
            ItemBuilder().branch("h").merged(),
            ItemBuilder().worktree("/r/i").localWork(1).usedAt(daysAgo(3))};
}

class RowsChanged : public ::testing::TestWithParam<RowsChangedCase> {};

} // namespace

TEST_P(RowsChanged, PlacesOnlyThoseRowsAndMakesTheBoardMadeAnew) {
    const RowsChangedCase& c = GetParam();
    const BranchesSnapshot before = snapshot({repoR}, laneRows(), {QStringLiteral("/elsewhere")});
    BranchesSnapshot after = before;
    QList<qsizetype> changed;
    for (const auto& [index, item] : c.changes) {
        after.items.replace(index, item);
        changed.append(index);
    }
    std::sort(changed.begin(), changed.end());
    const BranchesBoard board = BranchesBoard::make(before, c.query, c.projectID, boardNow);

    const quint64 placed = BranchesBoard::rowsPlaced();
    const std::optional<BranchesBoard> updated =
        BranchesBoard::withRowsChanged(board, before.items, after, changed, c.query, c.projectID);
    ASSERT_TRUE(updated);
    EXPECT_EQ(BranchesBoard::rowsPlaced() - placed, quint64(changed.size()));
    EXPECT_EQ(*updated, BranchesBoard::make(after, c.query, c.projectID, boardNow));
    EXPECT_EQ(updated->defaultPicks(boardNow), ClearPicks(updated->safeToClear, boardNow));
}

INSTANTIATE_TEST_SUITE_P(
    BranchesBoard, RowsChanged,
    ::testing::Values(
        RowsChangedCase{"ACheckEndsInTheSafeLane", {{5, ItemBuilder().worktree("/r/f").merged()}}},
        RowsChangedCase{"ACheckEndsInNeedsALookByItsWork",
                        {{5, ItemBuilder().worktree("/r/f").localWork(1).usedAt(daysAgo(2.5))}}},
        RowsChangedCase{"AProcessStartsInASafeFolder",
                        {{1, ItemBuilder().worktree("/r/b").merged().process("vite").usedAt(daysAgo(0.5))}}},
        RowsChangedCase{"ARunningRowsProcessEnds", {{3, ItemBuilder().worktree("/r/d").merged()}}},
        RowsChangedCase{
            "ARunningRowStaysWithAnotherProcess",
            {{3, ItemBuilder().worktree("/r/d").merged().process("node", {3000}, 99).usedAt(daysAgo(1))}}},
        RowsChangedCase{"MoreWorkMovesARowUpNeedsALook",
                        {{8, ItemBuilder().worktree("/r/i").localWork(9).usedAt(daysAgo(3))}}},
        RowsChangedCase{"TwoRowsTradeLanes",
                        {{1, ItemBuilder().worktree("/r/b").merged().process("vite").usedAt(daysAgo(0.5))},
                         {3, ItemBuilder().worktree("/r/d").merged()}}},
        RowsChangedCase{"ARowChecksAgain", {{2, ItemBuilder().worktree("/r/c").checking()}}},
        RowsChangedCase{"AFolderMeasuredTakesItsPlaceBySize",
                        {{1, ItemBuilder().worktree("/r/b").merged().size(500, 20)},
                         {5, ItemBuilder().worktree("/r/f").merged().size(900)}}},
        RowsChangedCase{"ABranchMergedAndAFolderGoneJoinTheFolderlessGroups",
                        {{4, ItemBuilder().branch("e").merged().size(7, 3)},
                         {1, ItemBuilder().worktree("/r/b").merged().gone()}}},
        RowsChangedCase{"ARecentFolderAndAQuietOneTradeTicks",
                        {{1, ItemBuilder().worktree("/r/b").merged().size(40).usedAt(daysAgo(1))},
                         {6, ItemBuilder().worktree("/r/g").merged().size(60).usedAt(daysAgo(5))}}},
        RowsChangedCase{"ASearchKeepsOutWhatItDoesNotFind",
                        {{1, ItemBuilder().worktree("/r/b").merged().process("vite")},
                         {6, ItemBuilder().worktree("/r/g").merged()}},
                        QStringLiteral("/r/b")},
        RowsChangedCase{"AProjectKeepsOutOtherRepositories",
                        {{4, ItemBuilder().branch("e").localWork(3)}},
                        QString(),
                        QStringLiteral("/elsewhere/.git")}));

namespace {

// One row of 20,000 changed: what it may cost.
struct OneOfManyCase {
    const char* name;
    qsizetype at;
    WorkItem row;
    quint64 summedAtMost; // rows the amounts and the largest entry are taken from
};

void PrintTo(const OneOfManyCase& c, std::ostream* os) {
    *os << c.name;
}

// Merged branches; every tenth row a merged folder (each hundredth used a day ago), every tenth
// from the fifth a folder still being checked, every twentieth from the ninth work to look at.
WorkItem manyRow(int i) {
    const QString name = QStringLiteral("w%1").arg(i, 5, 10, QLatin1Char('0'));
    if (i % 10 == 0) {
        ItemBuilder row = ItemBuilder().worktree(QStringLiteral("/r/") + name).merged().size(1000 + i, i % 7);
        if (i % 100 == 0)
            row.usedAt(daysAgo(1 + i / 20000.0));
        return row;
    }
    if (i % 10 == 5)
        return ItemBuilder().worktree(QStringLiteral("/r/") + name).checking();
    if (i % 20 == 9)
        return ItemBuilder().worktree(QStringLiteral("/r/") + name).localWork(1).size(i);
    return ItemBuilder().branch(name).merged();
}

class OneOfMany : public ::testing::TestWithParam<OneOfManyCase> {};

} // namespace

TEST_P(OneOfMany, CostsTheRowsChunksAndNotTheLanes) {
    const OneOfManyCase& c = GetParam();
    // Made once for every case.
    static const BranchesSnapshot before = [] {
        QList<WorkItem> rows;
        for (int i = 0; i < 20000; ++i)
            rows.append(manyRow(i));
        return snapshot({repoR}, rows);
    }();
    static const BranchesBoard board = BranchesBoard::make(before, {}, {}, boardNow);
    ASSERT_EQ(board.recentFolders.size(), 200);
    BranchesSnapshot after = before;
    after.items.replace(c.at, c.row);

    const quint64 placed = BranchesBoard::rowsPlaced();
    const quint64 relaid = WorkRows::rowsRelaid();
    const quint64 summed = BranchesBoard::rowsSummed();
    const std::optional<BranchesBoard> updated =
        BranchesBoard::withRowsChanged(board, before.items, after, {c.at}, {}, {});
    ASSERT_TRUE(updated);
    EXPECT_EQ(BranchesBoard::rowsPlaced() - placed, 1u);
    // A lane the row leaves and one it comes to, and the safe folders: two chunks of each at most.
    EXPECT_LE(WorkRows::rowsRelaid() - relaid, quint64(6 * WorkRows::chunkRows));
    EXPECT_LE(BranchesBoard::rowsSummed() - summed, c.summedAtMost);
    EXPECT_EQ(*updated, BranchesBoard::make(after, {}, {}, boardNow));
    // The picks read the folders recent then, and hold as they stop being recent.
    for (const QDateTime& now :
         {boardNow, boardNow.addSecs(3600), boardNow.addDays(2), boardNow.addDays(30)}) {
        const quint64 picked = BranchesBoard::rowsPicked();
        EXPECT_EQ(updated->defaultPicks(now), ClearPicks(updated->safeToClear, now))
            << now.toString().toStdString();
        EXPECT_LE(BranchesBoard::rowsPicked() - picked, 201u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    BranchesBoard, OneOfMany,
    ::testing::Values(
        OneOfManyCase{"AProcessStartsInASafeFolder", 7000,
                      ItemBuilder().worktree("/r/w07000").merged().size(8000).process("node"), 2},
        OneOfManyCase{"ACheckEndsInTheSafeLane", 7005, ItemBuilder().worktree("/r/w07005").merged().size(5),
                      2},
        OneOfManyCase{"AFolderIsMeasuredAgainAndMovesFarUp", 1230,
                      ItemBuilder().worktree("/r/w01230").merged().size(30000), 2},
        OneOfManyCase{"ARecentFolderIsUsedAgain", 1300,
                      ItemBuilder().worktree("/r/w01300").merged().size(2300).usedAt(daysAgo(0.5)), 2},
        OneOfManyCase{"AQuietFolderIsUsed", 1310,
                      ItemBuilder().worktree("/r/w01310").merged().size(2310).usedAt(daysAgo(2.9)), 2},
        OneOfManyCase{"ALookRowGrows", 29, ItemBuilder().worktree("/r/w00029").localWork(1).size(50000), 2},
        // The largest entry leaves: found again among the rest.
        OneOfManyCase{"TheLargestLookRowIsCleared", 19989,
                      ItemBuilder().worktree("/r/w19989").merged().size(19989), 1002}),
    [](const ::testing::TestParamInfo<OneOfManyCase>& info) { return std::string(info.param.name); });

TEST(BranchesBoard, RowsChangedOfAProjectWithClonesMakeTheBoardAnew) {
    // A clone's leftover copy follows the use of every row of its project, and the clock.
    const RepositoryInfo one =
        repository(QStringLiteral("/one/.git"), QStringLiteral("one"), QStringLiteral("p"));
    const RepositoryInfo two =
        repository(QStringLiteral("/two/.git"), QStringLiteral("two"), QStringLiteral("p"));
    const BranchesSnapshot before =
        snapshot({one, two}, {ItemBuilder().repository("/one/.git").branch("x").localWork(1),
                              ItemBuilder().repository("/two/.git").branch("y").localWork(1)});
    BranchesSnapshot after = before;
    after.items.edit(0).facts.changedFiles = 4;
    EXPECT_FALSE(BranchesBoard::withRowsChanged(BranchesBoard::make(before, {}, {}, boardNow), before.items,
                                                after, {0}, {}, {}));
}
