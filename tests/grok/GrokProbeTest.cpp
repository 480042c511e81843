// tallix-probe grok over a Grok folder whose saved sign-in has expired, with a grok program
// that renews it, against a loopback server.
#include "core/grok/GrokUsageProvider.h"

#include "support/LoopbackHTTPServer.h"
#include "support/ProbeProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;

namespace {

void writeProbeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    file.setPermissions(permissions);
}

} // namespace

TEST(GrokProbeTest, RenewsAnExpiredSignInAndReadsTheCredits) {
    LoopbackHTTPServer server;
    server.respond = [](QTcpSocket* socket, const QByteArray& raw) {
        if (LoopbackHTTPRequest::parse(raw).target == GrokUsageProvider::creditsConfigPath)
            answerAndClose(socket, 200,
                           QByteArray::fromHex("00000000170a150d0000484222060880e2cfaa062a060880fcedab06"));
        else
            answerAndClose(socket, 200, R"({"subscriptions":[]})");
    };

    QTemporaryDir grokHome;
    writeProbeFile(grokHome.filePath("auth.json"),
                   R"({"https://auth.x.ai":{"key":"stale","expires_at":1600000000}})",
                   QFile::ReadOwner | QFile::WriteOwner);
    writeProbeFile(
        grokHome.filePath("bin/grok"),
        "#!/bin/sh\nprintf '{\"https://auth.x.ai\":{\"key\":\"fresh\"}}' > \"$GROK_HOME/auth.json\"\n",
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("GROK_HOME", grokHome.path());

    const ProbeRun run =
        runProbe(TALLIX_PROBE, {"grok", "--base-url", server.url("").toString()}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.errors.constData();
    ASSERT_EQ(run.lines.size(), 1);
    const QJsonObject line = run.lines[0];
    EXPECT_EQ(line.value("status"), "connected");
    EXPECT_EQ(line.value("result"), "authenticated");
    EXPECT_TRUE(line.value("error").isNull());
    const QJsonArray rows = line.value("rows").toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject().value("displayName"), "Monthly credits");
    EXPECT_EQ(rows[0].toObject().value("usedPercent"), 50);

    // Only the renewed token went out.
    ASSERT_EQ(server.requests.size(), 2);
    for (qsizetype i = 0; i < server.requests.size(); ++i)
        EXPECT_EQ(server.request(i).header("Authorization"), "Bearer fresh");
}
