// Against the real Codex command-line program, installed from npm into the build folder.
#include "CodexPayloadFixtures.h"
#include "CodexTestSupport.h"
#include "RealCodex.h"

#include "core/codex/CodexExecutableResolver.h"
#include "core/codex/CodexUsageProvider.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <unistd.h>

using namespace tallix;
using namespace tallix::test;

namespace {

// The process and every process below it.
QList<qint64> processTree(qint64 root) {
    QList<qint64> tree{root};
    for (qsizetype i = 0; i < tree.size(); ++i)
        tree.append(childrenOf(tree[i]));
    return tree;
}

QStringList keys(const QJsonValue& object) {
    return object.toObject().keys();
}

bool hasType(const QJsonValue& value, const QString& type) {
    if (type == "null")
        return value.isNull();
    if (type == "boolean")
        return value.isBool();
    if (type == "integer")
        return value.isDouble() && value.toDouble() == std::round(value.toDouble());
    if (type == "number")
        return value.isDouble();
    if (type == "string")
        return value.isString();
    if (type == "array")
        return value.isArray();
    if (type == "object")
        return value.isObject();
    return false;
}

// Where a value does not fit a JSON schema (the parts the server's schemas use); empty
// when it fits. A member the schema does not name counts too: a fixture should hold only
// what the server may send.
QStringList misfits(const QJsonValue& value, const QJsonObject& schema, const QJsonObject& definitions,
                    const QString& path) {
    if (schema.contains("$ref")) {
        const QString name = schema["$ref"].toString().section('/', -1);
        if (!definitions.contains(name))
            return {path + ": unknown definition " + name};
        return misfits(value, definitions[name].toObject(), definitions, path);
    }
    QStringList found;
    for (const QJsonValue& part : schema["allOf"].toArray())
        found += misfits(value, part.toObject(), definitions, path);
    for (const char* choice : {"anyOf", "oneOf"}) {
        if (!schema.contains(choice))
            continue;
        // Reported against the alternative of the value's own kind, where there is one.
        std::optional<QStringList> closest;
        qsizetype closestRank = 0;
        for (const QJsonValue& part : schema[choice].toArray()) {
            const QStringList partMisfits = misfits(value, part.toObject(), definitions, path);
            const bool otherKind = std::any_of(partMisfits.begin(), partMisfits.end(), [&](const QString& m) {
                return m.startsWith(path + ": not of type");
            });
            const qsizetype rank = otherKind ? 1000000 : partMisfits.size();
            if (!closest || rank < closestRank) {
                closest = partMisfits;
                closestRank = rank;
            }
        }
        if (closest)
            found += *closest;
    }
    if (schema.contains("type")) {
        const QJsonValue type = schema["type"];
        const QJsonArray types = type.isArray() ? type.toArray() : QJsonArray{type};
        if (std::none_of(types.begin(), types.end(),
                         [&](const QJsonValue& t) { return hasType(value, t.toString()); }))
            return found +
                   QStringList{path + ": not of type " + QJsonDocument(types).toJson(QJsonDocument::Compact)};
    }
    if (schema.contains("enum") && !schema["enum"].toArray().contains(value))
        found += path + ": not one of the listed values";
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        const QJsonObject properties = schema["properties"].toObject();
        for (const QJsonValue& required : schema["required"].toArray()) {
            if (!object.contains(required.toString()))
                found += path + ": lacks " + required.toString();
        }
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString at = path + "." + it.key();
            if (properties.contains(it.key()))
                found += misfits(it.value(), properties[it.key()].toObject(), definitions, at);
            else if (schema["additionalProperties"].isObject())
                found += misfits(it.value(), schema["additionalProperties"].toObject(), definitions, at);
            else if (schema.contains("properties"))
                found += at + ": not in the schema";
        }
    }
    if (value.isArray() && schema["items"].isObject()) {
        const QJsonArray items = value.toArray();
        for (qsizetype i = 0; i < items.size(); ++i)
            found += misfits(items[i], schema["items"].toObject(), definitions,
                             path + QStringLiteral("[%1]").arg(i));
    }
    return found;
}

QStringList fixtureMisfits(const char* fixture, const QJsonObject& schema) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(fixture, &error);
    if (error.error != QJsonParseError::NoError)
        return {"not JSON: " + error.errorString()};
    return misfits(document.object(), schema, schema["definitions"].toObject(), "$");
}

} // namespace

TEST(CodexCli, ProviderFindsNoAccountAndLeavesNoChildBehind) {
    if (!installation().binFolder)
        GTEST_SKIP() << "The Codex command-line program could not be installed from npm: "
                     << installation().failure.toStdString();
    QTemporaryDir home;
    const QProcessEnvironment environment = isolatedEnvironment(home.path(), *installation().binFolder);
    // The resolver finds the installed program on PATH.
    ASSERT_EQ(CodexExecutableResolver::resolve(environment), *installation().binFolder + "/codex");

    const RealAppServer server = realAppServer(environment, kRequestTimeout);
    ProcessLineTransport* transportView = server.transport;
    CodexUsageProvider provider(server.connection);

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
    startSchemaGeneration(generate, home.path(), out.path());
    ASSERT_TRUE(generate.waitForFinished(hangGuardMs)); // killed with its QProcess otherwise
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

    // The payloads the decoder and provider tests use are shapes this server may send.
    const QJsonObject account = readJson(out.filePath("v2/GetAccountResponse.json"));
    const struct {
        const char* name;
        const char* fixture;
        const QJsonObject& schema;
    } fixtureChecks[] = {
        {"kRateLimitsRead", fixtures::kRateLimitsRead, read},
        {"kRateLimitsReadTwoLimits", fixtures::kRateLimitsReadTwoLimits, read},
        {"kRateLimitsUpdated", fixtures::kRateLimitsUpdated, pushed},
        {"kAccountSignedIn", fixtures::kAccountSignedIn, account},
        {"kAccountSignedOut", fixtures::kAccountSignedOut, account},
    };
    const auto misfitText = [](const char* fixture, const QJsonObject& schema) {
        return fixtureMisfits(fixture, schema).join('\n').toStdString();
    };
    for (const auto& check : fixtureChecks)
        EXPECT_EQ(misfitText(check.fixture, check.schema), "") << check.name;
    // The check itself sees a misspelt member and a value of the wrong kind.
    EXPECT_EQ(misfitText(R"({"rateLimits": {"primary": {"usedPercnt": 1}}})", pushed),
              "$.rateLimits.primary: lacks usedPercent\n$.rateLimits.primary.usedPercnt: not in the schema");
    EXPECT_EQ(misfitText(R"({"rateLimits": {"primary": {"usedPercent": 1.5}}})", pushed),
              R"($.rateLimits.primary.usedPercent: not of type ["integer"])");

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
    EXPECT_EQ(keys(requests["ClientInfo"].toObject()["properties"]),
              (QStringList{"name", "title", "version"}));
    EXPECT_TRUE(keys(requests["GetAccountParams"].toObject()["properties"]).contains("refreshToken"));
    EXPECT_TRUE(keys(readJson(out.filePath("v2/GetAccountResponse.json"))["properties"]).contains("account"));
    EXPECT_TRUE(keys(readJson(out.filePath("ClientNotification.json"))["oneOf"]
                         .toArray()
                         .first()["properties"]["method"])
                    .contains("enum"));
}
