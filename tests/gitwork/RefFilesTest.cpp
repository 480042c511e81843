// A ref's object name read from git's files agrees with git's own answer, loose or packed, and
// says it can't tell where git keeps the ref some other way.
#include "core/git/reading/RefFiles.h"

#include "git/GitTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tallix {
namespace {

using namespace test;

TEST(RefFilesTest, ReadsWhatGitHolds) {
    isolateGit();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString repo = dir.path() + QStringLiteral("/r");
    makeRepository(repo);
    const QString first = QString::fromUtf8(git(repo, {"rev-parse", "HEAD"})).trimmed();
    git(repo, {"branch", "packed"});
    git(repo, {"pack-refs", "--all"});
    git(repo, {"branch", "loose"});
    git(repo, {"commit", "-q", "--allow-empty", "-m", "two"});
    const QString second = QString::fromUtf8(git(repo, {"rev-parse", "HEAD"})).trimmed();
    git(repo, {"symbolic-ref", "refs/heads/alias", "refs/heads/main"});
    const QString common = repo + QStringLiteral("/.git");

    struct Case {
        const char* ref;
        RefFiles::Value expected;
    };
    const Case cases[] = {
        {"refs/heads/main", {true, second}},         // loose, newer than its packed line
        {"refs/heads/packed", {true, first}},        // packed only
        {"refs/heads/loose", {true, first}},         // loose only
        {"refs/heads/none", {true, std::nullopt}},   // neither
        {"refs/heads/alias", {false, std::nullopt}}, // symbolic: git follows it, the files don't say
        {"refs/heads/../../HEAD", {false, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        EXPECT_EQ(RefFiles::of(common, QString::fromLatin1(c.ref)), c.expected);
    }

    // A reftable keeps no loose files git's files would show.
    QDir().mkpath(common + QStringLiteral("/reftable"));
    EXPECT_EQ(RefFiles::of(common, QStringLiteral("refs/heads/main")),
              (RefFiles::Value{false, std::nullopt}));
}

} // namespace
} // namespace tallix
