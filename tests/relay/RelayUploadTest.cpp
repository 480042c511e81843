#include "RelayRig.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;
using namespace std::chrono_literals;

using Status = RelaySyncController::Status;

namespace {

const QString snapshotPath = QStringLiteral("channels/c1/snapshot");
const QString eventsPath = QStringLiteral("channels/c1/session-events");

QuotaSnapshot limit(const QString& id, double remaining) {
    QuotaSnapshot s;
    s.id = id;
    s.toolID = AIToolID::chatGPT();
    s.displayName = id;
    s.usedPercent = 100 - remaining;
    s.remainingPercent = remaining;
    s.updatedAt = rigStart;
    return s;
}

// A new reading of the same limits: only its time differs, which the upload does not carry.
QList<QuotaSnapshot> reading(double remaining, int tick = 0) {
    QuotaSnapshot s = limit("weekly", remaining);
    s.updatedAt = rigStart.addSecs(tick * 5);
    return {s};
}

CodexAgentTask task(const QString& id, CodexAgentPhase phase = CodexAgentPhase::complete) {
    CodexAgentTask t;
    t.id = id;
    t.title = "Task " + id;
    t.workspaceName = "tallix";
    t.phase = phase;
    t.toolID = AIToolID::chatGPT();
    t.updatedAt = rigStart;
    return t;
}

class RelayUploadTest : public LinkedRelayTest {
  protected:
    qsizetype puts() const { return rig->relay.count("PUT", snapshotPath); }
    // The next wait of the clock once the controller has set it up.
    std::optional<std::chrono::milliseconds> nextWait() {
        spinUntil([&] { return rig->clock->pendingCount() > 0; });
        return rig->clock->nextDue();
    }
};

} // namespace

TEST_F(RelayUploadTest, ABurstOfChangesUploadsOnceASecondAfterTheLast) {
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            rig->clock->advance(200ms);
        controller->observe(reading(50 - i));
    }
    rig->clock->advance(999ms);
    rig->settle();
    EXPECT_EQ(puts(), 0);
    rig->clock->advance(1ms);
    ASSERT_TRUE(rig->relay.waitForCount("PUT", snapshotPath, 1));
    ASSERT_TRUE(spinUntil([&] { return controller->status() == Status::connected(); }));
    const QJsonObject body =
        QJsonDocument::fromJson(rig->relay.requests("PUT", snapshotPath)[0].body).object();
    EXPECT_EQ(body["tools"][0]["limits"][0]["primary"]["remainingPercent"].toDouble(), 46);
    EXPECT_EQ(controller->lastUploadAt(), rigStart.addMSecs(1800)); // one second after the fifth

    // The usage store hands over the same limits every 5 s: nothing more goes out.
    for (int tick = 1; tick <= 120; ++tick) {
        controller->observe(reading(46, tick));
        rig->clock->advance(5s);
    }
    rig->settle();
    EXPECT_EQ(puts(), 1);
    EXPECT_EQ(rig->clock->pendingCount(), 0);

    // A change of a tool's agent phase changes the upload.
    controller->updateSessionStatus(CodexAgentPhase::thinking, AIToolID::chatGPT());
    controller->updateSessionStatus(CodexAgentPhase::thinking, AIToolID::chatGPT()); // the same: no new time
    rig->clock->advance(1s);
    ASSERT_TRUE(rig->relay.waitForCount("PUT", snapshotPath, 2));
    const QJsonObject second =
        QJsonDocument::fromJson(rig->relay.requests("PUT", snapshotPath)[1].body).object();
    EXPECT_EQ(second["tools"][0]["sessionStatus"]["phase"].toString(), "thinking");
    EXPECT_EQ(second["tools"][0]["sessionStatus"]["updatedAt"].toString(), "2026-07-19T12:10:01Z");
}

TEST_F(RelayUploadTest, FailuresAreRetriedFiveTimesAndUnchangedReadingsDoNotStartOver) {
    rig->relay.reply("PUT", snapshotPath, FakeReply::error(500, "Boom."));
    controller->observe(reading(50));
    rig->clock->advance(1s);
    ASSERT_TRUE(rig->relay.waitForCount("PUT", snapshotPath, 1));
    for (const auto delay : {2s, 4s, 8s, 16s, 32s}) {
        EXPECT_EQ(nextWait(), delay);
        EXPECT_EQ(controller->status(), Status::failed("Boom."));
        controller->observe(reading(50, 1)); // the same limits again
        rig->clock->advance(delay);
        ASSERT_TRUE(rig->relay.waitForCount("PUT", snapshotPath, puts() + 1));
    }
    // The last try's answer is in: nothing more is planned.
    ASSERT_TRUE(spinUntil([&] { return controller->status() == Status::failed("Boom."); }));
    EXPECT_EQ(rig->clock->pendingCount(), 0);
    for (int tick = 2; tick <= 122; ++tick) {
        controller->observe(reading(50, tick));
        rig->clock->advance(5s);
    }
    rig->settle();
    EXPECT_EQ(puts(), 6);

    // A real change starts over, and a success resets the count.
    rig->relay.reply("PUT", snapshotPath, uploadAccepted());
    controller->observe(reading(49));
    rig->clock->advance(1s);
    ASSERT_TRUE(rig->relay.waitForCount("PUT", snapshotPath, 7));
    ASSERT_TRUE(spinUntil([&] { return controller->status() == Status::connected(); }));
}

