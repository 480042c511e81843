// The usage overview on the offscreen platform: its empty line per state, the cards in the
// user's order with their captions, the tints and percentages of the limit lines, the one
// height of all cards, and the Refresh button over the real usage store.
#include "core/async/VirtualClock.h"
#include "core/domain/AIToolDescriptor.h"
#include "core/settings/HUDSettings.h"
#include "core/usage/UsageStore.h"
#include "ui/drawing/SystemColors.h"
#include "ui/hudview/ProgressSpinner.h"
#include "ui/main/MainQuotaTool.h"
#include "ui/main/MainUsageOverview.h"
#include "ui/main/QuotaWindowLine.h"

#include "support/AwaitTask.h"
#include "support/QtTextPrinters.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tallix {
namespace {

using namespace std::chrono_literals;

QuotaSnapshot reading(const QString& tool, const QString& id, double remaining,
                      std::optional<double> secondary = std::nullopt) {
    QuotaSnapshot s;
    s.id = id;
    s.toolID = AIToolID(tool);
    s.displayName = id + QStringLiteral(" limit");
    s.remainingPercent = remaining;
    s.usedPercent = 100 - remaining;
    s.windowDurationMinutes = 300;
    if (secondary) {
        QuotaWindowSnapshot w;
        w.remainingPercent = *secondary;
        w.usedPercent = 100 - *secondary;
        w.windowDurationMinutes = 7 * 1440;
        s.secondaryWindow = w;
    }
    return s;
}

// Answers every refresh with the same readings after a second of virtual time.
class SlowProvider : public CodexUsageProviding {
  public:
    explicit SlowProvider(std::shared_ptr<VirtualClock> clock) : clock(std::move(clock)) {}
    ~SlowProvider() override { channel->close(); }
    QCoro::Task<AccountUsageResult> refresh() override {
        ++refreshes;
        const auto c = clock;
        co_await c->sleep(1s);
        co_return AccountUsageResult::authenticated({reading("claude", "five_hour", 50)});
    }
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() override { return channel; }
    QCoro::Task<void> stop() override { co_return; }

    std::shared_ptr<VirtualClock> clock;
    int refreshes = 0;
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> channel =
        AsyncChannel<QList<QuotaSnapshot>>::create();
};

class UsageOverviewTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::shared_ptr<QSettings> defaults =
        std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    HUDSettings settings{defaults};
    std::shared_ptr<VirtualClock> clock =
        std::make_shared<VirtualClock>(QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC));
    std::shared_ptr<SlowProvider> provider = std::make_shared<SlowProvider>(clock);
    UsageStore store{provider, clock, 24h};
    int settingsOpened = 0;
    MainUsageOverview overview{&store, &settings, [this] { ++settingsOpened; }};

    void SetUp() override {
        overview.resize(700, 400);
        overview.show();
    }
    void TearDown() override { clock->advance(1h); }

    QStringList captions(const MainQuotaTool* card) const {
        QStringList names;
        for (const QLabel* label : card->findChildren<QLabel*>(QStringLiteral("readingName")))
            names << label->text();
        return names;
    }
};

