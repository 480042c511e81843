#pragma once
// A relay controller on the virtual clock, with its settings and token file in a folder of
// its own, talking to a fake relay that answers every endpoint sensibly until a test
// scripts it otherwise.
#include "support/FakeRelay.h"

#include "core/async/VirtualClock.h"
#include "core/relay/RelayMacCredentialStore.h"
#include "core/relay/RelaySyncController.h"
#include "support/AwaitTask.h"

#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace tallix {

// So that a failing comparison says which state it saw.
inline void PrintTo(const RelaySyncController::Status& status, std::ostream* os) {
    *os << "status " << int(status.kind) << " \"" << status.message.toStdString() << '"';
}
inline void PrintTo(const RelaySyncController::RemoteToolsState& state, std::ostream* os) {
    *os << "remote tools " << int(state.kind) << " \"" << state.message.toStdString() << '"';
}
inline void PrintTo(const RelaySyncController::RemoteToolActionState& state, std::ostream* os) {
    *os << "remote tool action " << int(state.kind) << " \"" << state.message.toStdString() << '"';
}

} // namespace tallix

namespace tallix::test {

inline const QDateTime rigStart = QDateTime(QDate(2026, 7, 19), QTime(12, 0), Qt::UTC);

inline QJsonObject remoteToolJSON(const QString& id, double remaining = 40) {
    return QJsonObject{
        {"id", id},
        {"name", "Tool " + id},
        {"symbolName", "hammer"},
        {"createdAt", "2026-07-01T00:00:00Z"},
        {"snapshot",
         QJsonObject{
             {"schemaVersion", 1},
             {"generatedAt", "2026-07-19T11:00:00Z"},
             {"limits", QJsonArray{QJsonObject{{"id", "weekly"},
                                               {"name", "Weekly"},
                                               {"primary", QJsonObject{{"remainingPercent", remaining}}}}}}}},
    };
}

inline FakeReply toolsReply(const QStringList& ids) {
    QJsonArray tools;
    for (const QString& id : ids)
        tools.append(remoteToolJSON(id));
    return FakeReply::json({{"tools", tools}});
}

inline QJsonObject deviceJSON(const QString& id) {
    return QJsonObject{{"id", id},
                       {"name", "Phone " + id},
                       {"created_at", "2026-07-01T00:00:00Z"},
                       {"last_seen_at", "2026-07-19T11:00:00Z"}};
}

inline FakeReply uploadAccepted() {
    return FakeReply::json({{"version", 1}, {"serverReceivedAt", "2026-07-19T12:00:00Z"}, {"changed", true}});
}

inline FakeReply pairingReply(const QString& code, const QDateTime& expiresAt) {
    return FakeReply::json({{"pairingCode", code}, {"expiresAt", expiresAt.toString(Qt::ISODate)}});
}

// A task's outcome, collected while the test drives the clock and the event loop.
template <class T> struct Launched {
    bool done = false;
    Awaited<T> outcome;
};

template <class T> std::shared_ptr<Launched<T>> launch(QCoro::Task<T> task) {
    auto launched = std::make_shared<Launched<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<Launched<T>> out) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                out->outcome.value.emplace();
            } else {
                out->outcome.value = co_await std::move(t);
            }
        } catch (...) {
            out->outcome.error = std::current_exception();
        }
        out->done = true;
    }(std::move(task), launched);
    return launched;
}

inline void spinFor(int ms) {
    spinUntil([] { return false; }, ms);
}

struct RelayRig {
    QTemporaryDir folder;
    FakeRelay relay;
    std::shared_ptr<QSettings> defaults;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(rigStart);
    QString tokenPath;
    // Last, so it goes first.
    std::unique_ptr<RelaySyncController> controller;

    explicit RelayRig(const TestTLSIdentity& identity)
        : relay(identity),
          defaults(std::make_shared<QSettings>(folder.filePath("settings.ini"), QSettings::IniFormat)),
          tokenPath(folder.filePath("Tallix/relay-upload-token")) {
        const QDateTime later = rigStart.addSecs(600);
        relay.reply("POST", "channels",
                    FakeReply::json({{"channelID", "c2"},
                                     {"uploadToken", "tok-2"},
                                     {"macName", "Relay Name"},
                                     {"pairingCode", "PAIR-1"},
                                     {"expiresAt", later.toString(Qt::ISODate)}}));
        for (const QString channel : {"c1", "c2"}) {
            const QString base = "channels/" + channel;
            relay.reply("PUT", base + "/snapshot", uploadAccepted());
            relay.reply("GET", base + "/devices",
                        FakeReply::json({{"devices", QJsonArray{deviceJSON("d1")}}}));
            relay.reply("GET", base + "/tools", toolsReply({"remote-1"}));
            relay.reply("POST", base + "/pairings", pairingReply("PAIR-2", later));
            relay.reply("POST", base + "/tool-pairings", pairingReply("TOOL-1", later));
            relay.reply("POST", base + "/session-events", FakeReply::json({{"accepted", true}}, 201));
            relay.reply("DELETE", base, FakeReply::noContent());
            relay.reply("DELETE", base + "/devices/d1", FakeReply::noContent());
            relay.reply("DELETE", base + "/tools/remote-1", FakeReply::noContent());
        }
    }

    ~RelayRig() { controller.reset(); }

    // A channel stored as a previous run left it.
    void link(const QString& channel = "c1", const QString& token = "tok-1") {
        RelayMacCredentialStore(tokenPath).save(token);
        defaults->setValue(RelaySyncController::channelIDKey, channel);
        defaults->setValue(RelaySyncController::macNameKey, "Stored Name");
    }

    RelaySyncController& make(std::function<QString()> hostName = [] {
        return QStringLiteral("test-host");
    }) {
        RelaySyncController::Environment environment;
        environment.credentials = RelayMacCredentialStore(tokenPath);
        environment.clock = clock;
        environment.relayURL = relay.baseURL();
        environment.hostName = std::move(hostName);
        controller = std::make_unique<RelaySyncController>(defaults, std::move(environment));
        return *controller;
    }

    bool isLinked() const { return defaults->contains(RelaySyncController::channelIDKey); }
    QString channelID() const { return defaults->value(RelaySyncController::channelIDKey).toString(); }

    // Lets requests started by the last advance reach the relay and their answers come back.
    void settle() { spinFor(30); }
};

// A test with a rig of its own; skipped where openssl cannot make the test certificate.
class RelayRigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testTLSIdentity())
            GTEST_SKIP() << "openssl could not make the test certificate";
        rig = std::make_unique<RelayRig>(*testTLSIdentity());
    }
    void TearDown() override { rig.reset(); }

    std::unique_ptr<RelayRig> rig;
};

// The same with a channel linked and its controller made.
class LinkedRelayTest : public RelayRigTest {
  protected:
    void SetUp() override {
        RelayRigTest::SetUp();
        if (IsSkipped())
            return;
        rig->link();
        controller = &rig->make();
    }

    RelaySyncController* controller = nullptr;
};

} // namespace tallix::test
