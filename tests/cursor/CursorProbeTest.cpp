// tallix-probe cursor over a database made with sqlite and a loopback server.
#include "core/cursor/CursorUsageProvider.h"

#include "CursorTestSupport.h"
#include "support/LoopbackHTTPServer.h"
#include "support/ProbeProcess.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;

namespace {

QProcessEnvironment homeEnvironment(const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_CONFIG_HOME", home + "/.config");
    environment.insert("XDG_DATA_HOME", home + "/.local/share");
    return environment;
}

} // namespace

TEST(CursorProbeTest, PrintsTheReadingOfTheDatabaseAndServer) {
    LoopbackHTTPServer server;
    server.respond = [](QTcpSocket* socket, const QByteArray& raw) {
        if (LoopbackHTTPRequest::parse(raw).target == CursorUsageProvider::usagePath)
            answerAndClose(socket, 200, R"({"planUsage":{"autoPercentUsed":12.5,"apiPercentUsed":40}})");
        else
            answerAndClose(socket, 200, R"({"membershipType":"pro"})");
    };
    const QStringList arguments{"cursor", "--base-url", server.url("").toString()};

    QTemporaryDir home;
    makeStateDatabase(home.filePath(".config/Cursor/User/globalStorage/state.vscdb"),
                      QByteArray("\"probe-token\""));
    const ProbeRun run = runProbe(TALLIX_PROBE, arguments, homeEnvironment(home.path()));
    ASSERT_EQ(run.exitCode, 0) << run.errors.constData();
    ASSERT_EQ(run.lines.size(), 1);
    const QJsonObject line = run.lines[0];
    EXPECT_EQ(line.value("status"), "connected");
    EXPECT_EQ(line.value("statusText"), "");
    EXPECT_EQ(line.value("result"), "authenticated");
    EXPECT_TRUE(line.value("error").isNull());
    const QJsonArray rows = line.value("rows").toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject().value("displayName"), "Cursor models");
    EXPECT_EQ(rows[0].toObject().value("usedPercent"), 12.5);
    EXPECT_EQ(rows[1].toObject().value("displayName"), "Other models");
    EXPECT_EQ(rows[1].toObject().value("planType"), "pro");
    EXPECT_EQ(server.request(0).header("Authorization"), "Bearer probe-token");

    // No database: signed out, nothing sent.
    QTemporaryDir empty;
    const ProbeRun signedOut = runProbe(TALLIX_PROBE, arguments, homeEnvironment(empty.path()));
    ASSERT_EQ(signedOut.exitCode, 0);
    ASSERT_EQ(signedOut.lines.size(), 1);
    EXPECT_EQ(signedOut.lines[0].value("status"), "signedOut");
    EXPECT_EQ(signedOut.lines[0].value("result"), "signedOut");
    EXPECT_EQ(server.requests.size(), 2);

    // A failure is a line too.
    QTemporaryDir broken;
    QDir().mkpath(broken.filePath(".config/Cursor/User/globalStorage/state.vscdb"));
    const ProbeRun failed = runProbe(TALLIX_PROBE, arguments, homeEnvironment(broken.path()));
    ASSERT_EQ(failed.lines.size(), 1);
    EXPECT_EQ(failed.lines[0].value("status"), "failed");
    EXPECT_EQ(failed.lines[0].value("statusText"), "The provider returned an unexpected response");
    EXPECT_EQ(failed.lines[0].value("result"), "failed");
    EXPECT_EQ(failed.lines[0].value("error"), "The provider returned an unexpected response");

    // A sign-in never goes to a plain-HTTP host elsewhere.
    EXPECT_EQ(
        runProbe(TALLIX_PROBE, {"cursor", "--base-url", "http://example.com"}, homeEnvironment(home.path()))
            .exitCode,
        2);
}
