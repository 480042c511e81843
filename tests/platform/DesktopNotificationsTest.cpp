#include "platform/DesktopNotifications.h"
#include "platform/LogindWakeSource.h"

#include "FakeNotificationServer.h"
#include "PrivateSessionBus.h"
#include "support/HangGuard.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace tallix;
using tallix::test::FakeNotificationServer;
using tallix::test::PrivateSessionBus;

namespace {

const QString limitCategory = QStringLiteral("LIMIT_CATEGORY");

DesktopNotificationRequest request(const QString& identifier,
                                   const QString& title = QStringLiteral("Title")) {
    return DesktopNotificationRequest{
        identifier, title, QStringLiteral("Body"), limitCategory, QStringLiteral("thread"), {}};
}

// Spins the event loop until the spy has n signals (bounded, not a timing check).
bool waitForCount(QSignalSpy& spy, int n) {
    return QTest::qWaitFor([&] { return spy.count() >= n; }, tallix::test::hangGuardMs);
}

// Sends a signal from a connection that owns no name, then waits until the bus has
// routed it, so anything sent afterwards arrives after it.
void sendFromIntruder(PrivateSessionBus& bus, const QDBusMessage& signal) {
    auto intruder = bus.connect(QStringLiteral("intruder"));
    intruder.send(signal);
    intruder.interface()->serviceOwner(QStringLiteral("org.freedesktop.DBus"));
}

class DesktopNotificationsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!bus.isRunning())
            GTEST_SKIP() << "dbus-daemon could not be started";
        server = std::make_unique<FakeNotificationServer>(bus.connect(QStringLiteral("server")));
        ASSERT_TRUE(server->registerOnBus());
        client = std::make_unique<DesktopNotifications>(bus.connect(QStringLiteral("client")));
        client->setCategories({{limitCategory, {{QStringLiteral("OPEN"), QStringLiteral("Open It")}}},
                               {QStringLiteral("PLAIN"), {}}});
    }

    void TearDown() override {
        client.reset();
        server.reset();
    }

    PrivateSessionBus bus;
    std::unique_ptr<FakeNotificationServer> server;
    std::unique_ptr<DesktopNotifications> client;
};

} // namespace

TEST_F(DesktopNotificationsTest, PostsTitleBodyAndTheCategoryActions) {
    EXPECT_TRUE(
        QCoro::waitFor(client->post(request(QStringLiteral("a"), QStringLiteral("Codex: 20% remaining")))));
    auto plain = request(QStringLiteral("b"));
    plain.categoryIdentifier = QStringLiteral("PLAIN");
    EXPECT_TRUE(QCoro::waitFor(client->post(plain)));

    ASSERT_EQ(server->calls.size(), 2);
    EXPECT_EQ(server->calls[0].appName, QStringLiteral("Tallix"));
    EXPECT_EQ(server->calls[0].summary, QStringLiteral("Codex: 20% remaining"));
    EXPECT_EQ(server->calls[0].body, QStringLiteral("Body"));
    EXPECT_EQ(server->calls[0].actions, (QStringList{QStringLiteral("default"), QString(),
                                                     QStringLiteral("OPEN"), QStringLiteral("Open It")}));
    EXPECT_EQ(server->calls[1].actions, (QStringList{QStringLiteral("default"), QString()}));
}

TEST_F(DesktopNotificationsTest, DefaultSoundIsAskedForWhenTheServerPlaysSounds) {
    auto withSound = request(QStringLiteral("a"));
    withSound.playsDefaultSound = true;
    // This server lists no "sound" capability: no hint.
    EXPECT_TRUE(QCoro::waitFor(client->post(withSound)));
    ASSERT_EQ(server->calls.size(), 1);
    EXPECT_TRUE(server->calls[0].hints.isEmpty());

    server->capabilities << QStringLiteral("sound");
    DesktopNotifications sounding(bus.connect(QStringLiteral("sounding")));
    EXPECT_TRUE(QCoro::waitFor(sounding.post(withSound)));
    EXPECT_TRUE(QCoro::waitFor(sounding.post(withSound)));
    EXPECT_TRUE(QCoro::waitFor(sounding.post(request(QStringLiteral("quiet")))));
    ASSERT_EQ(server->calls.size(), 4);
    const QVariantMap hint{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}};
    EXPECT_EQ(server->calls[1].hints, hint);
    EXPECT_EQ(server->calls[2].hints, hint);
    EXPECT_TRUE(server->calls[3].hints.isEmpty()); // a notification that asks for no sound
    // Asked once per client and kept.
    EXPECT_EQ(server->capabilityRequests, 2);
}

