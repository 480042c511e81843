// The files git is told to skip, compared with their entries' objects in a folder built by
// hand: what counts as changed, what as not there, and where nobody can tell.
#include "core/git/reading/SkippedFiles.h"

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
        const std::optional<QList<Skipped>> changed = SkippedFiles::changed(folder, {c.entry});
        ASSERT_TRUE(changed.has_value());
        EXPECT_EQ(*changed, c.changed ? QList<Skipped>{c.entry} : QList<Skipped>());
    }
}

// A file git converts on the way in (line endings, ident) is the same where git would make it
// its object, under the attributes and settings git would read; a filter, an encoding, or
// anything Tallix can't read as git does, leaves it changed, as one Tallix can't compare.
TEST(SkippedFiles, AFileIsComparedAsGitConvertsIt) {
    using AutoCrlf = SkippedFiles::Settings::AutoCrlf;
    struct Case {
        const char* name;
        QByteArray committed;
        QByteArray file;
        QList<std::pair<const char*, QByteArray>> attributes; // path in the folder (or "info", "user")
        AutoCrlf autocrlf;
        bool changed;
        bool uncompared = false; // changed, as Tallix can't tell
    };
    const QByteArray lf = "one\ntwo\n", crlf = "one\r\ntwo\r\n";
    const QList<Case> cases = {
        {"line endings alone", lf, crlf, {}, AutoCrlf::off, true},
        {"core.autocrlf on", lf, crlf, {}, AutoCrlf::on, false},
        {"core.autocrlf input", lf, crlf, {}, AutoCrlf::input, false},
        {"text=auto", lf, crlf, {{".gitattributes", "* text=auto\n"}}, AutoCrlf::off, false},
        {"text=auto, edited",
         lf,
         "one\r\nmine\r\n",
         {{".gitattributes", "* text=auto\n"}},
         AutoCrlf::off,
         true},
        {"text=auto, a lone CR (binary)",
         "one\ntwo\rthree\n",
         "one\r\ntwo\rthree\r\n",
         {{".gitattributes", "* text=auto\n"}},
         AutoCrlf::off,
         true},
        {"text, a lone CR kept",
         "one\ntwo\rthree\n",
         "one\r\ntwo\rthree\r\n",
         {{".gitattributes", "* text\n"}},
         AutoCrlf::off,
         false},
        {"eol=crlf", lf, crlf, {{".gitattributes", "*.txt eol=crlf\n"}}, AutoCrlf::off, false},
        {"-text over core.autocrlf", lf, crlf, {{".gitattributes", "*.txt -text\n"}}, AutoCrlf::on, true},
        {"binary", lf, crlf, {{".gitattributes", "*.txt binary\n"}}, AutoCrlf::on, true},
        {"a folder's own file", lf, crlf, {{"d/.gitattributes", "a.txt text\n"}}, AutoCrlf::off, false},
        {"another folder's file", lf, crlf, {{"e/.gitattributes", "a.txt text\n"}}, AutoCrlf::off, true},
        {"info/attributes over the folder's",
         lf,
         crlf,
         {{".gitattributes", "*.txt text\n"}, {"info", "d/a.txt -text\n"}},
         AutoCrlf::off,
         true},
        {"the user's file", lf, crlf, {{"user", "*.txt text\n"}}, AutoCrlf::off, false},
        {"ident",
         "$Id$\none\n",
         "$Id: 5a3f $\none\n",
         {{".gitattributes", "*.txt ident\n"}},
         AutoCrlf::off,
         false},
        {"ident unset", "$Id$\none\n", "$Id: 5a3f $\none\n", {}, AutoCrlf::off, true},
        {"ident and eol=crlf",
         "$Id$\none\n",
         "$Id: 5a3f $\r\none\r\n",
         {{".gitattributes", "*.txt ident eol=crlf\n"}},
         AutoCrlf::off,
         false},
        // Committed with CRLF, git's guess keeps them: only ident changes on the way in.
        {"text=auto, CRLF committed",
         "$Id$\r\none\r\n",
         "$Id: 5a3f $\r\none\r\n",
         {{".gitattributes", "* text=auto ident\n"}},
         AutoCrlf::off,
         false},
        {"a filter", lf, crlf, {{".gitattributes", "*.txt text filter=lfs\n"}}, AutoCrlf::off, true, true},
        {"an encoding",
         lf,
         crlf,
         {{".gitattributes", "*.txt text working-tree-encoding=UTF-16\n"}},
         AutoCrlf::off,
         true,
         true},
        // As git checks it out: nothing of it is the object's bytes.
        {"an encoding, untouched",
         lf,
         QByteArray("\xff\xfeo\0n\0e\0\n\0t\0w\0o\0\n\0", 18),
         {{".gitattributes", "*.txt working-tree-encoding=UTF-16\n"}},
         AutoCrlf::off,
         true,
         true},
        {"a quoted pattern",
         lf,
         crlf,
         {{".gitattributes", "* text\n\"b c\" -text\n"}},
         AutoCrlf::off,
         true,
         true},
        {"a link for .gitattributes", lf, crlf, {{"link", "* text\n"}}, AutoCrlf::off, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("wt"));
        test::writeFile(folder + QStringLiteral("/d/a.txt"), c.file);
        SkippedFiles::Settings settings;
        settings.autocrlf = c.autocrlf;
        settings.commonFolder = dir.filePath(QStringLiteral("common"));
        settings.userAttributes = dir.filePath(QStringLiteral("user-attributes"));
        for (const auto& [where, bytes] : c.attributes) {
            const QString name = QString::fromUtf8(where);
            if (name == u"info") {
                test::writeFile(*settings.commonFolder + QStringLiteral("/info/attributes"), bytes);
            } else if (name == u"user") {
                test::writeFile(*settings.userAttributes, bytes);
            } else if (name == u"link") {
                test::writeFile(dir.filePath(QStringLiteral("elsewhere")), bytes);
                ASSERT_EQ(
                    ::symlink(QFile::encodeName(dir.filePath(QStringLiteral("elsewhere"))).constData(),
                              QFile::encodeName(folder + QStringLiteral("/.gitattributes")).constData()),
                    0);
            } else {
                test::writeFile(folder + u'/' + name, bytes);
            }
        }
        const Skipped entry = file("d/a.txt", c.committed);
        const std::optional<SkippedFiles::Outcome> outcome =
            SkippedFiles::compare(folder, {entry}, {}, settings);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->changed, c.changed ? QList<Skipped>{entry} : QList<Skipped>());
        EXPECT_EQ(outcome->uncompared, c.uncompared ? QSet<QByteArray>{entry.path} : QSet<QByteArray>());
        EXPECT_FALSE(outcome->needsSettings);
    }
}

