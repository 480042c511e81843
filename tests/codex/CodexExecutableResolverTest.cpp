#include "core/codex/CodexExecutableResolver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tallix;

namespace {

QProcessEnvironment env(std::initializer_list<std::pair<QString, QString>> values) {
    QProcessEnvironment e;
    for (const auto& [key, value] : values)
        e.insert(key, value);
    return e;
}

void writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    file.setPermissions(permissions);
}

constexpr auto kExecutable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto kPlain = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

TEST(CodexExecutableResolver, CandidateOrder) {
    struct Case {
        const char* name;
        QProcessEnvironment environment;
        QStringList expected;
    };
    const QStringList fallbacks{"/usr/local/bin/codex", "/usr/bin/codex"};
    const Case cases[] = {
        {"empty environment", env({}), fallbacks},
        {"PATH entries first, then home, then system folders",
         env({{"PATH", "/opt/a:/opt/b/"}, {"HOME", "/home/u"}}),
         QStringList{"/opt/a/codex", "/opt/b/codex", "/home/u/.local/bin/codex"} + fallbacks},
        {"empty and relative PATH entries are skipped", env({{"PATH", ":bin:/usr/bin::./x:"}}),
         QStringList{"/usr/bin/codex"} + fallbacks},
        {"an empty HOME adds no home candidate", env({{"HOME", ""}}), fallbacks},
        {"npm prefix from the environment comes last", env({{"NPM_CONFIG_PREFIX", "/opt/npm"}}),
         fallbacks + QStringList{"/opt/npm/bin/codex"}},
        {"relative npm prefix is ignored", env({{"npm_config_prefix", "npm"}}), fallbacks},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodexExecutableResolver::candidates(c.environment), c.expected) << c.name;
}

TEST(CodexExecutableResolver, NpmrcPrefix) {
    const auto e = env({{"HOME", "/home/u"}, {"BASE", "/srv"}});
    struct Case {
        QByteArray npmrc;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"prefix=/opt/npm\n", "/opt/npm"},
        {"; comment\n  prefix = ~/.npm-global  \n", "/home/u/.npm-global"},
        {"prefix=\"/quoted path\"\n", "/quoted path"},
        {"prefix=${BASE}/npm ; trailing comment\n", "/srv/npm"},
        {"prefix=${MISSING}/npm\n", std::nullopt},
        {"prefix=${MISSING?}/npm\n", "/npm"},
        {"prefix=/first\nprefix=/second\n", "/second"},
        {"[section]\nprefix=/in/section\n", std::nullopt},
        {"prefix=relative/npm\n", std::nullopt},
        {"registry=https://example.invalid/\n", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodexExecutableResolver::npmrcPrefix(c.npmrc, e), c.expected) << c.npmrc.constData();
}

TEST(CodexExecutableResolver, ResolvesFirstExecutableCandidate) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a"), b = dir.filePath("b"), c = dir.filePath("c");
    writeFile(a + "/codex", "#!/bin/sh\n", kPlain);      // exists, not executable
    QDir().mkpath(b + "/codex");                         // a folder, not a program
    writeFile(c + "/codex", "#!/bin/sh\n", kExecutable); // the one
    const auto e = env({{"PATH", a + ":" + b + ":" + c}});
    EXPECT_EQ(CodexExecutableResolver::resolve(e), c + "/codex");

    // A link to a program counts, and is returned as found.
    const QString linked = dir.filePath("linked");
    QDir().mkpath(linked);
    ASSERT_TRUE(QFile::link(c + "/codex", linked + "/codex"));
    EXPECT_EQ(CodexExecutableResolver::resolve(env({{"PATH", linked}})), linked + "/codex");

    EXPECT_EQ(CodexExecutableResolver::resolve(env({{"PATH", a}}), [](const QString&) { return false; }),
              std::nullopt);
}

TEST(CodexExecutableResolver, FindsProgramsInHomeAndNpmPrefix) {
    QTemporaryDir home;
    writeFile(home.filePath(".npm-global/bin/codex"), "#!/bin/sh\n", kExecutable);
    writeFile(home.filePath(".npmrc"), "prefix=~/.npm-global\n", kPlain);
    const auto e = env({{"HOME", home.path()}, {"PATH", "/nonexistent"}});
    QStringList tested;
    const auto found = CodexExecutableResolver::resolve(e, [&](const QString& path) {
        tested.append(path);
        return CodexExecutableResolver::isExecutableFile(path);
    });
    EXPECT_EQ(found, home.filePath(".npm-global/bin/codex"));
    EXPECT_EQ(tested.first(), "/nonexistent/codex");
    EXPECT_EQ(tested.at(1), home.filePath(".local/bin/codex"));

    // ~/.local/bin comes before the npm prefix.
    writeFile(home.filePath(".local/bin/codex"), "#!/bin/sh\n", kExecutable);
    EXPECT_EQ(CodexExecutableResolver::resolve(e), home.filePath(".local/bin/codex"));
}

TEST(CodexExecutableResolver, NpmrcThatIsALinkIsNotRead) {
    QTemporaryDir home;
    writeFile(home.filePath("elsewhere"), "prefix=/opt/linked\n", kPlain);
    ASSERT_TRUE(QFile::link(home.filePath("elsewhere"), home.filePath(".npmrc")));
    EXPECT_EQ(CodexExecutableResolver::npmGlobalPrefix(env({{"HOME", home.path()}})), std::nullopt);
}
