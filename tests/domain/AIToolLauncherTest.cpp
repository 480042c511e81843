#include "core/domain/AIToolLauncher.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace tallix;

namespace {

// Records what would be started or opened, with a chosen set of installed applications.
struct LauncherFixture : ::testing::Test {
    QSet<QString> installed;
    QStringList launched;
    QList<QUrl> opened;

    AIToolLauncher launcher() {
        AIToolLauncher l;
        l.findApplication = [this](const QString& bundleIdentifier) -> std::optional<ApplicationLocation> {
            if (!installed.contains(bundleIdentifier))
                return std::nullopt;
            return ApplicationLocation{bundleIdentifier, std::nullopt, {"/usr/bin/" + bundleIdentifier}};
        };
        l.launchApplication = [this](const ApplicationLocation& location) {
            launched << location.bundleIdentifier;
        };
        l.openURL = [this](const QUrl& url) { opened << url; };
        return l;
    }
};

const AIToolDescriptor chatGPT = AIToolDescriptor::descriptor(AIToolID::chatGPT());

} // namespace

TEST(AIToolLauncherURL, CodexTaskURLEncodesThePath) {
    struct Case {
        QString id;
        std::optional<QString> url;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"abc", "codex://threads/abc"},
        {"thr_1/2", "codex://threads/thr_1%2F2"},
        {"019a-7f~x.y", "codex://threads/019a-7f~x.y"},
        {"a b?c#d", "codex://threads/a%20b%3Fc%23d"},
        {"../../etc", "codex://threads/..%2F..%2Fetc"},
        {"é", "codex://threads/%C3%A9"},
        {"a%2Fb", "codex://threads/a%252Fb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const auto url = AIToolLauncher::codexTaskURL(c.id);
        ASSERT_EQ(url.has_value(), c.url.has_value());
        if (url) {
            EXPECT_EQ(QString::fromLatin1(url->toEncoded()), *c.url);
            EXPECT_EQ(url->scheme(), "codex");
            EXPECT_EQ(url->host(), "threads");
        }
    }
}

TEST_F(LauncherFixture, OpenPrefersTheFirstInstalledApplication) {
    installed = {"com.openai.codex", "com.openai.chat"};
    launcher().open(chatGPT);
    installed = {"com.openai.chat"};
    launcher().open(chatGPT);
    EXPECT_EQ(launched, (QStringList{"com.openai.codex", "com.openai.chat"}));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(LauncherFixture, OpenFallsBackToTheWebPageThenToNothing) {
    launcher().open(chatGPT);
    EXPECT_EQ(opened, QList<QUrl>{*chatGPT.webURL});

    opened.clear();
    launcher().open(AIToolDescriptor::descriptor(AIToolID("remote-7f3a")));
    AIToolDescriptor hostile = AIToolDescriptor::descriptor(AIToolID("remote-7f3a"));
    hostile.webURL = QUrl("file:///usr/bin/xterm");
    launcher().open(hostile);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(launched.isEmpty());
}

TEST_F(LauncherFixture, OpenCodexUsesOnlyTheCodexApp) {
    installed = {"com.openai.chat"};
    launcher().openCodex();
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_EQ(opened, QList<QUrl>{AIToolLauncher::codexWebsiteURL()});

    installed = {"com.openai.codex"};
    opened.clear();
    launcher().openCodex();
    EXPECT_EQ(launched, QStringList{"com.openai.codex"});
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(LauncherFixture, OpenCodexTaskHandsTheDeepLinkToTheDesktop) {
    installed = {"com.openai.codex"};
    launcher().openCodexTask("");
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(launched.isEmpty());

    launcher().openCodexTask("thr_1/2");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toEncoded(), "codex://threads/thr_1%2F2");
    EXPECT_TRUE(launched.isEmpty());
}
