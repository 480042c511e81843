// Against the real Codex command-line program, installed from npm into the build folder.
#include "CodexTestSupport.h"

#include "core/codex/CodexExecutableResolver.h"
#include "core/codex/CodexUsageProvider.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;

namespace {

// Installs the pinned package once per build folder (later runs find it in place).
struct Installation {
    std::optional<QString> binFolder;
    QString failure;
};

const Installation& installation() {
    static const Installation result = [] {
        Installation installed;
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(TALLIX_CMAKE_COMMAND),
                      {QStringLiteral("-DDIR=" TALLIX_CODEX_CLI_DIR), QStringLiteral("-P"),
                       QStringLiteral(TALLIX_CODEX_CLI_INSTALLER)});
        if (!install.waitForFinished(600000) || install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0) {
            install.kill();
            install.waitForFinished();
            installed.failure = QString::fromUtf8(install.readAll()).trimmed() + install.errorString();
            return installed;
        }
        installed.binFolder = QStringLiteral(TALLIX_CODEX_CLI_DIR "/node_modules/.bin");
        return installed;
    }();
    return result;
}

// Tallix's environment with a home folder of its own and no credentials of any kind.
QProcessEnvironment isolatedEnvironment(const QString& home, const QString& binFolder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"OPENAI_API_KEY", "CODEX_API_KEY", "CODEX_HOME", "XDG_CONFIG_HOME"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("PATH"), binFolder + u':' + environment.value(QStringLiteral("PATH")));
    return environment;
}

// The process and every process below it.
QList<qint64> processTree(qint64 root) {
    QList<qint64> tree{root};
    for (qsizetype i = 0; i < tree.size(); ++i) {
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool numeric = false;
            const qint64 pid = entry.toLongLong(&numeric);
            if (!numeric)
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            // The parent id is the second field after the parenthesised name.
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields[1].toLongLong() == tree[i])
                tree.append(pid);
        }
    }
    return tree;
}

QJsonObject readJson(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

QStringList keys(const QJsonValue& object) { return object.toObject().keys(); }

} // namespace

TEST(CodexCli, ProviderFindsNoAccountAndLeavesNoChildBehind) {
    if (!installation().binFolder)
        GTEST_SKIP() << "The Codex command-line program could not be installed from npm: "
                     << installation().failure.toStdString();
    QTemporaryDir home;
    const QProcessEnvironment environment = isolatedEnvironment(home.path(), *installation().binFolder);
    // The resolver finds the installed program on PATH.
    ASSERT_EQ(CodexExecutableResolver::resolve(environment), *installation().binFolder + "/codex");

    ProcessLineTransport::Options options;
    options.environment = environment;
    auto transport = std::make_unique<ProcessLineTransport>(
        [environment] { return CodexExecutableResolver::resolve(environment); }, QStringList{"app-server"}, options);
    ProcessLineTransport* transportView = transport.get();
    auto connection = std::make_shared<JSONRPCConnection>(std::move(transport));
    CodexUsageProvider provider(connection);

    const AccountUsageResult result = test::await(provider.refresh());
    EXPECT_TRUE(result.isSignedOut());

    const QList<qint64> children = processTree(transportView->processId());
    ASSERT_FALSE(children.isEmpty());
    test::await(provider.stop());
    EXPECT_TRUE(waitUntil([&] {
        return std::all_of(children.begin(), children.end(), [](qint64 pid) { return processGone(pid); });
    })) << "a Codex process is still running after stop()";
    QCoreApplication::processEvents();
}

TEST(CodexCli, SchemaHasTheMembersTheDecodersRead) {
    if (!installation().binFolder)
        GTEST_SKIP() << "The Codex command-line program could not be installed from npm: "
                     << installation().failure.toStdString();
    QTemporaryDir home, out;
    QProcess generate;
    generate.setProcessEnvironment(isolatedEnvironment(home.path(), *installation().binFolder));
    generate.start(*installation().binFolder + "/codex",
                   {"app-server", "generate-json-schema", "--out", out.path()});
    ASSERT_TRUE(generate.waitForFinished(60000));
    ASSERT_EQ(generate.exitCode(), 0);

    // The poll's result and the push's params.
    const QJsonObject read = readJson(out.filePath("v2/GetAccountRateLimitsResponse.json"));
    for (const char* member : {"rateLimits", "rateLimitsByLimitId", "rateLimitResetCredits"})
        EXPECT_TRUE(read["properties"].toObject().contains(member)) << member;
    const QJsonObject pushed = readJson(out.filePath("v2/AccountRateLimitsUpdatedNotification.json"));
    EXPECT_TRUE(pushed["properties"].toObject().contains("rateLimits"));

    for (const QJsonObject& schema : {read, pushed}) {
        const QJsonObject definitions = schema["definitions"].toObject();
        const QStringList bucket = keys(definitions["RateLimitSnapshot"].toObject()["properties"]);
        for (const char* member : {"limitId", "limitName", "planType", "primary", "secondary"})
            EXPECT_TRUE(bucket.contains(member)) << member;
        const QStringList window = keys(definitions["RateLimitWindow"].toObject()["properties"]);
        for (const char* member : {"usedPercent", "windowDurationMins", "resetsAt"})
            EXPECT_TRUE(window.contains(member)) << member;
    }
    const QJsonObject definitions = read["definitions"].toObject();
    const QStringList summary = keys(definitions["RateLimitResetCreditsSummary"].toObject()["properties"]);
    EXPECT_TRUE(summary.contains("availableCount"));
    EXPECT_TRUE(summary.contains("credits"));
    const QStringList credit = keys(definitions["RateLimitResetCredit"].toObject()["properties"]);
    for (const char* member : {"status", "resetType", "expiresAt"})
        EXPECT_TRUE(credit.contains(member)) << member;
    EXPECT_TRUE(definitions["RateLimitResetCreditStatus"].toObject()["enum"].toArray().contains("available"));
    EXPECT_TRUE(definitions["RateLimitResetType"].toObject()["enum"].toArray().contains("codexRateLimits"));

    // The methods and the members of the handshake and the account check.
    QStringList serverNotifications, clientRequests;
    for (const QJsonValue& v : readJson(out.filePath("ServerNotification.json"))["oneOf"].toArray())
        serverNotifications += v["properties"]["method"]["enum"].toArray().first().toString();
    for (const QJsonValue& v : readJson(out.filePath("ClientRequest.json"))["oneOf"].toArray())
        clientRequests += v["properties"]["method"]["enum"].toArray().first().toString();
    EXPECT_TRUE(serverNotifications.contains("account/rateLimits/updated"));
    for (const char* method : {"initialize", "account/read", "account/rateLimits/read"})
        EXPECT_TRUE(clientRequests.contains(method)) << method;
    const QJsonObject requests = readJson(out.filePath("ClientRequest.json"))["definitions"].toObject();
    EXPECT_EQ(keys(requests["ClientInfo"].toObject()["properties"]), (QStringList{"name", "title", "version"}));
    EXPECT_TRUE(keys(requests["GetAccountParams"].toObject()["properties"]).contains("refreshToken"));
    EXPECT_TRUE(keys(readJson(out.filePath("v2/GetAccountResponse.json"))["properties"]).contains("account"));
    EXPECT_TRUE(keys(readJson(out.filePath("ClientNotification.json"))["oneOf"].toArray().first()["properties"]["method"])
                    .contains("enum"));
}
