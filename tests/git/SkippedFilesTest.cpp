// The files git is told to skip, compared with their entries' objects in a folder built by
// hand: what counts as changed, what as not there, and where nobody can tell.
#include "core/git/SkippedFiles.h"

#include "git/GitTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace tallix {
namespace {

using Skipped = GitParsing::IndexLinks::Skipped;

QByteArray blobName(const QByteArray& bytes,
                    QCryptographicHash::Algorithm algorithm = QCryptographicHash::Sha1) {
    return QCryptographicHash::hash(QByteArray("blob ") + QByteArray::number(bytes.size()) + '\0' + bytes,
                                    algorithm);
}

Skipped file(const QByteArray& path, const QByteArray& committed, quint32 mode = 0100644) {
    return {path, mode, blobName(committed), false};
}

TEST(SkippedFiles, EachEntryIsComparedWithItsObject) {
    struct Case {
        const char* name;
        Skipped entry;
        std::function<void(const QString& folder)> make; // the folder's content
        bool changed;
    };
    const auto write = [](const char* path, const QByteArray& bytes) {
        return [path, bytes](const QString& folder) {
            test::writeFile(folder + u'/' + QLatin1String(path), bytes);
        };
    };
    const auto link = [](const char* path, const char* target) {
        return [path, target](const QString& folder) {
            QDir().mkpath(QFileInfo(folder + u'/' + QLatin1String(path)).path());
            ASSERT_EQ(::symlink(target, QFile::encodeName(folder + u'/' + QLatin1String(path)).constData()),
                      0);
        };
    };
    const auto nothing = [](const QString&) {};
    const QList<Case> cases = {
        {"as committed", file("a.txt", "a\n"), write("a.txt", "a\n"), false},
        {"edited", file("a.txt", "a\n"), write("a.txt", "a\nedit\n"), true},
        {"edited to the same size", file("a.txt", "a\n"), write("a.txt", "b\n"), true},
        {"emptied", file("a.txt", "a\n"), write("a.txt", ""), true},
        {"as committed, deep in folders", file("d/e/a.txt", "a\n"), write("d/e/a.txt", "a\n"), false},
        {"edited, deep in folders", file("d/e/a.txt", "a\n"), write("d/e/a.txt", "edit\n"), true},
        {"not there (a sparse checkout)", file("d/a.txt", "a\n"), nothing, false},
        {"its folder a file", file("d/a.txt", "a\n"), write("d", "d\n"), false},
        // What lies behind a link is no file of the worktree: the clearing follows none.
        {"its folder a link", file("d/a.txt", "a\n"), link("d", "/tmp"), false},
        {"replaced by a link", file("a.txt", "a\n"), link("a.txt", "a\n"), true},
        {"replaced by a folder", file("a.txt", "a\n"), write("a.txt/b", "a\n"), true},
        {"a link as committed", file("l", "target", 0120000), link("l", "target"), false},
        {"a link led elsewhere", file("l", "target", 0120000), link("l", "other"), true},
        {"a link replaced by a file of its target", file("l", "target", 0120000), write("l", "target"),
         false},
        {"a link replaced by a file", file("l", "target", 0120000), write("l", "mine"), true},
        {"of SHA-256",
         {"a.txt", 0100644, blobName("a\n", QCryptographicHash::Sha256), false},
         write("a.txt", "a\n"),
         false},
        {"edited, of SHA-256",
         {"a.txt", 0100644, blobName("a\n", QCryptographicHash::Sha256), false},
         write("a.txt", "edit\n"),
         true},
        {"a sparse folder, gone", {"d/", 040000, blobName(""), true}, nothing, false},
        {"a sparse folder, there again",
         {"d/", 040000, blobName(""), true},
         write("d/new.txt", "new\n"),
         true},
        {"a path that leaves the folder", file("../a.txt", "a\n"), write("a.txt", "a\n"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("wt"));
        QDir().mkpath(folder);
        c.make(folder);
        const std::optional<QStringList> changed = SkippedFiles::changed(folder, {c.entry});
        ASSERT_TRUE(changed.has_value());
        EXPECT_EQ(*changed, c.changed ? QStringList{QString::fromUtf8(c.entry.path)} : QStringList());
    }
}

TEST(SkippedFiles, NobodyCanTellPastTheBudgetOrCancelled) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    test::writeFile(folder + QStringLiteral("/a.txt"), "aaaa");
    test::writeFile(folder + QStringLiteral("/b.txt"), "bbbb");
    const QList<Skipped> entries = {file("a.txt", "aaaa"), file("b.txt", "bbbb")};
    EXPECT_EQ(SkippedFiles::changed(folder, entries, {}, 8), QStringList());
    EXPECT_EQ(SkippedFiles::changed(folder, entries, {}, 7), std::nullopt);
    CancelToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(SkippedFiles::changed(folder, entries, cancelled), std::nullopt);
    EXPECT_EQ(SkippedFiles::changed(folder + QStringLiteral("/gone"), entries), std::nullopt);
}

} // namespace
} // namespace tallix
