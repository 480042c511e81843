// What in a repository's worktree records keeps every git out of it: a file git reads whole
// past the bound, or something at its name git would read without end.
#include "git/GitTestSupport.h"

#include "core/git/reading/WorktreeRecords.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tallix {
namespace {

using namespace test;

// What the case puts at its path: bytes past the bound, a file of holes as long as the bound, a
// FIFO, a folder.
enum class Made { bytes, hollow, fifo, folder };

TEST(WorktreeRecordsTest, RefusesWhatGitWouldReadWithoutBound) {
    const QString large = QStringLiteral(
        "Tallix can't tell this repository's worktrees: git keeps a record of one larger than Tallix reads.");
    const QString notAFile =
        QStringLiteral("Tallix can't tell this repository's worktrees: git's record of one "
                       "holds something other than a file.");
    const struct {
        const char* name;
        const char* path; // under the repository; "" makes nothing
        Made kind;
        std::optional<QString> refusal;
    } cases[] = {
        {"a record as git writes it", "", Made::bytes, std::nullopt},
        {"a gitdir at the bound", "worktrees/a/gitdir", Made::hollow, std::nullopt},
        {"a gitdir past it", "worktrees/a/gitdir", Made::bytes, large},
        {"a commondir past it", "worktrees/a/commondir", Made::bytes, large},
        {"a HEAD past it", "worktrees/a/HEAD", Made::bytes, large},
        {"a lock reason past it", "worktrees/a/locked", Made::bytes, large},
        {"the repository's HEAD past it", "HEAD", Made::bytes, large},
        {"a FIFO at locked", "worktrees/a/locked", Made::fifo, notAFile},
        {"a folder at gitdir", "worktrees/b/gitdir", Made::folder, std::nullopt},
        {"a file among the records", "worktrees/c", Made::bytes, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString repository = folder.path();
        writeFile(repository + QStringLiteral("/HEAD"), "ref: refs/heads/main\n");
        writeFile(repository + QStringLiteral("/worktrees/a/gitdir"), "/somewhere/a/.git\n");
        writeFile(repository + QStringLiteral("/worktrees/a/commondir"), "../..\n");
        writeFile(repository + QStringLiteral("/worktrees/a/HEAD"), "ref: refs/heads/a\n");
        const QString path = repository + u'/' + QLatin1String(c.path);
        if (*c.path) {
            QFile::remove(path);
            switch (c.kind) {
            case Made::bytes:
                writeFile(path, QByteArray(WorktreeRecords::maximumFileBytes + 1, 'x'));
                break;
            case Made::hollow: {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                ASSERT_TRUE(file.resize(WorktreeRecords::maximumFileBytes));
                break;
            }
            case Made::fifo:
                ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                break;
            case Made::folder:
                ASSERT_TRUE(QDir().mkpath(path));
                break;
            }
        }
        EXPECT_EQ(WorktreeRecords::refusal(repository), c.refusal);
    }
}

TEST(WorktreeRecordsTest, ARepositoryWithoutRecordsIsReadable) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_EQ(WorktreeRecords::refusal(folder.path()), std::nullopt);
}

// Every walk of the records takes the same list, whole or not at all: one cut at the bound would
// leave a record that checks a branch out, or names a folder a git works in, unseen.
TEST(WorktreeRecordsTest, NamesAreEveryEntryOrNothingPastTheBound) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString repository = folder.path();
    EXPECT_EQ(WorktreeRecords::names(repository), QStringList());
    writeFile(repository + QStringLiteral("/worktrees/a/gitdir"), "/somewhere/a/.git\n");
    writeFile(repository + QStringLiteral("/worktrees/.hidden"), "");
    std::optional<QStringList> names = WorktreeRecords::names(repository);
    ASSERT_TRUE(names);
    names->sort();
    EXPECT_EQ(*names, (QStringList{QStringLiteral(".hidden"), QStringLiteral("a")}));
    const std::string records = QFile::encodeName(repository + QStringLiteral("/worktrees/")).toStdString();
    for (int i = 0; i < WorktreeRecords::maximumRecords - 2; ++i)
        ASSERT_EQ(::mkdir((records + std::to_string(i)).c_str(), 0700), 0);
    EXPECT_EQ(WorktreeRecords::names(repository).value_or(QStringList()).size(),
              WorktreeRecords::maximumRecords);
    ASSERT_TRUE(QDir().mkdir(repository + QStringLiteral("/worktrees/one-more")));
    EXPECT_EQ(WorktreeRecords::names(repository), std::nullopt);

    // Something else at the folder's name can't be listed: nothing either.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    writeFile(other.path() + QStringLiteral("/worktrees"), "not a folder\n");
    EXPECT_EQ(WorktreeRecords::names(other.path()), std::nullopt);
}

} // namespace
} // namespace tallix
