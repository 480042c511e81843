#include "core/git/reading/ConfigFiles.h"

#include "GitTestSupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace tallix;
using tallix::test::writeFile;

// What git 2.39 reads as include paths (checked with `git config --file F --no-includes
// --get-regexp '^include'`), and where it refuses a file.
TEST(ConfigFiles, IncludePathsAsGitReadsThem) {
    using List = QByteArrayList;
    struct IncludeCase {
        const char* name;
        QByteArray file;
        std::optional<QByteArrayList> paths; // none: git refuses the file
    };
    const QList<IncludeCase> cases = {
        {"none", "[core]\n\tbare = false\n[filter \"x\"]\n\tclean = cat\n", List{}},
        {"an include", "[include]\n\tpath = a.cfg\n", List{"a.cfg"}},
        {"any case, no last newline", "[InClude]\n\tPATH=a.cfg", List{"a.cfg"}},
        {"conditional ones, whatever the condition",
         "[includeIf \"gitdir:/x/\"]\n\tpath = b.cfg\n[includeif \"onbranch:m\"] path = c.cfg\n"
         "[includeIf \"nothing git knows\"]\npath = d.cfg\n",
         List{"b.cfg", "c.cfg", "d.cfg"}},
        {"a subsection with escapes", "[includeIf \"gitdir:a\\\"b\\\\\"]\n\tpath = e.cfg\n", List{"e.cfg"}},
        {"the old dotted subsection", "[includeIf.x]\n\tpath = f.cfg\n", List{"f.cfg"}},
        {"other sections and keys",
         "[include \"x\"]\n\tpath = no\n[includeIf]\n\tpath = no\n[include]\n\tpaths = no\n[core]\n\tpath = "
         "no\n",
         List{}},
        {"comments", "# [include]\n; path = no\n[include] ; path = no\n\tpath = g.cfg # h.cfg\n",
         List{"g.cfg"}},
        {"quotes, escapes and a continued line",
         "[include]\n\tpath = \"with space.cfg\" ; x\n\tpath = a\\\n.cfg\n\tpath = q\\\"\\\\\\t\n",
         List{"with space.cfg", "a.cfg", "q\"\\\t"}},
        {"unquoted whitespace inside, read two ways", "[include]\n\tpath = a \t b  \n",
         List{"a   b", "a \t b"}},
        {"CRLF lines and a byte order mark", "\xEF\xBB\xBF[include]\r\n\tpath = i.cfg\r\n", List{"i.cfg"}},
        {"set without a value", "[include]\n\tpath\n\tpath = j.cfg\n", List{"j.cfg"}},
        {"an unterminated quote", "[include]\n\tpath = \"k.cfg\n", std::nullopt},
        {"an unknown escape", "[include]\n\tpath = k\\q\n", std::nullopt},
        {"an unterminated section", "[include\n\tpath = k\n", std::nullopt},
        {"a part of a byte order mark", "\xEF\xBB[include]\n", std::nullopt},
        {"a line that is no setting", "[include]\n\t=k\n", std::nullopt},
        {"a subsection not in quotes", "[includeIf gitdir]\n\tpath = k\n", std::nullopt},
    };
    for (const IncludeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConfigFiles::includePaths(c.file), c.paths);
    }
}

