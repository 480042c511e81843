#include "core/git/reading/WorktreeIdentity.h"
#include "support/HangGuard.h"

#include "GitTestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

using namespace tallix;
using tallix::test::git;
using tallix::test::makeRepository;
using tallix::test::writeFile;

namespace {

// A repository with two linked worktrees, a and b, and a second repository with one of its
// own, theirs.
struct Scene {
    QString root;
    QString repo = root + QStringLiteral("/repo");
    QString a = root + QStringLiteral("/a");
    QString b = root + QStringLiteral("/b");
    QString other = root + QStringLiteral("/other");
    QString theirs = root + QStringLiteral("/theirs");

    QString gitDir() const { return repo + QStringLiteral("/.git"); }
    QString record(const QString& id) const { return gitDir() + QStringLiteral("/worktrees/") + id; }

    void make() const {
        makeRepository(repo);
        makeRepository(other);
        for (const QString& worktree : {a, b})
            git(repo, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                       QStringLiteral("-b"), QFileInfo(worktree).fileName(), worktree});
        git(other, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                    QStringLiteral("-b"), QStringLiteral("theirs"), theirs});
    }
};

enum class GitAsked { move, inFolder };

struct Answer {
    bool takes = false;
    QString said;
};

// Git's own answer: `worktree move` from the repository, which checks what its removal checks
// but whether the files are clean; or any command in the folder, which refuses a folder git
// does not trust.
Answer gitAnswer(const Scene& scene, const QString& folder, GitAsked asked) {
    QProcess process;
    if (asked == GitAsked::move) {
        process.setWorkingDirectory(scene.repo);
        process.start(QStringLiteral("git"), {QStringLiteral("worktree"), QStringLiteral("move"), folder,
                                              scene.root + QStringLiteral("/moved")});
    } else {
        process.setWorkingDirectory(folder);
        process.start(QStringLiteral("git"), {QStringLiteral("status"), QStringLiteral("--porcelain")});
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(test::hangGuardMs)) {
        process.kill();
        process.waitForFinished();
        return {false, QStringLiteral("did not finish")};
    }
    return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

struct Case {
    const char* name;
    // Forges the scene; gives the folder to ask about.
    std::function<QString(const Scene&)> forge;
    GitAsked asked;
    bool gitTakes;
    // Tallix's answer: none when it takes the folder.
    std::function<std::optional<QString>(const Scene&)> mismatch;
};

QString quoted(const QString& path) {
    return u'\'' + path + u'\'';
}

QString canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

std::optional<QString> notBack(const Scene& s, const QString& folder) {
    return quoted(folder) + QStringLiteral(" does not point back to ") + quoted(canonical(s.gitDir()));
}

std::optional<QString> notGitFile(const QString& folder) {
    return quoted(folder + QStringLiteral("/.git")) + QStringLiteral(" is not a .git file");
}

void runCases(const QList<Case>& cases) {
    tallix::test::isolateGit();
    qunsetenv("SUDO_UID");
    QTemporaryDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Scene scene{dir.filePath(QStringLiteral("case%1").arg(++n))};
        scene.make();
        const QString folder = c.forge(scene);
        const FileStamp dotGit = FileStamp::of(folder + QStringLiteral("/.git"));

        const WorktreeIdentity::Finding found =
            tallix::test::await(WorktreeIdentity::check(scene.gitDir(), folder));
        const std::optional<QString> expected = c.mismatch(scene);
        EXPECT_EQ(found.mismatch, expected);
        if (!found.mismatch) {
            EXPECT_EQ(found.gitDirectory, canonical(scene.record(QFileInfo(folder).fileName())));
            EXPECT_EQ(found.gitFile, dotGit);
            EXPECT_EQ(found.inode, FileStamp::of(folder).inode);
        }

        // Side by side with git, asked after Tallix as it may move the folder.
        const Answer git = gitAnswer(scene, folder, c.asked);
        EXPECT_EQ(git.takes, c.gitTakes) << git.said.toStdString();
        // Where git would refuse, so does Tallix.
        if (!git.takes)
            EXPECT_TRUE(found.mismatch.has_value());
    }
}

} // namespace

