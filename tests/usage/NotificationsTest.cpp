#include "core/usage/AppNotificationCategories.h"
#include "core/usage/AppNotificationRouter.h"
#include "core/usage/SystemUsageLimitNotificationScheduler.h"
#include "core/usage/UsageLimitNotificationController.h"
#include "core/usage/UsageLimitNotificationRequest.h"

#include "core/async/AppError.h"
#include "platform/DesktopNotifications.h"

#include "../platform/FakeNotificationServer.h"
#include "../platform/PrivateSessionBus.h"
#include "support/HangGuard.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tallix;
using tallix::test::FakeNotificationServer;
using tallix::test::PrivateSessionBus;

namespace {

const QDateTime resetTime = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC); // 2026-01-01

UsageLimitThresholdEvent thresholdEvent(double remaining = 19.6, int threshold = 80) {
    return UsageLimitThresholdEvent{AIToolID::claude(),
                                    QStringLiteral("five_hour"),
                                    QStringLiteral("Session"),
                                    UsageLimitWindowKind::primary,
                                    QStringLiteral("5H"),
                                    UsageLimitNotificationKind::threshold,
                                    threshold,
                                    100 - remaining,
                                    remaining,
                                    resetTime.addMSecs(700)};
}

UsageLimitThresholdEvent resetEvent() {
    auto e = thresholdEvent(97.5, 0);
    e.notificationKind = UsageLimitNotificationKind::reset;
    e.windowKind = UsageLimitWindowKind::secondary;
    e.windowTag = QStringLiteral("7D");
    return e;
}

QuotaSnapshot snapshot(double used) {
    QuotaSnapshot s;
    s.id = QStringLiteral("five_hour");
    s.toolID = AIToolID::claude();
    s.displayName = QStringLiteral("Session");
    s.usedPercent = used;
    s.remainingPercent = 100 - used;
    s.resetAt = resetTime;
    s.windowDurationMinutes = 300;
    s.updatedAt = resetTime.addSecs(-3600);
    return s;
}

struct PostFailure : AppError {
    QString message() const override { return QStringLiteral("post failed"); }
};

class RecordingScheduler : public UsageLimitNotificationScheduling {
  public:
    QCoro::Task<bool> requestPermission() override {
        ++permissionRequests;
        co_return allowed;
    }
    QCoro::Task<void> add(DesktopNotificationRequest request) override {
        added.append(request);
        if (failPosts)
            throw PostFailure();
        co_return;
    }

    bool allowed = true;
    bool failPosts = false;
    int permissionRequests = 0;
    QList<DesktopNotificationRequest> added;
};

} // namespace

TEST(UsageLimitNotificationRequest, ThresholdAndResetTexts) {
    const auto threshold = UsageLimitNotificationRequest::make(thresholdEvent());
    EXPECT_EQ(threshold.title, QStringLiteral("Claude Session: 20% remaining"));
    EXPECT_EQ(threshold.body, QStringLiteral("5H usage reached 80%. Open Tallix to see the reset time."));
    EXPECT_EQ(threshold.categoryIdentifier, QStringLiteral("TALLYRIG_LIMIT"));
    EXPECT_EQ(threshold.threadIdentifier, QStringLiteral("tallix-limit-claude-five_hour"));
    EXPECT_TRUE(threshold.playsDefaultSound);
    EXPECT_EQ(threshold.identifier, QStringLiteral("tallix-limit-claude-five_hour-primary-80-1767225600"));
    EXPECT_EQ(threshold.userInfo,
              (QVariantMap{{QStringLiteral("toolID"), QStringLiteral("claude")},
                           {QStringLiteral("bucketID"), QStringLiteral("five_hour")},
                           {QStringLiteral("windowKind"), QStringLiteral("primary")},
                           {QStringLiteral("notificationKind"), QStringLiteral("threshold")},
                           {QStringLiteral("thresholdPercent"), 80}}));

    const auto reset = UsageLimitNotificationRequest::make(resetEvent());
    EXPECT_EQ(reset.title, QStringLiteral("Claude Session: limit reset"));
    EXPECT_EQ(reset.body, QStringLiteral("7D usage has reset. 98% is available now."));
    EXPECT_EQ(reset.identifier,
              QStringLiteral("tallix-limit-claude-five_hour-secondary-reset-100-1767225600"));
    EXPECT_EQ(reset.userInfo.value(QStringLiteral("thresholdPercent")), QVariant(0));
    EXPECT_EQ(reset.userInfo.value(QStringLiteral("notificationKind")), QVariant(QStringLiteral("reset")));
}

