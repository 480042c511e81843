#include "core/system/ToolApplications.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tallix;

namespace {

// A private XDG layout: a user and a system applications folder and a PATH folder.
struct ToolApplicationsFixture : ::testing::Test {
    QTemporaryDir root;
    QString userApps, systemApps, bin;
    ToolApplications::SearchPaths paths;

    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        userApps = root.filePath("home/.local/share/applications");
        systemApps = root.filePath("usr/share/applications");
        bin = root.filePath("bin");
        for (const QString& dir : {userApps, systemApps, bin})
            ASSERT_TRUE(QDir().mkpath(dir));
        paths.applicationFolders = {userApps, systemApps};
        paths.executableFolders = {bin};
    }

    QString program(const QString& name) {
        const QString path = bin + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    static void write(const QString& path, const QByteArray& contents) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    static QByteArray entry(const QByteArray& exec, const QByteArray& extra = {}) {
        return "[Desktop Entry]\nType=Application\nName=Tool\nExec=" + exec + "\n" + extra;
    }
};

} // namespace

TEST(ToolApplications, EveryToolBundleHasAnEntry) {
    for (const QString& id : {"com.openai.codex", "com.openai.chat", "com.anthropic.claudefordesktop",
                              "com.google.Gemini", "com.todesktop.230313mzl4w4u92", "ai.x.grok"}) {
        SCOPED_TRACE(id.toStdString());
        const auto app = ToolApplications::application(id);
        ASSERT_TRUE(app);
        EXPECT_FALSE(app->desktopFileIds.isEmpty());
    }
    // Command-line programs open no window: they never count as the tool's app.
    for (const ToolApplication& app : ToolApplications::table()) {
        for (const QString& name : {"codex", "claude", "gemini", "grok"})
            EXPECT_FALSE(app.executables.contains(name)) << app.bundleIdentifier.toStdString();
    }
    EXPECT_FALSE(ToolApplications::application("com.example.unknown"));
}

TEST(ToolApplications, SplitExecFollowsTheQuotingRules) {
    struct Case {
        QString exec;
        std::optional<QStringList> arguments;
    };
    const Case cases[] = {
        {"cursor --no-sandbox %F", QStringList{"cursor", "--no-sandbox", "%F"}},
        {"  a\t b  ", QStringList{"a", "b"}},
        {R"("/opt/My App/run" --x)", QStringList{"/opt/My App/run", "--x"}},
        {R"(run "say \"hi\"" "a\\b" "\$HOME" "\`x\`")",
         QStringList{"run", R"(say "hi")", R"(a\b)", "$HOME", "`x`"}},
        {R"(run "")", QStringList{"run", ""}},
        {R"(run "unterminated)", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec.toStdString());
        EXPECT_EQ(ToolApplications::splitExec(c.exec), c.arguments);
    }
}

TEST_F(ToolApplicationsFixture, DesktopEntryCommands) {
    const QString tool = program("tool");
    struct Case {
        const char* name;
        QByteArray contents;
        std::optional<QStringList> command;
    };
    const Case cases[] = {
        {"field codes dropped, program resolved on PATH", entry("tool --new-window %U %i"),
         QStringList{tool, "--new-window"}},
        {"absolute program, %% kept as %", entry(tool.toUtf8() + " --rate=50%% --file=%f"),
         QStringList{tool, "--rate=50%", "--file="}},
        // The value's own escapes come first, so "\s" separates like a space.
        {"string escapes", entry("tool\\sa\\t--x"), QStringList{tool, "a", "--x"}},
        {"hidden", entry("tool", "Hidden=true\n"), std::nullopt},
        {"not an application", "[Desktop Entry]\nType=Link\nURL=https://example.com\nExec=tool\n",
         std::nullopt},
        {"no type", "[Desktop Entry]\nExec=tool\n", std::nullopt},
        {"TryExec missing", entry("tool", "TryExec=not-installed\n"), std::nullopt},
        {"TryExec present", entry("tool", "TryExec=tool\n"), QStringList{tool}},
        {"program missing", entry("not-installed --x"), std::nullopt},
        {"relative path program", entry("./tool"), std::nullopt},
        {"unterminated quote", entry("\"tool"), std::nullopt},
        {"only field codes", entry("%F"), std::nullopt},
        {"action group ignored",
         "[Desktop Action new]\nExec=tool --new\n[Desktop Entry]\nType=Application\nExec=tool\n",
         QStringList{tool}},
        {"later group ignored", entry("tool") + "[Desktop Action x]\nExec=other\nHidden=true\n",
         QStringList{tool}},
        {"localised keys are not Exec", entry("tool", "Exec[de]=other\n"), QStringList{tool}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToolApplications::desktopEntryCommand(c.contents, paths.executableFolders), c.command);
    }
}

