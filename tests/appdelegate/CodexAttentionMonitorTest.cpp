// Which tool a window belongs to, and when the attention monitor says so.
#include "DelegateFixture.h"

#include "app/CodexAttentionMonitor.h"
#include "platform/X11FrontmostApplicationSource.h"

namespace tallix::test {
namespace {

std::optional<ApplicationLocation> desktopFile(const QString& bundleIdentifier, const QStringList& command) {
    return ApplicationLocation{bundleIdentifier, QStringLiteral("/usr/share/applications/x.desktop"),
                               command};
}

TEST(CodexAttentionMonitorTest, BundleIdentifiersOfTheCodexAndChatGPTAppsBothMeanChatGPT) {
    const QHash<QString, AIToolID> tools = CodexAttentionMonitor::toolsByBundleIdentifier();
    EXPECT_EQ(tools.value("com.openai.codex"), AIToolID::chatGPT());
    EXPECT_EQ(tools.value("com.openai.chat"), AIToolID::chatGPT());
    EXPECT_EQ(tools.value("com.anthropic.claudefordesktop"), AIToolID::claude());
    EXPECT_EQ(tools.value("com.todesktop.230313mzl4w4u92"), AIToolID::cursor());
    EXPECT_EQ(tools.value("ai.x.grok"), AIToolID::grok());
}

TEST(CodexAttentionMonitorTest, MapsTheExecutableOfTheActiveWindowToItsTool) {
    // Cursor installed from a desktop file that runs its own program; Claude's desktop file
    // starts through env, which names no tool; the Codex app through flatpak.
    const auto locate = [](const QString& bundleIdentifier) -> std::optional<ApplicationLocation> {
        if (bundleIdentifier == "com.todesktop.230313mzl4w4u92")
            return desktopFile(bundleIdentifier, {"/opt/Cursor/cursor-bin", "--no-sandbox"});
        if (bundleIdentifier == "com.anthropic.claudefordesktop")
            return desktopFile(bundleIdentifier, {"/usr/bin/env", "ELECTRON=1", "/opt/claude/claude"});
        if (bundleIdentifier == "com.openai.codex")
            return desktopFile(bundleIdentifier, {"/usr/bin/flatpak", "run", "com.openai.codex"});
        return std::nullopt;
    };
    const QHash<QString, AIToolID> tools =
        CodexAttentionMonitor::toolsByExecutableName(ToolApplications::table(), locate);

    struct Case {
        const char* executable;
        std::optional<AIToolID> tool;
    };
    const Case cases[] = {
        {"/usr/bin/cursor", AIToolID::cursor()},
        {"/opt/Cursor/cursor-bin", AIToolID::cursor()},
        {"/tmp/.mount_Cursor/cursor", AIToolID::cursor()},
        {"/usr/share/cursor/cursor (deleted)", AIToolID::cursor()},
        {"/opt/claude-desktop/claude-desktop", AIToolID::claude()},
        {"/usr/bin/env", std::nullopt},
        {"/usr/bin/flatpak", std::nullopt},
        // The command-line programs open no windows of their own.
        {"/usr/local/bin/codex", std::nullopt},
        {"/usr/lib/firefox/firefox", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodexAttentionMonitor::tool(c.executable, tools), c.tool) << c.executable;
}

TEST(CodexAttentionMonitorTest, StartsOnceAcknowledgesWhileWatchingAndStops) {
    auto source = std::make_unique<DrivenFrontmostSource>();
    DrivenFrontmostSource* driven = source.get();
    QList<AIToolID> acknowledged;
    CodexAttentionMonitor monitor(std::move(source), [&](const AIToolID& tool) { acknowledged << tool; });
    monitor.loadTools = []() -> QCoro::Task<QHash<QString, AIToolID>> {
        co_return QHash<QString, AIToolID>{{"grok-desktop", AIToolID::grok()}};
    };

    emit driven->seen("/usr/bin/cursor");
    EXPECT_TRUE(acknowledged.isEmpty());
    monitor.start();
    monitor.start();
    EXPECT_EQ(driven->starts, 1);
    emit driven->seen("/usr/bin/cursor");
    emit driven->seen("/usr/bin/grok-desktop");
    emit driven->seen("/usr/bin/xterm");
    EXPECT_EQ(acknowledged, QList<AIToolID>({AIToolID::cursor(), AIToolID::grok()}));

    monitor.stop();
    EXPECT_EQ(driven->stops, 1);
    emit driven->seen("/usr/bin/cursor");
    EXPECT_EQ(acknowledged.size(), 2);
}

TEST(X11FrontmostApplicationSourceTest, WatchesNothingOffX11) {
    ASSERT_NE(QGuiApplication::platformName(), QLatin1String("xcb"));
    X11FrontmostApplicationSource source;
    EXPECT_FALSE(source.start());
    EXPECT_FALSE(source.watchesPresses());
}

} // namespace
} // namespace tallix::test
