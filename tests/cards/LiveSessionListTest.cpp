#include "ui/cards/LiveSessionList.h"
#include "ui/cards/LivePlaceRow.h"

#include "CardFixtures.h"

#include <QScrollArea>

#include <gtest/gtest.h>

using namespace tallix;
using test::liveSession;
using test::workProcess;

namespace {

QList<LiveSessionWork> sessionsInPlaces(int places) {
    QList<LiveSessionWork> sessions;
    for (int i = 0; i < places; ++i)
        sessions.append(
            liveSession(QString::number(i), AIToolID::claude(), QStringLiteral("/w/") + QString::number(i)));
    return sessions;
}

LiveWorkPlace placeOf(QList<LiveSessionWork> sessions) {
    return LiveWorkPlace::places(sessions).first();
}

} // namespace

TEST(LiveSessionList, GroupsByPlaceAndScrollsBeyondTheVisibleRows) {
    // Two sessions in one folder and a folderless one: two places, in first-seen order.
    const QList<LiveSessionWork> mixed{liveSession("a", AIToolID::claude(), QStringLiteral("/w/shop")),
                                       liveSession("b", AIToolID::chatGPT(), std::nullopt),
                                       liveSession("c", AIToolID::grok(), QStringLiteral("/w/shop"))};
    LiveSessionList grouped(mixed, 6, true, nullptr);
    ASSERT_EQ(grouped.rows().size(), 2);
    EXPECT_EQ(grouped.places()[0].id, "/w/shop");
    EXPECT_EQ(grouped.places()[0].sessions.size(), 2);
    EXPECT_EQ(grouped.places()[1].id, "b");
    EXPECT_EQ(grouped.scrollArea(), nullptr);

    LiveSessionList six(sessionsInPlaces(6), 6, true, nullptr);
    EXPECT_EQ(six.scrollArea(), nullptr) << "six places fit six rows";

    LiveSessionList seven(sessionsInPlaces(7), 6, true, nullptr);
    ASSERT_NE(seven.scrollArea(), nullptr);
    EXPECT_EQ(seven.scrollArea()->height(), 332);
    EXPECT_EQ(seven.rows().size(), 7);

    LiveSessionList five(sessionsInPlaces(5), 4, false, nullptr);
    ASSERT_NE(five.scrollArea(), nullptr);
    EXPECT_EQ(five.scrollArea()->height(), 228);
}

TEST(LivePlaceRow, LinesOfAPlace) {
    const QList<WorkProcess> processes{workProcess(1, 600 * (1 << 20), {5173, 3000}),
                                       workProcess(2, 1 << 20)};
    const LivePlaceRow::Lines onBranch =
        LivePlaceRow::lines(placeOf({liveSession("a", AIToolID::claude(), QStringLiteral("/w/shop"),
                                                 QStringLiteral("fix-login"), processes),
                                     liveSession("b", AIToolID::grok(), QStringLiteral("/w/shop"),
                                                 std::nullopt, {}, CodexAgentPhase::idle),
                                     liveSession("c", AIToolID::claude(), QStringLiteral("/w/shop"))}),
                            true);
    EXPECT_EQ(onBranch.symbol, "arrow.triangle.branch");
    EXPECT_EQ(onBranch.header, "fix-login");
    EXPECT_EQ(onBranch.memory, "601 MB");
    EXPECT_EQ(onBranch.detail,
              QStringLiteral("shop \u00B7 main copy \u00B7 2 processes \u00B7 ports 3000, 5173"));
    // With a branch in the header, the session line carries the title.
    EXPECT_EQ(onBranch.sessionText, QStringLiteral("Claude \u00B7 Thinking \u00B7 Task a"));
    EXPECT_EQ(onBranch.moreSessions, 2);
    EXPECT_TRUE(onBranch.phaseColour.has_value());

    LiveSessionWork loose =
        liveSession("d", AIToolID::chatGPT(), std::nullopt, std::nullopt, {}, CodexAgentPhase::idle);
    loose.repositoryName.reset();
    loose.placement = WorkPlacement::unknown();
    const LivePlaceRow::Lines folder = LivePlaceRow::lines(placeOf({loose}), false);
    EXPECT_EQ(folder.symbol, "folder");
    EXPECT_EQ(folder.header, "Task d");
    EXPECT_EQ(folder.memory, std::nullopt) << "no memory in use shows no amount";
    EXPECT_EQ(folder.detail, "");
    EXPECT_EQ(folder.sessionText, "Idle") << "no tool name, no title without a branch";
    EXPECT_EQ(folder.moreSessions, 0);
    EXPECT_EQ(folder.phaseColour, std::nullopt);

    LiveSessionWork detached = liveSession("e", AIToolID::cursor(), QStringLiteral("/w/x"));
    detached.detachedAt = QStringLiteral("1a2b3c4");
    const LivePlaceRow::Lines head = LivePlaceRow::lines(placeOf({detached}), false);
    EXPECT_EQ(head.symbol, "arrow.triangle.branch");
    EXPECT_EQ(head.header, "No branch, at 1a2b3c4");
    EXPECT_EQ(head.sessionText, QStringLiteral("Thinking \u00B7 Task e"));
}

TEST(LivePlaceRow, MemoryUnitsAtTheGigabyte) {
    auto memoryOf = [](quint64 bytes) {
        return LivePlaceRow::lines(placeOf({liveSession("a", AIToolID::claude(), QStringLiteral("/w"), {},
                                                        {workProcess(1, bytes)})}),
                                   false)
            .memory;
    };
    EXPECT_EQ(memoryOf(1'073'741'823), "1,024 MB");
    EXPECT_EQ(memoryOf(1'073'741'824), "1 GB");
}

TEST(LivePlaceRow, DrawsOutsideNamesCutToFit) {
    const QString longBranch =
        QStringLiteral("<b>feature</b>/") + QString(80, QLatin1Char('x')) + QStringLiteral("-end");
    LivePlaceRow row(placeOf({liveSession("a", AIToolID::claude(), QStringLiteral("/w"), longBranch)}), true,
                     nullptr);
    row.resize(200, row.sizeHint().height());
    const QString header = row.shownTexts().first();
    EXPECT_TRUE(header.startsWith("<b>feat")) << "markup stays literal text";
    EXPECT_TRUE(header.endsWith("-end")) << "cut in the middle";
    EXPECT_TRUE(header.contains(QChar(0x2026)));
    EXPECT_TRUE(row.accessibleName().contains("Thinking"));

    LivePlaceRow many(placeOf({liveSession("a", AIToolID::claude(), QStringLiteral("/w")),
                               liveSession("b", AIToolID::claude(), QStringLiteral("/w")),
                               liveSession("c", AIToolID::claude(), QStringLiteral("/w"))}),
                      true, nullptr);
    EXPECT_TRUE(many.accessibleName().endsWith("and 2 more sessions")) << many.accessibleName().toStdString();
    LivePlaceRow two(placeOf({liveSession("a", AIToolID::claude(), QStringLiteral("/w")),
                              liveSession("b", AIToolID::claude(), QStringLiteral("/w"))}),
                     true, nullptr);
    EXPECT_TRUE(two.accessibleName().endsWith("and 1 more session")) << two.accessibleName().toStdString();
}
