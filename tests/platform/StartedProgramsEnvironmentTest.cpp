// The shader-cache switch Tallix sets for its own run reaches none of the programs it starts,
// each started as Tallix starts its kind, while what the user set reaches them all.
#include "core/async/ChildProcess.h"
#include "core/codex/ProcessLineTransport.h"
#include "core/git/reading/GitClient.h"
#include "core/grok/GrokBuildCLI.h"
#include "platform/DesktopLauncher.h"
#include "platform/FolderActions.h"

#include "support/AwaitTask.h"
#include "support/ProcessChecks.h"
#include "support/TallixOnlySetting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace tallix;
using namespace std::chrono_literals;

namespace {

constexpr char tallixOnly[] = "MESA_SHADER_CACHE_DISABLE";
constexpr char usersOwn[] = "TALLIX_TEST_USERS_CHOICE";

// A program that writes what it was given of both variables to record, shell built-ins only
// (an opener's PATH may hold nothing else), the last line once all is written.
bool writeRecorder(const QString& path, const QString& record) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(
        QStringLiteral("#!/bin/sh\n{ echo \"%1=${%1-unset}\"; echo \"%2=${%2-unset}\"; echo end; } > '%3'\n")
            .arg(QLatin1String(tallixOnly), QLatin1String(usersOwn), record)
            .toUtf8());
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A variable of this process; nothing when it is unset.
std::optional<QByteArray> currentValue(const char* name) {
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

struct Kind {
    const char* name;
    const char* program; // the name it is found by, in bin
    // Starts it as Tallix does, with bin and the folder to work in.
    std::function<void(const QString& bin, const QString& folder)> start;
};

} // namespace

TEST(StartedProgramsEnvironment, WhatTallixSetsForItselfReachesNoProgramItStarts) {
    const auto settle = 10min;
    const QList<Kind> kinds = {
        {"git", "git",
         [](const QString& bin, const QString& folder) {
             test::awaitOrThrow(
                 GitClient(bin + QStringLiteral("/git")).run(folder, {QStringLiteral("status")}, 60s));
         }},
        {"a tool run to its end", "tar",
         [](const QString& bin, const QString&) {
             ProcessRequest request;
             request.program = bin + QStringLiteral("/tar");
             request.environment = QProcessEnvironment::systemEnvironment();
             test::awaitOrThrow(runProcess(request));
         }},
        {"Codex's app-server", "codex",
         [](const QString& bin, const QString&) {
             ProcessLineTransport transport([bin] { return std::optional(bin + QStringLiteral("/codex")); },
                                            {QStringLiteral("app-server")});
             test::awaitOrThrow(transport.start());
             // Stopped only once it has written, or the stop could end it first.
             test::spinUntil([&] { return !transport.isReading(); }, test::hangGuardMs);
             test::awaitOrThrow(transport.stop());
         }},
        {"Grok's program", "grok",
         [](const QString& bin, const QString&) {
             QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
             environment.insert(QStringLiteral("GROK_HOME"), QFileInfo(bin).path());
             EXPECT_TRUE(test::awaitOrThrow(GrokBuildCLI::refreshSignIn(60s, environment)));
         }},
        {"a terminal opened in a folder", "x-terminal-emulator",
         [settle](const QString& bin, const QString& folder) {
             QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
             environment.insert(QStringLiteral("PATH"), bin);
             FolderActions::openInTerminal(folder, {}, environment, settle);
         }},
        {"the folder opener", "xdg-open",
         [settle](const QString& bin, const QString& folder) {
             QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
             environment.insert(QStringLiteral("PATH"), bin);
             DesktopLauncher::openFolder(folder, {}, environment, settle);
         }},
        {"an AI tool's application", "tool",
         [](const QString& bin, const QString&) {
             ApplicationLocation location;
             location.command = {bin + QStringLiteral("/tool"), QStringLiteral("--new-window")};
             EXPECT_TRUE(DesktopLauncher::launch(location));
         }},
        {"a web page or a deep link", "xdg-open",
         [](const QString& bin, const QString&) {
             // Found on Tallix's own PATH, as the desktop's URL opener is.
             const QByteArray path = qgetenv("PATH");
             qputenv("PATH", QFile::encodeName(bin));
             DesktopLauncher::openURL(QUrl(QStringLiteral("https://example.com/usage")));
             qputenv("PATH", path);
         }},
    };

    const std::optional<QByteArray> found = currentValue(tallixOnly);
    const std::optional<QByteArray> users = currentValue(usersOwn);
    qputenv(usersOwn, "kept");
    const test::TallixOnlySetting tallixOnlySetting(tallixOnly, "true");
    const auto restore = qScopeGuard([&] {
        if (users)
            qputenv(usersOwn, *users);
        else
            qunsetenv(usersOwn);
    });
    ASSERT_EQ(qgetenv(tallixOnly), "true");
    const QByteArray expected =
        QByteArray(tallixOnly) + '=' + found.value_or("unset") + '\n' + usersOwn + "=kept\nend\n";

    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString bin = dir.filePath(QStringLiteral("bin"));
        const QString folder = dir.filePath(QStringLiteral("work"));
        ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(folder));
        const QString record = dir.filePath(QStringLiteral("record"));
        ASSERT_TRUE(writeRecorder(bin + u'/' + QLatin1String(kind.program), record));
        kind.start(bin, folder);
        ASSERT_TRUE(test::spinUntil([&] { return readAll(record).endsWith("end\n"); }, test::hangGuardMs));
        EXPECT_EQ(readAll(record).toStdString(), expected.toStdString());
        ASSERT_TRUE(test::spinUntil([] { return test::openersRunning() == 0; }, test::hangGuardMs));
    }
    // Tallix itself still runs with it.
    EXPECT_EQ(qgetenv(tallixOnly), "true");
}
