#pragma once
// The installed Codex program in the tests that talk to it: its app-server started the way
// Tallix starts it, its JSON schemas written out, and those schema files read.
#include "CodexCliInstallation.h"
#include "support/HangGuard.h"

#include "core/async/Clock.h"
#include "core/codex/CodexExecutableResolver.h"
#include "core/codex/JSONRPCConnection.h"
#include "core/codex/ProcessLineTransport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace tallix::test {

// The real program's start, answers, exit and schema generation are awaited until the hang guard,
// which no busy machine makes it reach: only a program that hangs does. The suites that talk to it
// have CTest entries of their own (tests/codex/CMakeLists.txt), so one that hangs at every step
// still ends within its entry's time-out.
constexpr auto kRequestTimeout = std::chrono::milliseconds(hangGuardMs);

struct RealAppServer {
    std::shared_ptr<JSONRPCConnection> connection;
    ProcessLineTransport* transport = nullptr; // owned by the connection
};

// An app-server connection to the program that environment's PATH leads to.
inline RealAppServer realAppServer(const QProcessEnvironment& environment,
                                   std::chrono::milliseconds requestTimeout) {
    ProcessLineTransport::Options options;
    options.environment = environment;
    auto transport = std::make_unique<ProcessLineTransport>(
        [environment] { return CodexExecutableResolver::resolve(environment); }, QStringList{"app-server"},
        options);
    RealAppServer server;
    server.transport = transport.get();
    server.connection = std::make_shared<JSONRPCConnection>(
        std::move(transport), JSONRPCConnection::Options{Clock::live(), requestTimeout});
    return server;
}

// Starts the installed program writing the app-server's JSON schemas into folder.
inline void startSchemaGeneration(QProcess& generate, const QString& home, const QString& folder) {
    generate.setProcessEnvironment(isolatedEnvironment(home, *installation().binFolder));
    generate.start(*installation().binFolder + "/codex",
                   {"app-server", "generate-json-schema", "--out", folder});
}

inline QJsonObject readJson(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace tallix::test
