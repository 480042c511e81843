// The Codex agent provider against the real Codex command-line program.
#include "CodexTestSupport.h"
#include "RealCodex.h"

#include "core/codex/CodexAgentProvider.h"
#include "core/codex/CodexExecutableResolver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;

namespace {

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown error";
    }
}

} // namespace

TEST(CodexAgentCli, NoThreadsGiveNoTasksAndNoError) {
    if (!installation().binFolder)
        GTEST_SKIP() << "The Codex command-line program could not be installed from npm: "
                     << installation().failure.toStdString();
    QTemporaryDir home;
    const QProcessEnvironment environment = isolatedEnvironment(home.path(), *installation().binFolder);
    const RealAppServer server = realAppServer(environment, kRequestTimeout);
    ProcessLineTransport* transportView = server.transport;
    CodexAgentProvider provider(server.connection);

    const auto outcome = test::awaitOutcome(provider.refresh());
    ASSERT_FALSE(outcome.error) << describe(outcome.error);
    EXPECT_TRUE(outcome.value->isEmpty());
    // Asked again on the same child.
    const qint64 pid = transportView->processId();
    EXPECT_TRUE(test::await(provider.refresh()).isEmpty());
    EXPECT_EQ(transportView->processId(), pid);

    test::await(provider.stop());
    EXPECT_TRUE(waitUntil([pid] { return processGone(pid); }));
    QCoreApplication::processEvents();
}

TEST(CodexAgentCli, SchemaHasTheMembersTheProviderUses) {
    if (!installation().binFolder)
        GTEST_SKIP() << "The Codex command-line program could not be installed from npm: "
                     << installation().failure.toStdString();
    QTemporaryDir home, out;
    QProcess generate;
    startSchemaGeneration(generate, home.path(), out.path());
    ASSERT_TRUE(generate.waitForFinished(hangGuardMs));
    ASSERT_EQ(generate.exitCode(), 0);

    const QJsonObject params = readJson(out.filePath("v2/ThreadListParams.json"));
    const QJsonObject paramMembers = params["properties"].toObject();
    for (const char* member : {"archived", "limit", "sortDirection", "sortKey", "useStateDbOnly"})
        EXPECT_TRUE(paramMembers.contains(member)) << member;
    const QJsonObject paramTypes = params["definitions"].toObject();
    EXPECT_TRUE(paramTypes["ThreadSortKey"].toObject()["enum"].toArray().contains("recency_at"));
    EXPECT_TRUE(paramTypes["SortDirection"].toObject()["enum"].toArray().contains("desc"));

    const QJsonObject response = readJson(out.filePath("v2/ThreadListResponse.json"));
    EXPECT_TRUE(response["required"].toArray().contains("data"));
    const QJsonObject definitions = response["definitions"].toObject();
    const QJsonObject thread = definitions["Thread"].toObject()["properties"].toObject();
    for (const char* member : {"id", "path", "updatedAt", "name", "preview", "cwd", "gitInfo"})
        EXPECT_TRUE(thread.contains(member)) << member;
    EXPECT_EQ(thread["updatedAt"].toObject()["type"].toString(), "integer");
    EXPECT_TRUE(definitions["GitInfo"].toObject()["properties"].toObject().contains("branch"));

    QStringList clientRequests;
    for (const QJsonValue& v : readJson(out.filePath("ClientRequest.json"))["oneOf"].toArray())
        clientRequests += v["properties"]["method"]["enum"].toArray().first().toString();
    EXPECT_TRUE(clientRequests.contains("thread/list"));
}