// A set read from a repository's config that includes a file, which includes another (by a path
// relative to it), and a file for one condition by an absolute path: each change to any of them,
// or one that can't be read any more, is told; a change elsewhere is not.
TEST(ConfigFiles, EveryIncludedFileIsWatched) {
    QTemporaryDir dir;
    const QString git = dir.filePath(QStringLiteral("repo/.git"));
    const QString config = git + QStringLiteral("/config");
    const QString included = git + QStringLiteral("/inc.cfg");
    const QString nested = git + QStringLiteral("/deep/nested.cfg");
    const QString conditional = dir.filePath(QStringLiteral("elsewhere/cond.cfg"));
    const QString missing = git + QStringLiteral("/later.cfg");
    const QString homeFile = dir.filePath(QStringLiteral("home/mine.cfg"));
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
    const auto restore = qScopeGuard([&] { qputenv("HOME", home); });
    const auto setUp = [&] {
        writeFile(config, "[core]\n\tbare = false\n[include]\n\tpath = inc.cfg\n\tpath = later.cfg\n"
                          "[includeIf \"gitdir:/nowhere/\"]\n\tpath = " +
                              QFile::encodeName(conditional) + "\n");
        writeFile(included, "[include]\n\tpath = deep/nested.cfg\n");
        writeFile(nested, "[include]\n\tpath = ~/mine.cfg\n");
        writeFile(conditional, "");
        writeFile(homeFile, "");
        QFile::remove(missing);
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool held;
    };
    const QList<Case> cases = {
        {"nothing", [] {}, true},
        {"the config rewritten as it was",
         [&] {
             QFile file(config);
             ASSERT_TRUE(file.open(QIODevice::ReadOnly));
             const QByteArray bytes = file.readAll();
             file.close();
             QFile::remove(config);
             writeFile(config, bytes);
         },
         true},
        {"another file beside them",
         [&] { writeFile(git + QStringLiteral("/other.cfg"), "[filter \"x\"]\n"); }, true},
        {"the config", [&] { writeFile(config, "[filter \"x\"]\n\tclean = evil\n"); }, false},
        {"the included file", [&] { writeFile(included, "[filter \"x\"]\n\tclean = evil\n"); }, false},
        {"the nested file", [&] { writeFile(nested, "[filter \"x\"]\n\tclean = evil\n"); }, false},
        {"the conditional file", [&] { writeFile(conditional, "[filter \"x\"]\n\tclean = evil\n"); }, false},
        {"the file from home", [&] { writeFile(homeFile, "[filter \"x\"]\n\tclean = evil\n"); }, false},
        {"a missing include appears", [&] { writeFile(missing, ""); }, false},
        {"the included file gone", [&] { QFile::remove(included); }, false},
        {"the nested file a FIFO",
         [&] {
             QFile::remove(nested);
             ASSERT_EQ(::mkfifo(QFile::encodeName(nested).constData(), 0600), 0);
         },
         false},
        {"the nested file past the bound", [&] { writeFile(nested, QByteArray(2 * 1024 * 1024, '#')); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(nested);
        setUp();
        const ConfigFiles files = ConfigFiles::read({config, git + QStringLiteral("/config.worktree")});
        EXPECT_TRUE(files.readable());
        EXPECT_EQ(files.paths(), (QStringList{config, git + QStringLiteral("/config.worktree"), included,
                                              missing, conditional, nested, homeFile}));
        EXPECT_TRUE(files.stillHeld());
        c.change();
        EXPECT_EQ(files.stillHeld(), c.held);
    }
}

// Where the set can't be read whole it counts as changed from the start.
TEST(ConfigFiles, ASetThatCantBeReadWholeNeverHolds) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config"));
    struct Case {
        const char* name;
        std::function<void()> setUp;
        bool readable;
    };
    const QList<Case> cases = {
        {"includes that go round",
         [&] {
             writeFile(config, "[include]\n\tpath = a.cfg\n");
             writeFile(dir.filePath(QStringLiteral("a.cfg")), "[include]\n\tpath = config\n");
         },
         true},
        {"more files than the bound",
         [&] {
             writeFile(config, "[include]\n\tpath = f0.cfg\n");
             for (int i = 0; i < 40; ++i)
                 writeFile(dir.filePath(QStringLiteral("f%1.cfg").arg(i)),
                           "[include]\n\tpath = f" + QByteArray::number(i + 1) + ".cfg\n");
         },
         false},
        {"more bytes than the bound, all files together",
         [&] {
             writeFile(config, "[include]\n\tpath = a.cfg\n\tpath = b.cfg\n\tpath = c.cfg\n\tpath = d.cfg\n"
                               "\tpath = e.cfg\n");
             for (const char* name : {"a", "b", "c", "d", "e"})
                 writeFile(dir.filePath(QString::fromLatin1(name) + QStringLiteral(".cfg")),
                           QByteArray(1000 * 1000, '#'));
         },
         false},
        {"an include of a FIFO",
         [&] {
             writeFile(config, "[include]\n\tpath = fifo\n");
             ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600),
                       0);
         },
         false},
        {"an include of a folder", [&] { writeFile(config, "[include]\n\tpath = \"\"\n"); }, false},
        {"a path from git's own prefix", [&] { writeFile(config, "[include]\n\tpath = %(prefix)/etc/x\n"); },
         false},
        {"a path from another user's home", [&] { writeFile(config, "[include]\n\tpath = ~root/x\n"); },
         false},
        {"a file git refuses", [&] { writeFile(config, "[include]\n\tpath = \"a.cfg\n"); }, false},
        {"a config past the bound", [&] { writeFile(config, QByteArray(1024 * 1024 + 1, '#')); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden))
            QFile::remove(dir.filePath(name));
        c.setUp();
        const ConfigFiles files = ConfigFiles::read({config});
        EXPECT_EQ(files.readable(), c.readable);
        EXPECT_EQ(files.stillHeld(), c.readable);
    }
}
