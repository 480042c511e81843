// tallix-probe run as a child process over folders written by the fixture writer.
#include "ClaudeFilesFixture.h"
#include "support/HangGuard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using namespace tallix::test;

namespace {

struct ProbeRun {
    int exitCode = -1;
    QList<QJsonObject> lines;
    QByteArray errors;
};

ProbeRun runProbe(const QStringList& arguments, const QString& home) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_CONFIG_HOME", home + "/.config");
    environment.insert("XDG_DATA_HOME", home + "/.local/share");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TALLIX_PROBE), arguments);
    ProbeRun run;
    if (!process.waitForFinished(test::hangGuardMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.errors = process.readAllStandardError();
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            run.lines.append(QJsonDocument::fromJson(line).object());
    }
    return run;
}

} // namespace

TEST(ClaudeProbe, CacheCommandReadsTheAppsCacheFolder) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QDateTime received = QDateTime::currentDateTimeUtc().addSecs(-120);
    CacheEntry entry;
    entry.body = R"({"five_hour":{"utilization":31,"resets_at":")" +
                 received.addSecs(3600).toString(Qt::ISODate).toUtf8() + R"("}})";
    entry.info.responseTime = windowsTime(received);
    ASSERT_TRUE(CacheFolder(home.filePath(".config/Claude/Cache/Cache_Data")).write({entry}));

    const ProbeRun run = runProbe(
        {"claude-cache", "--org", QString::fromLatin1(organization).toUpper(), "--repeat", "2"}, home.path());
    ASSERT_EQ(run.exitCode, 0) << run.errors.constData();
    ASSERT_EQ(run.lines.size(), 2);
    for (const QJsonObject& line : run.lines) {
        EXPECT_EQ(
            line.value("payload").toObject().value("five_hour").toObject().value("utilization").toDouble(),
            31);
        EXPECT_EQ(QDateTime::fromString(line.value("recordedAt").toString(), Qt::ISODateWithMs),
                  QDateTime::fromMSecsSinceEpoch(received.toMSecsSinceEpoch(), Qt::UTC));
    }

    const ProbeRun missing =
        runProbe({"claude-cache", "--org", QString::fromLatin1(organization), "--dir", home.filePath("none")},
                 home.path());
    ASSERT_EQ(missing.exitCode, 0);
    ASSERT_EQ(missing.lines.size(), 1);
    EXPECT_TRUE(missing.lines[0].value("payload").isNull());
    EXPECT_TRUE(missing.lines[0].value("recordedAt").isNull());

    EXPECT_EQ(runProbe({"claude-cache"}, home.path()).exitCode, 2) << "no organization";
    EXPECT_EQ(runProbe({"claude-cache", "--org", "x", "--repeat", "0"}, home.path()).exitCode, 2);
    EXPECT_EQ(runProbe({"nonsense"}, home.path()).exitCode, 2);
}

TEST(ClaudeProbe, ClaudeCommandFollowsTheAppsFiles) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString org = QString::fromLatin1(organization);
    const QStringList arguments{"claude", "--repeat", "2"};

    // An empty home: waiting, no rows.
    ProbeRun run = runProbe(arguments, home.path());
    ASSERT_EQ(run.exitCode, 0) << run.errors.constData();
    ASSERT_EQ(run.lines.size(), 2);
    for (const QJsonObject& line : run.lines) {
        EXPECT_EQ(line.value("status").toString(), "waitingForClaudeUsage");
        EXPECT_EQ(line.value("statusText").toString(), "");
        EXPECT_EQ(line.value("result").toString(), "authenticated");
        EXPECT_TRUE(line.value("error").isNull());
        EXPECT_EQ(line.value("rows").toArray(), QJsonArray());
    }

    // Only the app's history and its cache.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString claude = home.filePath(".config/Claude");
    ASSERT_TRUE(CacheFolder(claude + "/Cache/Cache_Data")
                    .write({cachedResponse(now.addSecs(-60), usageResponse(now, 26, 41))}));
    ASSERT_TRUE(writeFile(claude + "/plan-usage-history.json",
                          historyBytes({historyEntry(now.addSecs(-120), org, 25, 40)})));
    run = runProbe(arguments, home.path());
    ASSERT_EQ(run.lines.size(), 2);
    for (const QJsonObject& line : run.lines) {
        EXPECT_EQ(line.value("status").toString(), "connectedThroughClaudeAppCache");
        const QJsonArray rows = line.value("rows").toArray();
        ASSERT_EQ(rows.size(), 2);
        const QJsonObject main = rows[0].toObject();
        EXPECT_EQ(main.value("displayName").toString(), "All models");
        EXPECT_EQ(main.value("toolID").toString(), "claude");
        EXPECT_EQ(main.value("usedPercent").toDouble(), 26);
        EXPECT_EQ(main.value("windowDurationMinutes").toInt(), 300);
        EXPECT_EQ(main.value("secondaryWindow").toObject().value("windowDurationMinutes").toInt(), 10080);
        EXPECT_EQ(main.value("secondaryWindow").toObject().value("usedPercent").toDouble(), 41);
        EXPECT_EQ(rows[1].toObject().value("displayName").toString(), "Opus");
    }

    // A fresher bridge response takes over.
    const QString bridge = home.filePath(".local/share/Tallix/claude-usage");
    ASSERT_TRUE(QDir().mkpath(bridge));
    ASSERT_TRUE(
        writeFile(bridge + "/response.json", bridgeResponse(now.addSecs(-30), usageResponse(now, 27, 42))));
    run = runProbe(arguments, home.path());
    ASSERT_EQ(run.lines.size(), 2);
    for (const QJsonObject& line : run.lines) {
        EXPECT_EQ(line.value("status").toString(), "connectedThroughClaudeBridge");
        EXPECT_EQ(line.value("rows").toArray().first().toObject().value("usedPercent").toDouble(), 27);
    }
}
