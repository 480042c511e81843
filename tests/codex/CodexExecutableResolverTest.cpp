#include "core/codex/CodexExecutableResolver.h"
#include "core/tools/UserProgramFinder.h"

#include "support/AwaitTask.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tallix;

namespace {

constexpr auto kExecutable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto kPlain = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

void writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    file.setPermissions(permissions);
}

// "~" at the start of a text stands for the temporary home.
QString expand(const QString& text, const QString& home) {
    return text.startsWith(u'~') ? home + text.mid(1) : text;
}

QProcessEnvironment environment(const QList<std::pair<QString, QString>>& values, const QString& home) {
    QProcessEnvironment e;
    for (const auto& [key, value] : values)
        e.insert(key, expand(value, home));
    return e;
}

// What the home folder holds: files with their text, and empty folders.
struct Layout {
    QList<std::pair<QString, QByteArray>> files;
    QStringList folders;

    void create(const QString& home) const {
        for (const auto& [path, text] : files)
            writeFile(expand(path, home), text, kPlain);
        for (const QString& folder : folders)
            QDir().mkpath(expand(folder, home));
    }
};

const QStringList kHomeOnly = {
    "~/.local/bin/codex",
    "/usr/local/bin/codex",
    "/usr/bin/codex",
    "~/.npm-global/bin/codex",
    "~/.volta/bin/codex",
    "~/.bun/bin/codex",
    "~/.local/share/pnpm/codex",
    "~/.local/share/fnm/aliases/default/bin/codex",
};

// The home-only list with `extra` placed right before fnm's default, where nvm's folder goes.
QStringList withNvm(const QString& extra) {
    QStringList list = kHomeOnly;
    list.insert(list.size() - 1, extra);
    return list;
}

const QStringList kNodeVersions = {"~/.nvm/versions/node/v9.11.2", "~/.nvm/versions/node/v18.20.0",
                                   "~/.nvm/versions/node/v20.9.0", "~/.nvm/versions/node/v20.11.0",
                                   "~/.nvm/versions/node/v22.1.0"};

struct CandidateCase {
    const char* name;
    Layout layout;
    QList<std::pair<QString, QString>> environment;
    QStringList expected;
};

void PrintTo(const CandidateCase& c, std::ostream* os) {
    *os << c.name;
}

class CodexCandidates : public ::testing::TestWithParam<CandidateCase> {};

} // namespace