TEST(UsageLimitNotificationRequest, NamesRoundingAndIdentifiers) {
    auto unknown = thresholdEvent(12.5);
    unknown.toolID = AIToolID(QStringLiteral("remote-box"));
    EXPECT_EQ(UsageLimitNotificationRequest::make(unknown).title,
              QStringLiteral("remote-box Session: 13% remaining"));
    EXPECT_EQ(UsageLimitNotificationRequest::make(thresholdEvent(12.49)).title,
              QStringLiteral("Claude Session: 12% remaining"));

    auto noReset = thresholdEvent();
    noReset.resetAt.reset();
    EXPECT_TRUE(UsageLimitNotificationRequest::make(noReset).identifier.endsWith(QStringLiteral("-80-0")));

    auto later = thresholdEvent();
    later.resetAt = resetTime.addSecs(1);
    const auto id = UsageLimitNotificationRequest::make(thresholdEvent()).identifier;
    EXPECT_EQ(UsageLimitNotificationRequest::make(thresholdEvent(5)).identifier, id);
    EXPECT_NE(UsageLimitNotificationRequest::make(later).identifier, id);
}

TEST(AppNotificationRouter, MapsCategoryAndActionToADestination) {
    const QString body = DesktopNotifications::defaultActionIdentifier;
    struct Case {
        QString category, action;
        std::optional<AppNotificationDestination> destination;
    };
    const Case cases[] = {
        {QStringLiteral("TALLYRIG_LIMIT"), body, AppNotificationDestination::limits},
        {QStringLiteral("TALLYRIG_LIMIT"), QStringLiteral("TALLYRIG_OPEN_LIMITS"),
         AppNotificationDestination::limits},
        {QStringLiteral("TALLYRIG_UPDATE"), body, AppNotificationDestination::whatsNew},
        {QStringLiteral("TALLYRIG_UPDATE"), QStringLiteral("TALLYRIG_OPEN_LIMITS"), std::nullopt},
        {QStringLiteral("TALLYRIG_LIMIT"), QStringLiteral("other"), std::nullopt},
        {QStringLiteral("OTHER"), body, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppNotificationRouter::destination(c.category, c.action), c.destination)
            << c.category.toStdString() << " / " << c.action.toStdString();
}

TEST(UsageLimitNotificationController, AsksOnceOnFirstDataThenPostsEachEventInOrder) {
    auto scheduler = std::make_shared<RecordingScheduler>();
    UsageLimitNotificationController controller(scheduler);

    controller.observe({}, 10);
    EXPECT_EQ(scheduler->permissionRequests, 0); // an empty list never asks

    controller.observe({snapshot(5)}, 10);
    EXPECT_EQ(scheduler->permissionRequests, 1); // first data: asks, posts nothing
    EXPECT_TRUE(scheduler->added.isEmpty());

    auto second = snapshot(5);
    second.id = QStringLiteral("weekly");
    controller.observe({snapshot(12), second}, 10);
    second.usedPercent = 33;
    controller.observe({snapshot(25), second}, 10);
    ASSERT_EQ(scheduler->added.size(), 3);
    EXPECT_EQ(scheduler->added[0].title, QStringLiteral("Claude Session: 88% remaining"));
    EXPECT_EQ(scheduler->added[1].title, QStringLiteral("Claude Session: 75% remaining"));
    EXPECT_EQ(scheduler->added[2].identifier.section(QLatin1Char('-'), 3, 3), QStringLiteral("weekly"));
    EXPECT_FALSE(controller.isDelivering());
}

TEST(UsageLimitNotificationController, ChangingTheIntervalStartsFromNewBaselines) {
    auto scheduler = std::make_shared<RecordingScheduler>();
    UsageLimitNotificationController controller(scheduler);
    controller.observe({snapshot(5)}, 10);
    controller.observe({snapshot(25)}, 5); // new tracker: baseline only
    EXPECT_TRUE(scheduler->added.isEmpty());
    controller.observe({snapshot(31)}, 5);
    ASSERT_EQ(scheduler->added.size(), 1);
    EXPECT_TRUE(scheduler->added[0].body.contains(QStringLiteral("reached 30%")));
}

TEST(UsageLimitNotificationController, DeniedOrFailingPostsAreDroppedAndStopIsFinal) {
    auto scheduler = std::make_shared<RecordingScheduler>();
    UsageLimitNotificationController controller(scheduler);
    controller.observe({snapshot(5)}, 10);

    scheduler->allowed = false;
    controller.observe({snapshot(15)}, 10);
    EXPECT_TRUE(scheduler->added.isEmpty());

    scheduler->allowed = true;
    scheduler->failPosts = true;
    auto other = snapshot(5);
    other.id = QStringLiteral("weekly");
    controller.observe({snapshot(15), other}, 10);
    other.usedPercent = 50;
    controller.observe({snapshot(25), other}, 10); // the first post throws; the second still goes out
    EXPECT_EQ(scheduler->added.size(), 2);

    controller.stop();
    const int asked = scheduler->permissionRequests;
    controller.observe({snapshot(95), other}, 10);
    EXPECT_EQ(scheduler->added.size(), 2);
    EXPECT_EQ(scheduler->permissionRequests, asked);
    EXPECT_FALSE(controller.isDelivering());
}

namespace {

class NotificationsOnTheBus : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!bus.isRunning())
            GTEST_SKIP() << "dbus-daemon could not be started";
        server = std::make_unique<FakeNotificationServer>(bus.connect(QStringLiteral("server")));
        ASSERT_TRUE(server->registerOnBus());
        notifications = std::make_unique<DesktopNotifications>(bus.connect(QStringLiteral("app")));
        notifications->setCategories(AppNotificationCategories::all());
        QObject::connect(notifications.get(), &DesktopNotifications::activated, notifications.get(),
                         [this](const QString& category, const QString& action) {
                             destinations.append(AppNotificationRouter::destination(category, action));
                         });
    }

    void TearDown() override {
        notifications.reset();
        server.reset();
    }

    bool waitForDestinations(int n) {
        return QTest::qWaitFor([&] { return destinations.size() >= n; }, tallix::test::hangGuardMs);
    }
    bool waitForCalls(int n) {
        return QTest::qWaitFor([&] { return server->calls.size() >= n; }, tallix::test::hangGuardMs);
    }

    PrivateSessionBus bus;
    std::unique_ptr<FakeNotificationServer> server;
    std::unique_ptr<DesktopNotifications> notifications;
    QList<std::optional<AppNotificationDestination>> destinations;
};

} // namespace