TEST_F(DesktopNotificationsTest, SameIdentifierReplacesUntilTheServerClosesIt) {
    ASSERT_TRUE(QCoro::waitFor(client->post(request(QStringLiteral("same")))));
    ASSERT_TRUE(QCoro::waitFor(client->post(request(QStringLiteral("other")))));
    ASSERT_TRUE(QCoro::waitFor(client->post(request(QStringLiteral("same")))));
    ASSERT_EQ(server->calls.size(), 3);
    EXPECT_EQ(server->calls[0].replacesId, 0u);
    EXPECT_EQ(server->calls[1].replacesId, 0u);
    EXPECT_EQ(server->calls[2].replacesId, server->calls[0].returnedId);

    // Once closed, the old id is gone: a new post starts a fresh notification.
    QSignalSpy spy(client.get(), &DesktopNotifications::activated);
    server->emitNotificationClosed(server->calls[0].returnedId);
    server->emitActionInvoked(server->calls[1].returnedId,
                              QStringLiteral("default")); // marks "close handled"
    ASSERT_TRUE(waitForCount(spy, 1));
    ASSERT_TRUE(QCoro::waitFor(client->post(request(QStringLiteral("same")))));
    EXPECT_EQ(server->calls[3].replacesId, 0u);
}

TEST_F(DesktopNotificationsTest, ActionInvokedReportsCategoryAndActionOfOurOwnNotifications) {
    ASSERT_TRUE(QCoro::waitFor(client->post(request(QStringLiteral("a")))));
    const uint ours = server->calls[0].returnedId;
    QSignalSpy spy(client.get(), &DesktopNotifications::activated);

    // Another application's notification id comes first and is ignored.
    server->emitActionInvoked(ours + 1000, QStringLiteral("default"));
    server->emitActionInvoked(ours, QStringLiteral("OPEN"));
    server->emitActionInvoked(ours, QStringLiteral("default"));
    ASSERT_TRUE(waitForCount(spy, 2));
    EXPECT_EQ(spy[0], (QVariantList{limitCategory, QStringLiteral("OPEN")}));
    EXPECT_EQ(spy[1], (QVariantList{limitCategory, QStringLiteral("default")}));
}

TEST_F(DesktopNotificationsTest, IgnoresLookAlikeSignalsFromAClientThatIsNotTheServer) {
    ASSERT_TRUE(QCoro::waitFor(client->post(request(QStringLiteral("a")))));
    const uint ours = server->calls[0].returnedId;
    QSignalSpy spy(client.get(), &DesktopNotifications::activated);

    sendFromIntruder(bus, QDBusMessage::createSignal(FakeNotificationServer::path,
                                                     FakeNotificationServer::interface,
                                                     QStringLiteral("ActionInvoked"))
                              << ours << QStringLiteral("spoofed"));
    server->emitActionInvoked(ours, QStringLiteral("default"));
    ASSERT_TRUE(waitForCount(spy, 1));
    // The look-alike reached the bus before the real one, so it would be first.
    EXPECT_EQ(spy[0].at(1).toString(), QStringLiteral("default"));
}

TEST(DesktopNotificationsWithoutServer, PostsAreDroppedQuietly) {
    // A connection that never reached a bus.
    DesktopNotifications offline(QDBusConnection(QStringLiteral("tallix-no-such-connection")));
    EXPECT_FALSE(offline.canPost());
    EXPECT_FALSE(QCoro::waitFor(offline.post(request(QStringLiteral("x")))));

    PrivateSessionBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "dbus-daemon could not be started";
    DesktopNotifications client(bus.connect(QStringLiteral("client")));
    EXPECT_TRUE(client.canPost());
    EXPECT_FALSE(QCoro::waitFor(client.post(request(QStringLiteral("x")))));
}

TEST(LogindWakeSource, WakesOnlyOnResumeFromTheLogindOwner) {
    PrivateSessionBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "dbus-daemon could not be started";
    auto logind = bus.connect(QStringLiteral("logind"));
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    LogindWakeSource source(bus.connect(QStringLiteral("client")));
    QSignalSpy spy(&source, &WakeSource::woke);
    auto prepareForSleep = [](bool sleeping) {
        return QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                          QStringLiteral("org.freedesktop.login1.Manager"),
                                          QStringLiteral("PrepareForSleep"))
               << sleeping;
    };

    logind.send(prepareForSleep(true));
    sendFromIntruder(bus, prepareForSleep(false));
    logind.send(prepareForSleep(false));
    EXPECT_TRUE(waitForCount(spy, 1));
    QTest::qWait(100); // let a wrongly accepted look-alike show up as a second wake
    EXPECT_EQ(spy.count(), 1);
}