TEST_F(RelayUploadTest, AForcedUploadFailingPastTheLimitStillRetriesOnce) {
    rig->relay.reply("PUT", snapshotPath, FakeReply::error(500, "Boom."));
    controller->observe(reading(50));
    rig->clock->advance(1s);
    ASSERT_TRUE(rig->relay.waitForCount("PUT", snapshotPath, 1));
    for (const auto delay : {2s, 4s, 8s, 16s, 32s}) {
        ASSERT_EQ(nextWait(), delay);
        rig->clock->advance(delay);
        ASSERT_TRUE(rig->relay.waitForCount("PUT", snapshotPath, puts() + 1));
    }
    // The last try's answer is in before the heartbeat, or the heartbeat's upload would wait for it.
    ASSERT_TRUE(spinUntil([&] { return controller->status() == Status::failed("Boom."); }));
    controller->start(); // the heartbeat forces an upload
    rig->clock->advance(RelaySyncController::heartbeatInterval);
    ASSERT_TRUE(rig->relay.waitForCount("PUT", snapshotPath, 7));
    // The retry and the next heartbeat.
    ASSERT_TRUE(spinUntil([&] { return rig->clock->pendingCount() == 2; }));
    EXPECT_EQ(rig->clock->nextDue(), 64s);
}

TEST_F(RelayUploadTest, AnUploadReplacedByANewerChangeIsNoFailure) {
    rig->relay.hold("PUT", snapshotPath);
    controller->observe(reading(50));
    rig->clock->advance(1s);
    ASSERT_TRUE(rig->relay.waitForHeld(1));
    EXPECT_EQ(controller->status(), Status::uploading());

    controller->observe(reading(40)); // cancels the running request
    rig->settle();
    EXPECT_EQ(controller->status(), Status::connected());
    EXPECT_EQ(rig->clock->pendingCount(), 1); // the new debounce, no retry
    EXPECT_EQ(rig->clock->nextDue(), 1s);

    rig->relay.reply("PUT", snapshotPath, uploadAccepted());
    rig->clock->advance(1s);
    ASSERT_TRUE(rig->relay.waitForCount("PUT", snapshotPath, 2));
    ASSERT_TRUE(spinUntil([&] { return controller->lastUploadAt().has_value(); }));
    const QJsonObject body =
        QJsonDocument::fromJson(rig->relay.requests("PUT", snapshotPath)[1].body).object();
    EXPECT_EQ(body["tools"][0]["limits"][0]["primary"]["remainingPercent"].toDouble(), 40);
    rig->settle();
    EXPECT_EQ(rig->clock->pendingCount(), 0);
}

TEST_F(RelayUploadTest, UploadsAskedForMeanwhileBecomeOneFollowUp) {
    // The heartbeat's forced upload runs...
    rig->relay.hold("PUT", snapshotPath);
    controller->start();
    rig->clock->advance(RelaySyncController::heartbeatInterval);
    ASSERT_TRUE(rig->relay.waitForHeld(1));

    // ...while a change of the limits and one of an agent phase ask for more.
    controller->observe(reading(40));
    rig->clock->advance(1s);
    controller->updateSessionStatus(CodexAgentPhase::needsInput, AIToolID::chatGPT());
    rig->clock->advance(1s);
    rig->settle();
    EXPECT_EQ(puts(), 1);

    // The follow-up is held as well, so the test can tell when its answer is in.
    rig->relay.answerHeld(0, uploadAccepted());
    ASSERT_TRUE(rig->relay.waitForHeld(1));
    EXPECT_EQ(puts(), 2);
    const QJsonObject body =
        QJsonDocument::fromJson(rig->relay.requests("PUT", snapshotPath)[1].body).object();
    EXPECT_EQ(body["tools"][0]["limits"][0]["primary"]["remainingPercent"].toDouble(), 40);
    EXPECT_EQ(body["tools"][0]["sessionStatus"]["phase"].toString(), "needsInput");
    // Its success is told apart from the first one's by a later time; the next heartbeat's
    // upload goes out at once only when no upload is on its way.
    ASSERT_TRUE(controller->lastUploadAt());
    const QDateTime followedUpAt = controller->lastUploadAt()->addMSecs(1);
    rig->clock->advance(1ms);
    rig->relay.answerHeld(0, uploadAccepted());
    ASSERT_TRUE(spinUntil([&] { return controller->lastUploadAt() == followedUpAt; }));

    // A follow-up that would send what the relay has just accepted sends nothing.
    ASSERT_TRUE(spinUntil([&] { return rig->clock->pendingCount() == 1; })); // the next heartbeat
    rig->relay.hold("PUT", snapshotPath);
    rig->clock->advance(RelaySyncController::heartbeatInterval);
    ASSERT_TRUE(rig->relay.waitForHeld(1));
    controller->observe(reading(30));
    controller->observe(reading(40, 1)); // back to what is on its way
    rig->clock->advance(1s);
    rig->relay.reply("PUT", snapshotPath, uploadAccepted());
    rig->relay.answerHeld(0, uploadAccepted());
    rig->settle();
    EXPECT_EQ(puts(), 3);
}