// Folders git's list may name as a worktree, each asked of Tallix and of git. Tallix takes
// less than git in two places: a link at .git, which could lead elsewhere by the time the
// folder moves, and a record naming another repository's config and objects for the folder.
TEST(WorktreeIdentity, TakesAFolderOnlyWhereGitItselfWould) {
    const auto rewrite = [](const QString& file, const QString& text, const QByteArray& end = "\n") {
        QFile::remove(file);
        writeFile(file, text.toUtf8() + end);
    };
    const auto commonDir = [](const Scene& s) {
        return s.record(QStringLiteral("a")) + QStringLiteral("/commondir");
    };
    const auto backTo = [](const Scene& s) {
        return s.record(QStringLiteral("a")) + QStringLiteral("/gitdir");
    };
    const QList<Case> cases = {
        {"a linked worktree", [](const Scene& s) { return s.a; }, GitAsked::move, true,
         [](const Scene&) { return std::nullopt; }},
        {"a relative gitdir",
         [&](const Scene& s) {
             rewrite(s.a + QStringLiteral("/.git"), QStringLiteral("gitdir: ../repo/.git/worktrees/a"));
             return s.a;
         },
         GitAsked::move, true, [](const Scene&) { return std::nullopt; }},
        {"a sibling's .git",
         [&](const Scene& s) {
             rewrite(s.a + QStringLiteral("/.git"),
                     QStringLiteral("gitdir: ") + s.record(QStringLiteral("b")));
             return s.a;
         },
         GitAsked::move, false, [](const Scene& s) { return notBack(s, s.a); }},
        {"another repository's worktree",
         [&](const Scene& s) {
             rewrite(s.record(QStringLiteral("a")) + QStringLiteral("/gitdir"),
                     s.theirs + QStringLiteral("/.git"));
             return s.theirs;
         },
         GitAsked::move, false, [](const Scene& s) { return notBack(s, s.theirs); }},
        {"the main worktree",
         [&](const Scene& s) {
             rewrite(s.record(QStringLiteral("a")) + QStringLiteral("/gitdir"), s.gitDir());
             return s.repo;
         },
         GitAsked::move, false, [](const Scene& s) { return notGitFile(s.repo); }},
        {"a link at .git, to the worktree's own pointer",
         [&](const Scene& s) {
             const QString dotGit = s.a + QStringLiteral("/.git");
             QFile::copy(dotGit, s.root + QStringLiteral("/pointer"));
             QFile::remove(dotGit);
             QFile::link(s.root + QStringLiteral("/pointer"), dotGit);
             return s.a;
         },
         GitAsked::move, true, [](const Scene& s) { return notGitFile(s.a); }},
        {"a record whose common folder is another repository",
         [&](const Scene& s) {
             rewrite(s.record(QStringLiteral("a")) + QStringLiteral("/commondir"),
                     s.other + QStringLiteral("/.git"));
             return s.a;
         },
         GitAsked::move, true, [](const Scene& s) { return notBack(s, s.a); }},
        // Git drops the line breaks that end a record's commondir and nothing else.
        {"a common folder named with trailing blanks",
         [&](const Scene& s) {
             rewrite(commonDir(s), QStringLiteral("../.."), " \t \n");
             return s.a;
         },
         GitAsked::move, false, [](const Scene& s) { return notGitFile(s.a); }},
        {"a common folder named with line breaks of both kinds",
         [&](const Scene& s) {
             rewrite(commonDir(s), QStringLiteral("../.."), "\r\n\r\n");
             return s.a;
         },
         GitAsked::move, true, [](const Scene&) { return std::nullopt; }},
        // A record's gitdir loses spaces, tabs and line breaks at its end, git's blanks alone.
        {"a record naming the folder back with trailing blanks",
         [&](const Scene& s) {
             rewrite(backTo(s), s.a + QStringLiteral("/.git"), " \t\r\n \n");
             return s.a;
         },
         GitAsked::move, true, [](const Scene&) { return std::nullopt; }},
        {"a record naming the folder back with a trailing vertical tab and Latin-1 space",
         [&](const Scene& s) {
             rewrite(backTo(s), s.a + QStringLiteral("/.git"), "\v\xa0\n");
             return s.a;
         },
         GitAsked::move, false, [](const Scene& s) { return notBack(s, s.a); }},
        {"a record without HEAD",
         [](const Scene& s) {
             QFile::remove(s.record(QStringLiteral("a")) + QStringLiteral("/HEAD"));
             return s.a;
         },
         GitAsked::move, false, [](const Scene& s) { return notGitFile(s.a); }},
        {"a .git naming no git folder",
         [&](const Scene& s) {
             rewrite(s.a + QStringLiteral("/.git"),
                     QStringLiteral("gitdir: ") + s.root + QStringLiteral("/nowhere"));
             return s.a;
         },
         GitAsked::move, false, [](const Scene& s) { return notGitFile(s.a); }},
        {"a .git that is no pointer",
         [&](const Scene& s) {
             rewrite(s.a + QStringLiteral("/.git"), s.record(QStringLiteral("a")));
             return s.a;
         },
         GitAsked::move, false, [](const Scene& s) { return notGitFile(s.a); }},
    };
    runCases(cases);
}

