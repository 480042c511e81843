#include "core/livework/LiveWorkPlace.h"
#include "core/livework/LiveWorkSummary.h"
#include "core/livework/LiveWorkText.h"

#include <gtest/gtest.h>

using namespace tallix;

namespace {

constexpr quint64 MiB = quint64(1) << 20;
constexpr quint64 GiB = quint64(1) << 30;

WorkProcess process(qint32 id, quint64 memory, QList<int> ports = {}) {
    WorkProcess p;
    p.id = id;
    p.folder = QStringLiteral("/w");
    p.memoryBytes = memory;
    p.ports = std::move(ports);
    return p;
}

LiveSessionWork session(const char* id, std::optional<QString> folder, QList<WorkProcess> processes = {},
                        AIToolID tool = AIToolID::claude()) {
    LiveSessionWork s;
    s.id = QString::fromUtf8(id);
    s.toolID = std::move(tool);
    s.folder = std::move(folder);
    s.processes = std::move(processes);
    return s;
}

const QString x = QStringLiteral("/w/x");
const QString y = QStringLiteral("/w/y");

class LiveWorkTexts : public ::testing::Test {
  protected:
    // Amounts follow the default locale; the sentences are pinned in English.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

} // namespace

TEST(LiveWorkSummary, MemoryCountsEachProcessOnce) {
    LiveWorkSummary summary;
    const WorkProcess shared = process(7, 100 * MiB);
    // Two sessions of one folder list the same process, which an application lists too.
    summary.sessions = {session("a", x, {shared, process(8, 10 * MiB)}), session("b", x, {shared})};
    summary.appProcesses[AIToolID::claude()] = {shared, process(9, 1 * MiB)};
    summary.appProcesses[AIToolID::cursor()] = {process(10, 2 * MiB)};
    EXPECT_EQ(summary.memoryBytes(), 113 * MiB);
    EXPECT_EQ(summary.memoryBytes(AIToolID::claude()), 111 * MiB);
    EXPECT_EQ(summary.memoryBytes(AIToolID::cursor()), 2 * MiB);
    EXPECT_EQ(summary.memoryBytes(AIToolID::grok()), 0u);
    EXPECT_EQ(LiveWorkSummary().memoryBytes(), 0u);
}

TEST(LiveWorkSummary, SessionsOfAToolAndPlaces) {
    LiveWorkSummary summary;
    summary.sessions = {session("a", x), session("b", std::nullopt, {}, AIToolID::cursor()), session("c", x)};
    EXPECT_EQ(summary.placeCount(), 2);
    const QList<LiveSessionWork> claude = summary.sessionsFor(AIToolID::claude());
    ASSERT_EQ(claude.size(), 2);
    EXPECT_EQ(claude[0].id, QStringLiteral("a"));
    EXPECT_EQ(claude[1].id, QStringLiteral("c"));
    EXPECT_TRUE(summary.sessionsFor(AIToolID::grok()).isEmpty());
    // Two sessions without a folder are two places.
    summary.sessions.append(session("d", std::nullopt));
    EXPECT_EQ(summary.placeCount(), 3);
}

TEST(LiveWorkPlace, GroupsByFolderInOrderOfFirstAppearance) {
    EXPECT_TRUE(LiveWorkPlace::places({}).isEmpty());
    const LiveSessionWork a = session("A", x, {process(1, 5), process(2, 6)});
    const LiveSessionWork b = session("B", y);
    const LiveSessionWork c = session("C", x, {process(2, 6), process(3, 7)});
    const LiveSessionWork d = session("D", std::nullopt);
    const QList<LiveWorkPlace> places = LiveWorkPlace::places({a, b, c, d});
    ASSERT_EQ(places.size(), 3);
    EXPECT_EQ(places[0], (LiveWorkPlace{x, {a, c}}));
    EXPECT_EQ(places[1], (LiveWorkPlace{y, {b}}));
    EXPECT_EQ(places[2], (LiveWorkPlace{QStringLiteral("D"), {d}}));
    EXPECT_EQ(places[0].processes(), (QList<WorkProcess>{process(1, 5), process(2, 6), process(3, 7)}));
}

TEST_F(LiveWorkTexts, Headline) {
    LiveWorkSummary summary;
    EXPECT_EQ(LiveWorkText::headline(summary), QStringLiteral("No AI session is active"));
    summary.sessions = {session("a", x)};
    EXPECT_EQ(LiveWorkText::headline(summary), QStringLiteral("1 AI session"));
    summary.sessions.append(session("b", x));
    EXPECT_EQ(LiveWorkText::headline(summary), QStringLiteral("2 AI sessions"));
    summary.sessions.append(session("c", y));
    EXPECT_EQ(LiveWorkText::headline(summary), QStringLiteral("3 AI sessions in 2 places"));
}

TEST_F(LiveWorkTexts, TileHelpAndMemorySentence) {
    EXPECT_EQ(LiveWorkText::tileHelp(LiveWorkSummary(), 16 * GiB),
              QStringLiteral("AI tools are using 0 MB, 0% of this computer's 16 GB."));
    LiveWorkSummary summary;
    summary.sessions = {session("a", x, {process(1, 2 * GiB)})};
    EXPECT_EQ(LiveWorkText::tileHelp(summary, 16 * GiB),
              QStringLiteral(
                  "AI tools are using 2 GB, 13% of this computer's 16 GB. 1 branch or worktree has an AI "
                  "session."));
    summary.sessions.append(session("b", y, {process(2, 512 * MiB)}));
    EXPECT_EQ(
        LiveWorkText::tileHelp(summary, 16 * GiB),
        QStringLiteral("AI tools are using 2.5 GB, 16% of this computer's 16 GB. 2 branches and worktrees "
                       "have an AI session."));
    // No division by zero, and never above the whole.
    EXPECT_EQ(LiveWorkText::memorySentence(300 * MiB, 0),
              QStringLiteral("300 MB, 0% of this computer's 0 MB"));
    EXPECT_EQ(LiveWorkText::memorySentence(20 * GiB, 16 * GiB),
              QStringLiteral("20 GB, 100% of this computer's 16 GB"));
}

TEST_F(LiveWorkTexts, PercentAndSeverity) {
    const std::pair<double, const char*> percents[] = {
        {0, "0%"},     {-0.5, "0%"},   {0.125, "13%"},
        {0.005, "1%"}, {0.0049, "0%"}, {0.5, "50%"},
        {1, "100%"},   {1.7, "100%"},  {std::numeric_limits<double>::quiet_NaN(), "0%"}};
    for (const auto& [fraction, text] : percents)
        EXPECT_EQ(LiveWorkText::percent(fraction), QString::fromUtf8(text)) << fraction;
    const std::pair<double, QuotaSeverity> severities[] = {
        {0.95, QuotaSeverity::critical}, {0.85, QuotaSeverity::low},      {0.7, QuotaSeverity::caution},
        {0.5, QuotaSeverity::healthy},   {0.39, QuotaSeverity::abundant}, {0, QuotaSeverity::abundant},
        {-1, QuotaSeverity::abundant},   {3, QuotaSeverity::critical},    {0.9, QuotaSeverity::critical}};
    for (const auto& [fraction, severity] : severities)
        EXPECT_EQ(LiveWorkText::severity(fraction), severity) << fraction;
}

TEST_F(LiveWorkTexts, BranchLine) {
    LiveSessionWork s = session("a", x);
    EXPECT_EQ(LiveWorkText::branchLine(s), std::nullopt);
    s.detachedAt = QStringLiteral("3f2a9c1");
    EXPECT_EQ(LiveWorkText::branchLine(s), QStringLiteral("No branch, at 3f2a9c1"));
    s.branch = QStringLiteral("main");
    EXPECT_EQ(LiveWorkText::branchLine(s), QStringLiteral("main"));
}

namespace {

struct PlaceLineCase {
    const char* name;
    std::optional<QString> repository;
    WorkPlacement placement;
    std::optional<QString> branch;
    const char* line;
};

void PrintTo(const PlaceLineCase& c, std::ostream* os) {
    *os << c.name;
}

class PlaceLines : public ::testing::TestWithParam<PlaceLineCase> {};

} // namespace

TEST_P(PlaceLines, NameTheRepositoryAndThePlace) {
    LiveSessionWork s = session("a", x);
    s.repositoryName = GetParam().repository;
    s.placement = GetParam().placement;
    s.branch = GetParam().branch;
    EXPECT_EQ(LiveWorkText::placeLine(s), QString::fromUtf8(GetParam().line));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlaceLines,
    ::testing::Values(
        PlaceLineCase{"MainCopy", QStringLiteral("shop"), WorkPlacement::mainCopy(), QStringLiteral("main"),
                      "shop · main copy"},
        PlaceLineCase{"WorktreeNamedAfterItsBranch", QStringLiteral("shop"), WorkPlacement::worktree("login"),
                      QStringLiteral("agent/login"), "shop · worktree"},
        PlaceLineCase{"WorktreeOnAnotherBranch", QStringLiteral("shop"), WorkPlacement::worktree("login"),
                      QStringLiteral("main"), "shop · worktree login"},
        PlaceLineCase{"WorktreeWithoutBranch", QStringLiteral("shop"), WorkPlacement::worktree("fix-login"),
                      std::nullopt, "shop · worktree fix-login"},
        PlaceLineCase{"FolderNamedLikeItsProject", QStringLiteral("notes"), WorkPlacement::folder("notes"),
                      std::nullopt, "notes"},
        PlaceLineCase{"FolderOfAProject", QStringLiteral("shop"), WorkPlacement::folder("api"), std::nullopt,
                      "shop · api"},
        PlaceLineCase{"FolderWithoutProject", std::nullopt, WorkPlacement::folder("api"), std::nullopt,
                      "api"},
        PlaceLineCase{"NoFolder", std::nullopt, WorkPlacement::unknown(), QStringLiteral("main"), ""}));

TEST_F(LiveWorkTexts, DetailLine) {
    LiveSessionWork first = session("a", x, {process(1, 1, {8080, 3000}), process(2, 1)});
    first.repositoryName = QStringLiteral("shop");
    first.placement = WorkPlacement::worktree(QStringLiteral("fix-login"));
    LiveSessionWork second = session("b", x, {process(2, 1), process(3, 1, {5173, 9000, 3000})});
    EXPECT_EQ(LiveWorkText::detailLine(LiveWorkPlace{x, {first, second}}),
              QStringLiteral("shop · worktree fix-login · 3 processes · ports 3000, 5173, 8080"));
    EXPECT_EQ(LiveWorkText::detailLine(LiveWorkPlace{x, {session("c", x, {process(4, 1, {4000, 4000})})}}),
              QStringLiteral("1 process · port 4000"));
    EXPECT_EQ(LiveWorkText::detailLine(LiveWorkPlace{QStringLiteral("d"), {session("d", std::nullopt)}}),
              QString());
}