TEST_F(ToolApplicationsFixture, LocatePrefersDesktopFilesInOrder) {
    const QString cursor = program("cursor");
    const QString cursorApp = program("cursor-app");
    // Nothing installed yet apart from the executable on PATH.
    EXPECT_EQ(ToolApplications::locate("com.todesktop.230313mzl4w4u92", paths),
              (ApplicationLocation{"com.todesktop.230313mzl4w4u92", std::nullopt, {cursor}}));

    // A desktop file of a later id in the user's folder...
    write(userApps + "/co.anysphere.cursor.desktop", entry("cursor-app --from-user"));
    EXPECT_EQ(ToolApplications::locate("com.todesktop.230313mzl4w4u92", paths)->command,
              (QStringList{cursorApp, "--from-user"}));
    // ...loses to the first id, wherever it lies.
    write(systemApps + "/cursor.desktop", entry("cursor-app --from-system %F"));
    const auto located = ToolApplications::locate("com.todesktop.230313mzl4w4u92", paths);
    ASSERT_TRUE(located);
    EXPECT_EQ(located->desktopFilePath, systemApps + "/cursor.desktop");
    EXPECT_EQ(located->command, (QStringList{cursorApp, "--from-system"}));

    // The user's hidden copy of an id masks the system one: the next id is used.
    write(userApps + "/cursor.desktop", entry("cursor-app", "Hidden=true\n"));
    EXPECT_EQ(ToolApplications::locate("com.todesktop.230313mzl4w4u92", paths)->desktopFilePath,
              userApps + "/co.anysphere.cursor.desktop");
}

TEST_F(ToolApplicationsFixture, LocateRejectsWhatIsNotAnInstalledApp) {
    EXPECT_FALSE(ToolApplications::locate("com.openai.codex", paths));
    EXPECT_FALSE(ToolApplications::locate("com.example.unknown", paths));

    // A folder named like a desktop file, an oversized file, a stale entry.
    ASSERT_TRUE(QDir().mkpath(userApps + "/com.openai.codex.desktop"));
    write(systemApps + "/com.openai.chat.desktop", entry("chat") + QByteArray(70 * 1024, '#'));
    program("chat");
    write(systemApps + "/ai.x.grok.desktop", entry("grok-desktop"));
    for (const QString& id : {"com.openai.codex", "com.openai.chat", "ai.x.grok"}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_FALSE(ToolApplications::locate(id, paths));
    }

    // Packaged apps export their desktop files as links; those count.
    const QString gemini = program("gemini-app");
    write(root.filePath("export.desktop"), entry("gemini-app"));
    ASSERT_TRUE(QFile::link(root.filePath("export.desktop"), systemApps + "/com.google.Gemini.desktop"));
    EXPECT_EQ(ToolApplications::locate("com.google.Gemini", paths)->command, QStringList{gemini});
}

TEST(ToolApplications, SearchPathsFromEnvironment) {
    QProcessEnvironment env;
    env.insert("HOME", "/home/ada");
    env.insert("PATH", "/usr/bin::relative/bin:/opt/bin");
    auto paths = ToolApplications::SearchPaths::fromEnvironment(env);
    EXPECT_EQ(paths.applicationFolders,
              (QStringList{"/home/ada/.local/share/applications", "/usr/local/share/applications",
                           "/usr/share/applications"}));
    EXPECT_EQ(paths.executableFolders, (QStringList{"/usr/bin", "/opt/bin"}));

    env.insert("XDG_DATA_HOME", "/data/ada/");
    env.insert("XDG_DATA_DIRS", "/var/lib/flatpak/exports/share:share:/usr/share/");
    paths = ToolApplications::SearchPaths::fromEnvironment(env);
    EXPECT_EQ(paths.applicationFolders,
              (QStringList{"/data/ada/applications", "/var/lib/flatpak/exports/share/applications",
                           "/usr/share/applications"}));

    env.insert("XDG_DATA_HOME", "relative");
    EXPECT_EQ(ToolApplications::SearchPaths::fromEnvironment(env).applicationFolders.first(),
              "/home/ada/.local/share/applications");
}