TEST_F(RelayUploadTest, DisconnectingDuringAnUploadDropsItsResult) {
    rig->relay.hold("PUT", snapshotPath);
    controller->observe(reading(50));
    rig->clock->advance(1s);
    ASSERT_TRUE(rig->relay.waitForHeld(1));
    await(controller->disconnectAll());
    rig->relay.answerHeld(0, FakeReply::error(500, "Boom."));
    rig->settle();
    EXPECT_EQ(controller->status(), Status::disconnected());
    EXPECT_EQ(rig->clock->pendingCount(), 0);
    EXPECT_FALSE(controller->lastUploadAt());
}

TEST_F(RelayUploadTest, SessionEventsAreSentOnceAndRetriedThreeTimes) {
    rig->relay.reply("POST", eventsPath, FakeReply::error(500, "Boom."));
    controller->sendSessionEvent(task("t1", CodexAgentPhase::thinking));
    controller->sendSessionEvent(task("t1"));
    ASSERT_TRUE(rig->relay.waitForCount("POST", eventsPath, 1));
    const QJsonObject event =
        QJsonDocument::fromJson(rig->relay.requests("POST", eventsPath)[0].body).object();
    EXPECT_EQ(event["eventID"].toString(), "chatGPT:t1:complete:1784462400.0");
    EXPECT_EQ(event["kind"].toString(), "finished");
    EXPECT_EQ(rig->relay.requests("POST", eventsPath)[0].header("Authorization"), "Bearer tok-1");

    // Tries at 0, 1, 3 and 7 seconds; a repeat meanwhile sends nothing.
    for (const auto delay : {1s, 2s, 4s}) {
        EXPECT_EQ(nextWait(), delay);
        controller->sendSessionEvent(task("t1"));
        rig->clock->advance(delay);
        ASSERT_TRUE(rig->relay.waitForCount("POST", eventsPath, rig->relay.count("POST", eventsPath) + 1));
    }
    rig->settle();
    EXPECT_EQ(rig->relay.count("POST", eventsPath), 4);
    EXPECT_EQ(rig->clock->pendingCount(), 0);
    EXPECT_EQ(controller->status(), Status::connected()); // events never show

    // Given up, so a later report tries again; delivered, so a later report does not.
    rig->relay.reply("POST", eventsPath, FakeReply::json({{"accepted", true}}, 201));
    // Reported again until the last try's failure is in: until then a report sends nothing.
    ASSERT_TRUE(spinUntil([&] {
        controller->sendSessionEvent(task("t1"));
        return rig->relay.count("POST", eventsPath) >= 5;
    }));
    rig->settle();
    controller->sendSessionEvent(task("t1"));
    rig->settle();
    EXPECT_EQ(rig->relay.count("POST", eventsPath), 5);
}

TEST_F(RelayUploadTest, EventsWithoutAChannelAreNotRemembered) {
    await(controller->disconnectAll());
    controller->sendSessionEvent(task("t1"));
    rig->settle();
    EXPECT_EQ(rig->relay.count("POST", "channels/c2/session-events"), 0);
    await(controller->createChannel());
    controller->sendSessionEvent(task("t1"));
    ASSERT_TRUE(rig->relay.waitForCount("POST", "channels/c2/session-events", 1));
}

TEST_F(RelayUploadTest, TheMemoryOfSentEventsStartsOverPast2000) {
    // Without the token every send fails at once and waits a second for its retry: each
    // accepted event shows as one pending wait, and nothing reaches the network.
    QFile::remove(rig->tokenPath);
    for (int i = 1; i <= RelaySyncController::sentSessionEventLimit; ++i)
        controller->sendSessionEvent(task(QString::number(i)));
    ASSERT_EQ(rig->clock->pendingCount(), 2000);
    controller->sendSessionEvent(task("1"));
    EXPECT_EQ(rig->clock->pendingCount(), 2000);

    controller->sendSessionEvent(task("2001"));
    EXPECT_EQ(rig->clock->pendingCount(), 2001);
    controller->sendSessionEvent(task("1")); // forgotten: sent again
    EXPECT_EQ(rig->clock->pendingCount(), 2002);
    controller->sendSessionEvent(task("2001"));
    EXPECT_EQ(rig->clock->pendingCount(), 2002);
    EXPECT_TRUE(rig->relay.requests().isEmpty());
}