TEST_P(CodexCandidates, AreSearchedInOrder) {
    const CandidateCase& c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString home = root.filePath("home");
    QDir().mkpath(home);
    c.layout.create(home);
    QStringList expected;
    for (const QString& path : c.expected)
        expected.append(expand(path, home));
    EXPECT_EQ(CodexExecutableResolver::candidates(environment(c.environment, home)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodexCandidates,
    ::testing::Values(
        CandidateCase{
            "EmptyEnvironmentLeavesTheSystemFolders", {}, {}, {"/usr/local/bin/codex", "/usr/bin/codex"}},
        CandidateCase{"HomeFoldersComeBeforeAndAfterTheSystemFolders", {}, {{"HOME", "~"}}, kHomeOnly},
        CandidateCase{"RelativeOrEmptyHomeAddsNoHomeFolder",
                      {},
                      {{"HOME", "relative/home"}, {"NVM_DIR", ""}},
                      {"/usr/local/bin/codex", "/usr/bin/codex"}},
        CandidateCase{"PathComesLastWithoutEmptyOrRelativeEntries",
                      {},
                      {{"HOME", "~"}, {"PATH", ":bin:/opt/a/::./x:/usr/bin:"}},
                      kHomeOnly + QStringList{"/opt/a/codex", "/usr/bin/codex"}},
        CandidateCase{"NpmPrefixFromTheEnvironmentFollowsTheSystemFolders",
                      {},
                      {{"HOME", "~"}, {"NPM_CONFIG_PREFIX", "/opt/npm"}},
                      [] {
                          QStringList list = kHomeOnly;
                          list.insert(3, "/opt/npm/bin/codex");
                          return list;
                      }()},
        CandidateCase{"NpmPrefixFromNpmrc",
                      {{{"~/.npmrc", "prefix=~/.npm-packages\n"}}},
                      {{"HOME", "~"}},
                      [] {
                          QStringList list = kHomeOnly;
                          list.insert(3, "~/.npm-packages/bin/codex");
                          return list;
                      }()},
        CandidateCase{
            "RelativeNpmPrefixIsIgnored", {}, {{"HOME", "~"}, {"npm_config_prefix", "npm"}}, kHomeOnly},
        CandidateCase{"NvmWithoutVersionsAddsNothing",
                      {{{"~/.nvm/alias/default", "v20.11.0\n"}}},
                      {{"HOME", "~"}},
                      kHomeOnly},
        CandidateCase{"NvmDefaultAliasNamesAnInstalledVersion",
                      {{{"~/.nvm/alias/default", "v18.20.0\n"}}, kNodeVersions},
                      {{"HOME", "~"}},
                      withNvm("~/.nvm/versions/node/v18.20.0/bin/codex")},
        CandidateCase{"NvmPartialDefaultTakesTheNewestMatchingVersion",
                      {{{"~/.nvm/alias/default", "20"}}, kNodeVersions},
                      {{"HOME", "~"}},
                      withNvm("~/.nvm/versions/node/v20.11.0/bin/codex")},
        CandidateCase{"NvmDefaultFollowsAliasFiles",
                      {{{"~/.nvm/alias/default", "lts/*\n"},
                        {"~/.nvm/alias/lts/*", "lts/hydrogen\n"},
                        {"~/.nvm/alias/lts/hydrogen", "v18.20.0\n"}},
                       kNodeVersions},
                      {{"HOME", "~"}},
                      withNvm("~/.nvm/versions/node/v18.20.0/bin/codex")},
        CandidateCase{"NvmWithoutDefaultTakesTheNewestVersion",
                      {{}, kNodeVersions},
                      {{"HOME", "~"}},
                      withNvm("~/.nvm/versions/node/v22.1.0/bin/codex")},
        CandidateCase{"NvmDefaultNamingNothingInstalledTakesTheNewestVersion",
                      {{{"~/.nvm/alias/default", "system\n"}}, kNodeVersions},
                      {{"HOME", "~"}},
                      withNvm("~/.nvm/versions/node/v22.1.0/bin/codex")},
        CandidateCase{"NvmAliasLoopEndsAtTheNewestVersion",
                      {{{"~/.nvm/alias/default", "other"}, {"~/.nvm/alias/other", "default"}}, kNodeVersions},
                      {{"HOME", "~"}},
                      withNvm("~/.nvm/versions/node/v22.1.0/bin/codex")},
        CandidateCase{"NvmAliasClimbingOutOfItsFolderIsNotRead",
                      {{{"~/.nvm/alias/default", "../../outside"}, {"~/outside", "v18.20.0"}}, kNodeVersions},
                      {{"HOME", "~"}},
                      withNvm("~/.nvm/versions/node/v22.1.0/bin/codex")},
        CandidateCase{"NvmDirFromTheEnvironment",
                      {{{"~/custom-nvm/alias/default", "v20.9.0"}}, {"~/custom-nvm/versions/node/v20.9.0"}},
                      {{"HOME", "~"}, {"NVM_DIR", "~/custom-nvm"}},
                      withNvm("~/custom-nvm/versions/node/v20.9.0/bin/codex")},
        CandidateCase{"RelativeNvmDirFallsBackToTheHomeFolder",
                      {{}, {"~/.nvm/versions/node/v20.9.0"}},
                      {{"HOME", "~"}, {"NVM_DIR", "custom-nvm"}},
                      withNvm("~/.nvm/versions/node/v20.9.0/bin/codex")}));

TEST(CodexExecutableResolver, NpmrcPrefix) {
    QProcessEnvironment e;
    e.insert("HOME", "/home/u");
    e.insert("BASE", "/srv");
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
        EXPECT_EQ(UserProgramFinder::npmrcPrefix(c.npmrc, e), c.expected) << c.npmrc.constData();
}

TEST(CodexExecutableResolver, NpmrcThatIsALinkIsNotRead) {
    QTemporaryDir home;
    writeFile(home.filePath("elsewhere"), "prefix=/opt/linked\n", kPlain);
    ASSERT_TRUE(QFile::link(home.filePath("elsewhere"), home.filePath(".npmrc")));
    QProcessEnvironment e;
    e.insert("HOME", home.path());
    EXPECT_EQ(UserProgramFinder::npmGlobalPrefix(e), std::nullopt);
}

TEST(CodexExecutableResolver, OnlyExecutableRegularFilesCount) {
    QTemporaryDir root;
    const QString home = root.filePath("home"), bin = root.filePath("bin");
    // Only our temporary folders: a codex installed on this machine must not decide the result.
    const auto ours = [&](const QString& path) {
        return path.startsWith(root.path() + '/') && UserProgramFinder::isExecutableFile(path);
    };
    QProcessEnvironment e;
    e.insert("HOME", home);
    e.insert("PATH", bin);
    writeFile(bin + "/codex", "#!/bin/sh\n", kExecutable);

    // Earlier candidates that are no program are passed over.
    QDir().mkpath(home + "/.local/bin/codex");                    // a folder
    writeFile(home + "/.volta/bin/codex", "#!/bin/sh\n", kPlain); // not executable
    QDir().mkpath(home + "/.bun/bin");
    ASSERT_TRUE(QFile::link(root.filePath("missing"), home + "/.bun/bin/codex")); // dangling link
    EXPECT_EQ(CodexExecutableResolver::resolve(e, ours), bin + "/codex");

    // A fixed folder wins over PATH; a link to a program counts and is returned as found.
    QDir().mkpath(home + "/.local/share/pnpm");
    ASSERT_TRUE(QFile::link(bin + "/codex", home + "/.local/share/pnpm/codex"));
    EXPECT_EQ(CodexExecutableResolver::resolve(e, ours), home + "/.local/share/pnpm/codex");

    EXPECT_EQ(CodexExecutableResolver::resolve(e, [](const QString&) { return false; }), std::nullopt);
}

TEST(CodexExecutableResolver, FindsCodexInstalledUnderNvmWithoutAShellPath) {
    QTemporaryDir home;
    const QString program = home.filePath(".nvm/versions/node/v20.11.0/bin/codex");
    writeFile(program, "#!/bin/sh\n", kExecutable);
    writeFile(home.filePath(".nvm/alias/default"), "20\n", kPlain);
    QProcessEnvironment e;
    e.insert("HOME", home.path());
    e.insert("PATH", "/nonexistent");
    const auto ours = [&](const QString& path) {
        return path.startsWith(home.path() + '/') && UserProgramFinder::isExecutableFile(path);
    };
    EXPECT_EQ(CodexExecutableResolver::resolve(e, ours), program);
}

TEST(CodexExecutableResolver, ResolvesOnThePool) {
    QTemporaryDir home;
    const QString program = home.filePath(".local/bin/codex"); // the first place looked at
    writeFile(program, "#!/bin/sh\n", kExecutable);
    QProcessEnvironment e;
    e.insert("HOME", home.path());
    EXPECT_EQ(test::awaitOrThrow(CodexExecutableResolver::resolveOnPool(e)), program);
}

TEST(UserProgramFinder, CallersFoldersComeFirst) {
    QProcessEnvironment e;
    e.insert("PATH", "/usr/bin");
    const QStringList list = UserProgramFinder::candidates("grok", e, {"/opt/grok/bin", "/home/u/.grok/bin"});
    EXPECT_EQ(list.mid(0, 3),
              (QStringList{"/opt/grok/bin/grok", "/home/u/.grok/bin/grok", "/usr/local/bin/grok"}));
    EXPECT_EQ(list.last(), "/usr/bin/grok");
}
