#include "core/domain/AIToolDescriptor.h"
#include "core/domain/QuotaSnapshot.h"

#include <gtest/gtest.h>

using namespace tallix;

TEST(AIToolDescriptor, TableRowsInOrder) {
    QStringList ids, names;
    for (const AIToolDescriptor& row : AIToolDescriptor::all()) {
        ids << row.id.rawValue;
        names << row.name;
        ASSERT_TRUE(row.webURL);
        EXPECT_TRUE(AIToolDescriptor::isWebAddress(*row.webURL));
    }
    EXPECT_EQ(ids, (QStringList{"chatGPT", "claude", "gemini", "cursor", "grok"}));
    EXPECT_EQ(names, (QStringList{"ChatGPT", "Claude", "Gemini", "Cursor", "Grok Build"}));
    EXPECT_EQ(AIToolDescriptor::all().first().bundleIdentifiers,
              (QStringList{"com.openai.codex", "com.openai.chat"}));
}

TEST(AIToolDescriptor, LookupByIdFallsBackForUnknownIds) {
    EXPECT_EQ(AIToolDescriptor::descriptor(AIToolID("grok")).name, "Grok Build");
    EXPECT_EQ(AIToolDescriptor::descriptor(AIToolID("cursor")).systemImage, "cursorarrow.rays");

    // Identifiers are case-sensitive: "ChatGPT" is not a table row.
    for (const QString& raw : {QString("remote-7f3a"), QString("ChatGPT"), QString()}) {
        SCOPED_TRACE(raw.toStdString());
        const AIToolDescriptor row = AIToolDescriptor::descriptor(AIToolID(raw));
        EXPECT_EQ(row, (AIToolDescriptor{AIToolID(raw), raw, "cpu", {}, std::nullopt}));
    }
}

TEST(AIToolDescriptor, SnapshotOverridesNameSymbolAndPage) {
    QuotaSnapshot work;
    work.toolID = AIToolID::claude();
    work.toolName = QString("Claude (work)");
    const AIToolDescriptor claude = AIToolDescriptor::descriptor(AIToolID::claude());
    AIToolDescriptor expected = claude;
    expected.name = "Claude (work)";
    EXPECT_EQ(AIToolDescriptor::descriptor(work), expected);

    QuotaSnapshot remote;
    remote.toolID = AIToolID("remote-7f3a");
    remote.toolName = QString("Build box");
    remote.toolSystemImage = QString("hammer");
    remote.toolWebURL = QUrl("https://example.com/dashboard");
    EXPECT_EQ(
        AIToolDescriptor::descriptor(remote),
        (AIToolDescriptor{
            AIToolID("remote-7f3a"), "Build box", "hammer", {}, QUrl("https://example.com/dashboard")}));
}

TEST(AIToolDescriptor, SnapshotPageMustBeAWebAddress) {
    // The page of a remote tool comes through the relay; only http(s) may reach the opener.
    const QString rejected[] = {
        "file:///etc/passwd", "javascript:alert(1)", "codex://threads/x", "ftp://example.com/",
        "https://",           "/usr/bin/xterm",      "smb://host/share"};
    for (const QString& page : rejected) {
        SCOPED_TRACE(page.toStdString());
        QuotaSnapshot remote;
        remote.toolID = AIToolID("remote-1");
        remote.toolWebURL = QUrl(page);
        EXPECT_FALSE(AIToolDescriptor::descriptor(remote).webURL);

        QuotaSnapshot claude;
        claude.toolID = AIToolID::claude();
        claude.toolWebURL = QUrl(page);
        EXPECT_EQ(AIToolDescriptor::descriptor(claude).webURL,
                  AIToolDescriptor::descriptor(AIToolID::claude()).webURL);
    }
    QuotaSnapshot plain;
    plain.toolID = AIToolID("remote-1");
    plain.toolWebURL = QUrl("HTTP://example.com/");
    EXPECT_EQ(AIToolDescriptor::descriptor(plain).webURL, QUrl("HTTP://example.com/"));
}