TEST_F(NotificationsOnTheBus, LimitNotificationReachesTheServerAndItsClicksTheRouter) {
    UsageLimitNotificationController controller(
        std::make_shared<SystemUsageLimitNotificationScheduler>(notifications.get()));
    controller.observe({snapshot(71)}, 10);
    controller.observe({snapshot(80.4)}, 10);
    ASSERT_TRUE(waitForCalls(1));
    const auto& call = server->calls[0];
    EXPECT_EQ(call.summary, QStringLiteral("Claude Session: 20% remaining"));
    EXPECT_EQ(call.body, QStringLiteral("5H usage reached 80%. Open Tallix to see the reset time."));
    EXPECT_EQ(call.actions,
              (QStringList{QStringLiteral("default"), QString(), QStringLiteral("TALLYRIG_OPEN_LIMITS"),
                           QStringLiteral("View Limits")}));

    server->emitActionInvoked(call.returnedId, QStringLiteral("TALLYRIG_OPEN_LIMITS"));
    server->emitActionInvoked(call.returnedId, QStringLiteral("default"));
    ASSERT_TRUE(waitForDestinations(2));
    EXPECT_EQ(destinations[0], AppNotificationDestination::limits);
    EXPECT_EQ(destinations[1], AppNotificationDestination::limits);
}

TEST_F(NotificationsOnTheBus, UpdateNotificationBodyClickOpensWhatsNew) {
    DesktopNotificationRequest update{QStringLiteral("update-1"),
                                      QStringLiteral("Update"),
                                      QStringLiteral("Ready"),
                                      AppNotificationCategories::update,
                                      QString(),
                                      {}};
    ASSERT_TRUE(QCoro::waitFor(notifications->post(update)));
    ASSERT_EQ(server->calls.size(), 1);
    EXPECT_EQ(server->calls[0].actions, (QStringList{QStringLiteral("default"), QString()}));

    server->emitActionInvoked(server->calls[0].returnedId, QStringLiteral("something-else"));
    server->emitActionInvoked(server->calls[0].returnedId, QStringLiteral("default"));
    ASSERT_TRUE(waitForDestinations(2));
    EXPECT_EQ(destinations[0], std::nullopt);
    EXPECT_EQ(destinations[1], AppNotificationDestination::whatsNew);
}

TEST(NotificationsWithoutServer, LimitEventsAreDroppedQuietly) {
    PrivateSessionBus bus;
    for (const bool withBus : {false, true}) {
        SCOPED_TRACE(withBus ? "bus without a notification server" : "no bus at all");
        if (withBus && !bus.isRunning())
            GTEST_SKIP() << "dbus-daemon could not be started";
        DesktopNotifications notifications(withBus ? bus.connect(QStringLiteral("app"))
                                                   : QDBusConnection(QStringLiteral("tallix-not-connected")));
        UsageLimitNotificationController controller(
            std::make_shared<SystemUsageLimitNotificationScheduler>(&notifications));
        controller.observe({snapshot(71)}, 10);
        controller.observe({snapshot(95)}, 10);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !controller.isDelivering(); }, tallix::test::hangGuardMs));
        EXPECT_EQ(controller.queuedCount(), 0);
    }
}