// Git trusts no folder, .git or git folder of another user (safe.directory): run in the
// folder, it refuses. Only root can give a folder away.
TEST(WorktreeIdentity, TakesNoFolderOfAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a folder another user's";
    const auto giveAway = [](const QString& path) {
        EXPECT_EQ(::lchown(QFile::encodeName(path).constData(), 65534, 65534), 0) << path.toStdString();
    };
    const auto dubious = [](const Scene& s) {
        return std::optional(QStringLiteral("detected dubious ownership in repository at ") + quoted(s.a));
    };
    const QList<Case> cases = {
        {"the folder",
         [&](const Scene& s) {
             giveAway(s.a);
             return s.a;
         },
         GitAsked::inFolder, false, dubious},
        {"its .git",
         [&](const Scene& s) {
             giveAway(s.a + QStringLiteral("/.git"));
             return s.a;
         },
         GitAsked::inFolder, false, dubious},
        {"its git folder",
         [&](const Scene& s) {
             giveAway(s.record(QStringLiteral("a")));
             return s.a;
         },
         GitAsked::inFolder, false, dubious},
        {"none of them", [](const Scene& s) { return s.a; }, GitAsked::inFolder, true,
         [](const Scene&) { return std::nullopt; }},
    };
    runCases(cases);
}

// A record that names the folder back but whose HEAD git does not read: git takes the folder
// for no repository, so nothing runs there, and Tallix says that is why. Each asked of Tallix
// and of git in the folder.
TEST(WorktreeIdentity, TellsAHeadGitCannotRead) {
    struct HeadCase {
        const char* name;
        std::function<void(const QString& head, const Scene&)> write;
        bool gitTakes;
    };
    const auto text = [](const QByteArray& bytes) {
        return [bytes](const QString& head, const Scene&) {
            QFile::remove(head);
            writeFile(head, bytes);
        };
    };
    const QList<HeadCase> cases = {
        {"a branch", [](const QString&, const Scene&) {}, true},
        {"blanks before the branch", text("ref: \t refs/heads/a\n"), true},
        {"a commit",
         [](const QString& head, const Scene& s) {
             const QByteArray commit = tallix::test::headOf(s.a).toLatin1();
             QFile::remove(head);
             writeFile(head, commit + '\n');
         },
         true},
        {"a link into refs",
         [](const QString& head, const Scene&) {
             QFile::remove(head);
             QFile::link(QStringLiteral("refs/heads/a"), head);
         },
         true},
        {"no HEAD", [](const QString& head, const Scene&) { QFile::remove(head); }, false},
        {"garbage", text("garbage\n"), false},
        {"an empty file", text(""), false},
        {"a symbolic ref outside refs", text("ref: HEAD\n"), false},
        {"a commit cut short", text("0123456789abcdef0123456789abcdef0123456\n"), false},
        {"a folder",
         [](const QString& head, const Scene&) {
             QFile::remove(head);
             QDir().mkpath(head);
         },
         false},
        {"a link elsewhere",
         [](const QString& head, const Scene& s) {
             QFile::remove(head);
             QFile::link(s.record(QStringLiteral("b")) + QStringLiteral("/HEAD"), head);
         },
         false},
    };
    tallix::test::isolateGit();
    QTemporaryDir dir;
    const Scene scene{dir.path()};
    scene.make();
    const QString head = scene.record(QStringLiteral("a")) + QStringLiteral("/HEAD");
    QFile original(head);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray branch = original.readAll();
    original.close();
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.write(head, scene);

        const WorktreeIdentity::Finding found =
            tallix::test::await(WorktreeIdentity::check(scene.gitDir(), scene.a));
        EXPECT_EQ(found.headUnreadable, !c.gitTakes);
        EXPECT_EQ(found.mismatch, c.gitTakes ? std::nullopt : notGitFile(scene.a));
        const Answer git = gitAnswer(scene, scene.a, GitAsked::inFolder);
        EXPECT_EQ(git.takes, c.gitTakes) << git.said.toStdString();

        QDir(head).removeRecursively();
        QFile::remove(head);
        writeFile(head, branch);
    }
}