// Git's config is asked only where a file differs from its object, as a conversion could undo
// any difference (an encoding, a filter); until it is, none of them can be told. A
// .gitattributes git is told to skip and that is not in the folder is read from the index by
// git, which Tallix doesn't.
TEST(SkippedFiles, SettingsAreAskedForOnlyWhereAConversionCouldTell) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    test::writeFile(folder + QStringLiteral("/.gitattributes"), "* text=auto\n");
    test::writeFile(folder + QStringLiteral("/a.txt"), "one\r\n");
    test::writeFile(folder + QStringLiteral("/b.txt"), "edited\n");
    test::writeFile(folder + QStringLiteral("/d/c.txt"), "one\r\n");
    const QList<Skipped> entries = {file("a.txt", "one\n"), file("b.txt", "b\n"), file("d/c.txt", "one\n")};
    const auto unasked = SkippedFiles::compare(folder, entries, {}, std::nullopt);
    ASSERT_TRUE(unasked);
    EXPECT_EQ(unasked->changed, entries);
    EXPECT_EQ(unasked->uncompared, (QSet<QByteArray>{"a.txt", "b.txt", "d/c.txt"}));
    EXPECT_TRUE(unasked->needsSettings);
    const auto edited = SkippedFiles::compare(folder, {entries[1]}, {}, std::nullopt);
    ASSERT_TRUE(edited);
    EXPECT_TRUE(edited->needsSettings);
    const auto asCommitted = SkippedFiles::compare(folder, {file("a.txt", "one\r\n")}, {}, std::nullopt);
    ASSERT_TRUE(asCommitted);
    EXPECT_FALSE(asCommitted->needsSettings);

    SkippedFiles::Settings settings;
    settings.commonFolder = dir.filePath(QStringLiteral("common"));
    const auto asked = SkippedFiles::compare(folder, entries, {}, settings);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->changed, QList<Skipped>{entries[1]});
    EXPECT_EQ(asked->uncompared, QSet<QByteArray>());

    const QList<Skipped> sparse = entries + QList<Skipped>{file("d/.gitattributes", "* -text\n")};
    const auto unread = SkippedFiles::compare(folder, sparse, {}, settings);
    ASSERT_TRUE(unread);
    EXPECT_EQ(unread->changed, (QList<Skipped>{entries[1], entries[2]}));
    EXPECT_EQ(unread->uncompared, QSet<QByteArray>{"d/c.txt"});
}

TEST(SkippedFiles, NobodyCanTellPastTheBudgetOrCancelled) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    test::writeFile(folder + QStringLiteral("/a.txt"), "aaaa");
    test::writeFile(folder + QStringLiteral("/b.txt"), "bbbb");
    const QList<Skipped> entries = {file("a.txt", "aaaa"), file("b.txt", "bbbb")};
    EXPECT_EQ(SkippedFiles::changed(folder, entries, {}, 8), QList<Skipped>());
    EXPECT_EQ(SkippedFiles::changed(folder, entries, {}, 7), std::nullopt);
    CancelToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(SkippedFiles::changed(folder, entries, cancelled), std::nullopt);
    EXPECT_EQ(SkippedFiles::changed(folder + QStringLiteral("/gone"), entries), std::nullopt);
}

} // namespace
} // namespace tallix