TEST(UsageEmptyText, SaysWhyNothingShows) {
    const QList<QuotaSnapshot> one{reading("claude", "a", 50)};
    const QString hidden = "All usage readings are hidden. Choose what appears in Manage Tools.";
    const QString none = "No usage readings yet. Connect a tool in Settings.";
    const struct {
        UsageState state;
        QString text;
    } cases[] = {
        {UsageState::unavailable("Codex isn\u2019t <b>installed</b>"), "Codex isn\u2019t <b>installed</b>"},
        {UsageState::connecting(), "Connecting to your AI tools\u2026"},
        {UsageState::signedOut(), "Sign in to Codex, Claude Code, Cursor, or Grok Build"},
        {UsageState::current(one), hidden},
        {UsageState::stale(one, QDateTime::currentDateTimeUtc()), hidden},
        {UsageState::current({}), none},
        {UsageState::stale({}, QDateTime::currentDateTimeUtc()), none},
        {UsageState::empty(), none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainUsageOverview::emptyText(c.state), c.text) << c.text.toStdString();
}

TEST_F(UsageOverviewTest, AnEmptyStateShowsItsLineWithRefreshAndASpinnerOnlyWhileConnecting) {
    overview.display(UsageState::connecting());
    EXPECT_TRUE(overview.emptyRow()->isVisible());
    EXPECT_TRUE(overview.spinner()->isVisible());
    EXPECT_EQ(overview.emptyLabel()->text(), "Connecting to your AI tools\u2026");
    EXPECT_TRUE(overview.refreshButton()->isVisible());

    // Every reading hidden: the readings exist, but none shows.
    settings.setHiddenToolIDs({AIToolID(QStringLiteral("claude"))});
    overview.display(UsageState::current({reading("claude", "a", 50)}));
    EXPECT_TRUE(overview.emptyRow()->isVisible());
    EXPECT_FALSE(overview.spinner()->isVisible());
    EXPECT_EQ(overview.emptyLabel()->text(),
              "All usage readings are hidden. Choose what appears in Manage Tools.");
    EXPECT_TRUE(overview.cards().isEmpty());
    EXPECT_EQ(overview.emptyLabel()->textFormat(), Qt::PlainText);

    // Unhiding shows the card at once.
    settings.setHiddenToolIDs({});
    EXPECT_FALSE(overview.emptyRow()->isVisible());
    EXPECT_EQ(overview.cards().size(), 1);

    overview.manageButton()->click();
    EXPECT_EQ(settingsOpened, 1);
}

TEST_F(UsageOverviewTest, CardsFollowTheUsersOrderWithOneOrSeveralReadings) {
    settings.setToolOrder({AIToolID(QStringLiteral("codex")), AIToolID(QStringLiteral("claude"))});
    overview.display(UsageState::stale({reading("claude", "five_hour", 80, 30),
                                        reading("claude", "weekly", 40), reading("codex", "primary", 75)},
                                       QDateTime::currentDateTimeUtc()));
    EXPECT_TRUE(overview.staleLabel()->isVisible());
    ASSERT_EQ(overview.cards().size(), 2);
    const MainQuotaTool* codex = overview.cards()[0];
    const MainQuotaTool* claude = overview.cards()[1];
    EXPECT_EQ(codex->snapshots().first().toolID.rawValue, "codex");

    // One reading: its name under the tool's; several: a caption above each row.
    EXPECT_EQ(captions(codex), QStringList{"primary limit"});
    EXPECT_EQ(captions(claude), (QStringList{"five_hour limit", "weekly limit"}));
    for (const QLabel* label : claude->findChildren<QLabel*>(QStringLiteral("readingName")))
        EXPECT_FALSE(label->toolTip().isEmpty());

    // A reading with a second window has two lines, each with its tag.
    QStringList tags;
    for (const QuotaWindowLine* line : claude->findChildren<QuotaWindowLine*>())
        tags << line->tagLabel()->text() + u' ' + line->percentLabel()->text();
    EXPECT_EQ(tags, (QStringList{"5H 80% left", "7D 30% left", "5H 40% left"}));
    const QuotaWindowLine* first = claude->findChildren<QuotaWindowLine*>().first();
    EXPECT_EQ(first->bar()->accessibleName(),
              AIToolDescriptor::descriptor(AIToolID(QStringLiteral("claude"))).name +
                  QStringLiteral(" five_hour limit 5H remaining"));

    // Every card as tall as the tallest.
    EXPECT_GT(overview.cardContentHeight(), 0);
    EXPECT_EQ(overview.cardContentHeight(), claude->naturalContentHeight());
    EXPECT_GT(claude->naturalContentHeight(), codex->naturalContentHeight());
    EXPECT_EQ(codex->height(), claude->height());
}

TEST_F(UsageOverviewTest, ACardIsRebuiltOnlyForAReadingThatShowsSomethingNew) {
    QuotaSnapshot first = reading("claude", "five_hour", 80);
    first.updatedAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    overview.display(UsageState::current({first}));
    ASSERT_EQ(overview.cards().size(), 1);
    const QPointer<MainQuotaTool> card = overview.cards().first();

    // Every refresh renews the time of the reading, which no card shows.
    QuotaSnapshot reread = first;
    reread.updatedAt = first.updatedAt.addSecs(5);
    overview.display(UsageState::current({reread}));
    EXPECT_EQ(overview.cards(), QList<MainQuotaTool*>{card.data()});

    QuotaSnapshot used = reread;
    used.remainingPercent = 70;
    used.usedPercent = 30;
    overview.display(UsageState::current({used}));
    EXPECT_TRUE(card.isNull());
    ASSERT_EQ(overview.cards().size(), 1);
    EXPECT_DOUBLE_EQ(overview.cards().first()->snapshots().first().remainingPercent, 70);
}

TEST_F(UsageOverviewTest, ColumnsAreAtLeastTheCardWidth) {
    overview.display(UsageState::current(
        {reading("claude", "a", 50), reading("codex", "b", 50), reading("cursor", "c", 50)}));
    overview.resize(460, 400);
    EXPECT_EQ(overview.columnCount(), 2);
    // Four columns of 210 and their gaps take 888.
    overview.resize(887, 400);
    EXPECT_EQ(overview.columnCount(), 3);
    overview.resize(888, 400);
    EXPECT_EQ(overview.columnCount(), 4);
    overview.resize(300, 400);
    EXPECT_EQ(overview.columnCount(), 1);
}

TEST(QuotaWindowLineTint, TintsByTheShareLeft) {
    const ColorScheme light = ColorScheme::light;
    const struct {
        double remaining;
        QColor tint;
    } cases[] = {
        {0, SystemColors::rgb(0.72, 0, 0.04)}, {10, SystemColors::rgb(0.72, 0, 0.04)},
        {10.5, SystemColors::red(light)},      {20, SystemColors::red(light)},
        {20.1, SystemColors::orange(light)},   {40, SystemColors::orange(light)},
        {40.1, SystemColors::green(light)},    {60, SystemColors::green(light)},
        {60.1, SystemColors::blue(light)},     {100, SystemColors::blue(light)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuotaWindowLine::tint(c.remaining, light), c.tint) << c.remaining;
}

TEST(QuotaWindowLineTint, ShowsTheWholePercentLeft) {
    EXPECT_EQ(QuotaWindowLine::percentText(99.9), "99% left");
    EXPECT_EQ(QuotaWindowLine::percentText(100), "100% left");
    EXPECT_EQ(QuotaWindowLine::percentText(0.4), "0% left");
    EXPECT_EQ(QuotaWindowLine::percentText(std::nan("")), "\u2013% left");
}

TEST_F(UsageOverviewTest, RefreshPressedTwiceDuringARefreshRunsExactlyOneMore) {
    overview.display(UsageState::empty());
    overview.refreshButton()->click();
    EXPECT_EQ(provider->refreshes, 1);
    overview.refreshButton()->click();
    overview.refreshButton()->click();
    EXPECT_EQ(provider->refreshes, 1) << "the presses only queue";
    clock->advance(1s);
    EXPECT_EQ(provider->refreshes, 2);
    clock->advance(1s);
    clock->advance(10s);
    EXPECT_EQ(provider->refreshes, 2);
    EXPECT_EQ(store.state().kind(), UsageState::Kind::current);
    EXPECT_EQ(overview.cards().size(), 1) << "the new readings reach the cards";
}

} // namespace
} // namespace tallix
