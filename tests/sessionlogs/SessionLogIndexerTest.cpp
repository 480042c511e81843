#include "agents/AgentFilesTestSupport.h"
#include "agents/CursorTestDatabase.h"

#include "core/agents/AgentActivityFiles.h"
#include "core/sessionlogs/SessionLogIndexer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <sys/stat.h>
#include <thread>

using namespace tallix;
using namespace tallix::test;

namespace tallix {
inline void PrintTo(const SessionLogEntry& e, std::ostream* os) {
    *os << "{" << e.tool.toStdString() << ", " << e.folder.toStdString() << ", "
        << (e.branch ? "\"" + e.branch->toStdString() + "\"" : std::string("none")) << ", " << e.size << ", "
        << e.modifiedAt.toString(Qt::ISODateWithMs).toStdString() << ", "
        << (e.title ? "\"" + e.title->toStdString() + "\"" : std::string("none")) << "}";
}
} // namespace tallix

namespace {

const QString kID = QStringLiteral("0199a1b2-c3d4-4e5f-8a9b-0c1d2e3f4a5b");
const QString kOtherID = QStringLiteral("0199a1b2-0000-4e5f-8a9b-0c1d2e3f4a5b");
const QString kThirdID = QStringLiteral("0199a1b2-1111-4e5f-8a9b-0c1d2e3f4a5b");
const QDateTime kNow = QDateTime(QDate(2027, 3, 1), QTime(12, 0), Qt::UTC);

QByteArray claudeLine(const QString& cwd, const QString& branch, const QByteArray& more = {}) {
    return R"({"type":"user","cwd":")" + cwd.toUtf8() + R"(","gitBranch":")" + branch.toUtf8() + "\"" + more +
           R"(,"message":{"content":"go on"}})"
           "\n";
}

// Lines that hold no key the index looks for, about size bytes of them.
QByteArray filler(qsizetype size) {
    QByteArray bytes;
    const QByteArray line = R"({"type":"assistant","message":{"content":")" + QByteArray(200, 'x') + "\"}}\n";
    while (bytes.size() < size)
        bytes += line;
    return bytes;
}

QByteArray codexHead(const QString& cwd, const QByteArray& git = {}) {
    return R"({"timestamp":"2025-01-02T10:00:00.000Z","type":"session_meta","payload":{"id":"x","cwd":")" +
           cwd.toUtf8() + "\"" + (git.isEmpty() ? QByteArray() : "," + git) + "}}\n";
}

struct Home {
    QTemporaryDir dir;

    QString path(const QString& relative) const { return dir.filePath(relative); }
    SessionLogIndexer indexer() const { return SessionLogIndexer{dir.path(), std::nullopt}; }
    SessionLogIndex pass(const SessionLogIndex& previous = {}) const { return indexer().index(previous); }

    QString claude(const QString& project, const QString& name, const QByteArray& bytes) const {
        const QString file = path(".claude/projects/" + project + "/" + name);
        writeFile(file, bytes);
        return file;
    }
    QString codex(const QString& name, const QByteArray& bytes, const QString& day = "2025/01/02") const {
        const QString file = path(".codex/sessions/" + day + "/" + name);
        writeFile(file, bytes);
        return file;
    }
    void threadNames(const QByteArray& bytes) const { writeFile(path(".codex/session_index.jsonl"), bytes); }
};

QByteArray threadName(const QString& id, const QString& name) {
    return R"({"id":")" + id.toUtf8() + R"(","thread_name":")" + name.toUtf8() + "\"}\n";
}

SessionLogEntry entryOf(const QString& tool, const QString& folder, const std::optional<QString>& branch,
                        const QString& path, const std::optional<QString>& title) {
    const auto attributes = AgentActivityFiles::attributes(path);
    EXPECT_TRUE(attributes) << path.toStdString();
    return SessionLogEntry{tool,
                           folder,
                           branch,
                           attributes ? attributes->size : 0,
                           attributes ? attributes->modifiedAt() : QDateTime(),
                           title};
}

} // namespace

TEST(SessionLogIndexer, ClaudeCodeTranscripts) {
    Home home;
    const QString plain =
        home.claude("-home-me-app", "a.jsonl",
                    claudeLine("/home/me/app", "main") + filler(100'000) +
                        claudeLine("/home/me/app", "feature/x", R"(,"aiTitle":"Tail title")"));
    const QString emptyBranch = home.claude(
        "-home-me-app", "b.jsonl", claudeLine("/home/me/app", "main") + claudeLine("/home/me/app", ""));
    const QString customInHead =
        home.claude("-home-me-app", "c.jsonl",
                    R"({"type":"custom-title","customTitle":"Named\nby hand"})"
                    "\n" +
                        claudeLine("/home/me/app", "main") + filler(80'000) +
                        claudeLine("/home/me/app", "main", R"(,"customTitle":"","aiTitle":"Generated")"));
    // The working folder lies beyond the head, within the one extension.
    const QString lateFolder =
        home.claude("-home-me-lib", "d.jsonl", filler(700'000) + claudeLine("/home/me/lib", "dev"));
    // ... and beyond the extension.
    const QString tooLate =
        home.claude("-home-me-lib", "e.jsonl",
                    filler(SessionLogIndexer::headBytes + SessionLogIndexer::headExtensionBytes) +
                        claudeLine("/home/me/lib", "dev"));
    home.claude("-home-me-app", "notes.json", claudeLine("/home/me/app", "main"));
    home.claude("-home-me-app", "upper.JSONL", claudeLine("/home/me/app", "main"));
    home.claude("-home-me-app", "nofolder.jsonl",
                R"({"type":"summary","gitBranch":"main"})"
                "\n");
    home.claude("-home-me-app", "empty.jsonl", {});
    writeFile(home.path(".claude/projects/stray.jsonl"), claudeLine("/home/me/app", "main"));

    const SessionLogIndex index = home.pass();
    const SessionLogIndex expected{
        {plain, entryOf("Claude Code", "/home/me/app", QStringLiteral("feature/x"), plain,
                        QStringLiteral("Tail title"))},
        {emptyBranch, entryOf("Claude Code", "/home/me/app", QString(""), emptyBranch, std::nullopt)},
        {customInHead, entryOf("Claude Code", "/home/me/app", QStringLiteral("main"), customInHead,
                               QStringLiteral("Named"))},
        {lateFolder, entryOf("Claude Code", "/home/me/lib", QStringLiteral("dev"), lateFolder, std::nullopt)},
    };
    EXPECT_EQ(index, expected);
    EXPECT_FALSE(index.contains(tooLate));
}

TEST(SessionLogIndexer, ClaudeCodeValuesNearTheBounds) {
    Home home;
    // The working folder's value crosses the end of the head.
    QByteArray straddling = filler(SessionLogIndexer::headBytes - 40);
    straddling.truncate(SessionLogIndexer::headBytes - 30);
    straddling += "\n" + claudeLine("/home/me/straddle", "main");
    const QString crossing = home.claude("p", "crossing.jsonl", straddling);
    // One line of 2 MiB: the folder at its start, the branch and title at its end.
    const QString longLine =
        home.claude("p", "long.jsonl",
                    R"({"cwd":"/home/me/long","text":")" + QByteArray(2 * 1024 * 1024, 'y') +
                        R"(","gitBranch":"wide","aiTitle":"Long"})"
                        "\n");
    // A last line cut inside its branch: none until the line is complete.
    const QByteArray complete =
        claudeLine("/home/me/cut", "first") + claudeLine("/home/me/cut", "second-branch");
    const QString cut = home.claude("p", "cut.jsonl", complete.left(complete.indexOf("second-br") + 9));

    SessionLogIndex index = home.pass();
    EXPECT_EQ(index.value(crossing).folder, "/home/me/straddle");
    EXPECT_EQ(index.value(longLine), entryOf("Claude Code", "/home/me/long", QStringLiteral("wide"), longLine,
                                             QStringLiteral("Long")));
    ASSERT_TRUE(index.contains(cut));
    EXPECT_EQ(index.value(cut).branch, std::nullopt);

    writeFile(cut, complete);
    index = home.pass(index);
    EXPECT_EQ(index.value(cut).branch, QStringLiteral("second-branch"));
}

TEST(SessionLogIndexer, CodexSessionFiles) {
    Home home;
    const QString named =
        home.codex("rollout-2025-01-02T10-00-00-" + kID + ".jsonl",
                   codexHead("/home/me/app", R"("git":{"commit_hash":"abc","branch":"main"})"));
    const QString upper = home.codex("rollout-2025-01-03T10-00-00-" + kOtherID.toUpper() + ".jsonl",
                                     codexHead("/home/me/app"), "2025/01/03");
    // A branch outside the git object still counts once the object is seen.
    const QString branchOutside =
        home.codex("rollout-b.jsonl", codexHead("/home/me/b", R"("git":{})") + R"({"branch":"later"})"
                                                                               "\n");
    const QString lateGit =
        home.codex("rollout-c.jsonl", codexHead("/home/me/c") + filler(SessionLogIndexer::headBytes) +
                                          R"({"git":{"branch":"too-late"}})"
                                          "\n");
    const QString bareUUID = home.codex(kID + ".jsonl", codexHead("/home/me/d"));
    const QString archived = home.path(".codex/archived_sessions/rollout-old-" + kOtherID + ".jsonl");
    writeFile(archived, codexHead("/home/me/old"));
    home.codex("rollout-nofolder.jsonl", R"({"type":"session_meta","payload":{}})"
                                         "\n");
    home.codex("rollout-late-folder.jsonl", filler(SessionLogIndexer::headBytes) + codexHead("/home/me/e"));
    home.codex("rollout-empty.jsonl", {});
    home.codex("notes.txt", codexHead("/home/me/f"));
    writeFile(home.path(".codex/sessions/2025/stray.jsonl"), codexHead("/home/me/g"));
    home.threadNames(threadName(kID.toUpper(), "Fix the login") + threadName(kID, " ") +
                     threadName(kOtherID, "Second\\nline"));

    const SessionLogIndex expected{
        {named,
         entryOf("Codex", "/home/me/app", QStringLiteral("main"), named, QStringLiteral("Fix the login"))},
        {upper, entryOf("Codex", "/home/me/app", std::nullopt, upper, QStringLiteral("Second"))},
        {branchOutside, entryOf("Codex", "/home/me/b", QStringLiteral("later"), branchOutside, std::nullopt)},
        {lateGit, entryOf("Codex", "/home/me/c", std::nullopt, lateGit, std::nullopt)},
        {bareUUID, entryOf("Codex", "/home/me/d", std::nullopt, bareUUID, std::nullopt)},
        {archived, entryOf("Codex", "/home/me/old", std::nullopt, archived, QStringLiteral("Second"))},
    };
    EXPECT_EQ(home.pass(), expected);
}

TEST(SessionLogIndexer, ThreadNamesReadOnlyFromTheEndOfALargeIndex) {
    Home home;
    const QString file = home.codex("rollout-" + kID + ".jsonl", codexHead("/home/me/app"));
    const QString other = home.codex("rollout-" + kOtherID + ".jsonl", codexHead("/home/me/app"));
    const QString third = home.codex("rollout-" + kThirdID + ".jsonl", codexHead("/home/me/app"));
    // The bound's start falls on the "{" of an object at the end of a longer line: that
    // cut line would read as a name if it were not dropped.
    const QByteArray before = threadName(kOtherID, "Beyond the bound");
    const QByteArray cutObject = threadName(kThirdID, "From a cut line");
    const QByteArray last = threadName(kID, "Final") + "\n";
    QByteArray rest;
    const QByteArray fillerLine = QByteArray(1024 * 1024 - 1, 'z') + "\n";
    while (rest.size() + cutObject.size() + last.size() < SessionLogIndexer::threadNamesMaxBytes)
        rest += fillerLine;
    rest.truncate(SessionLogIndexer::threadNamesMaxBytes - cutObject.size() - last.size());
    rest.back() = '\n';
    const QByteArray cutLine = QByteArray(1000, 'x') + cutObject;
    home.threadNames(before + cutLine + rest + last);
    ASSERT_EQ(QFileInfo(home.path(".codex/session_index.jsonl")).size() - (before.size() + 1000),
              SessionLogIndexer::threadNamesMaxBytes);

    const SessionLogIndex index = home.pass();
    EXPECT_EQ(index.value(file).title, QStringLiteral("Final"));
    EXPECT_EQ(index.value(other).title, std::nullopt);
    EXPECT_EQ(index.value(third).title, std::nullopt);
}

TEST(SessionLogIndexer, UnchangedLogsAreNotReadAgain) {
    Home home;
    const QByteArray transcript = claudeLine("/home/me/app", "main");
    const QString claude = home.claude("p", "a.jsonl", transcript);
    const QByteArray session = codexHead("/home/me/app", R"("git":{"branch":"main"})");
    const QString codex = home.codex("rollout-" + kID + ".jsonl", session);
    home.threadNames(threadName(kID, "Before"));
    const SessionLogIndex first = home.pass();

    // Other bytes of the same size at the same time: the entries stay as they were.
    QByteArray swapped = transcript;
    swapped.replace("/home/me/app", "/home/me/xyz");
    rewriteUnnoticed(claude, swapped);
    QByteArray swappedSession = session;
    swappedSession.replace("\"main\"", "\"next\"");
    rewriteUnnoticed(codex, swappedSession);
    // A renamed thread is renamed in its unchanged session's entry.
    home.threadNames(threadName(kID, "Before") + threadName(kID, "After"));

    const SessionLogIndex second = home.pass(first);
    EXPECT_EQ(second.value(claude), first.value(claude));
    SessionLogEntry renamed = first.value(codex);
    renamed.title = QStringLiteral("After");
    EXPECT_EQ(second.value(codex), renamed);

    // A change the size or time shows is read.
    setModifiedTime(claude, kNow);
    setModifiedTime(codex, kNow);
    const SessionLogIndex third = home.pass(second);
    EXPECT_EQ(third.value(claude).folder, "/home/me/xyz");
    EXPECT_EQ(third.value(codex).branch, QStringLiteral("next"));

    // A log deleted since has no entry; nor does one whose name no longer fits.
    ASSERT_TRUE(QFile::remove(claude));
    ASSERT_TRUE(QFile::rename(codex, codex + ".bak"));
    EXPECT_TRUE(home.pass(third).isEmpty());
}

TEST(SessionLogIndexer, LinksAreFollowedAndOtherKindsSkippedWithoutBlocking) {
    Home home;
    const QString target = home.path("elsewhere/real.jsonl");
    writeFile(target, claudeLine("/home/me/linked", "main"));
    home.claude("p", "keep.jsonl", claudeLine("/home/me/app", "main"));
    const QString link = home.path(".claude/projects/p/link.jsonl");
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(QFile::link(home.path("missing.jsonl"), home.path(".claude/projects/p/dangling.jsonl")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.path(".claude/projects/p/fifo.jsonl")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(home.path(".claude/projects/p/folder.jsonl")));
    home.codex("rollout-" + kID + ".jsonl", codexHead("/home/me/app"));
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(home.path(".codex/sessions/2025/01/02/fifo.jsonl")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.path(".codex/session_index.jsonl")).constData(), 0600), 0);

    const SessionLogIndex index = home.pass();
    EXPECT_EQ(index.size(), 3);
    EXPECT_EQ(index.value(link).folder, "/home/me/linked");
    // The link's own size and time decide whether it changed.
    EXPECT_EQ(index.value(link).size, quint64(QFile::encodeName(target).size()));
}

TEST(SessionLogIndexer, GrokBuildSessionItems) {
    Home home;
    const QString sessions = home.path(".grok/sessions/");
    writeFile(sessions + "%2Fhome%2Fme%2Fapp/s1.json", "{}");
    writeFile(sessions + "%2Fhome%2Fme%2Fapp/s2/chat.jsonl", "{}");
    writeFile(sessions + "relative%2Fpath/s3.json", "{}");
    writeFile(sessions + "%2Fbad%zz/s4.json", "{}");
    writeFile(sessions + "%2Fnot%FFutf8/s5.json", "{}");
    writeFile(sessions + "stray.json", "{}");

    const QString s1 = sessions + "%2Fhome%2Fme%2Fapp/s1.json";
    const QString s2 = sessions + "%2Fhome%2Fme%2Fapp/s2";
    const SessionLogIndex expected{
        {s1, entryOf("Grok Build", "/home/me/app", std::nullopt, s1, std::nullopt)},
        {s2, entryOf("Grok Build", "/home/me/app", std::nullopt, s2, std::nullopt)}};
    EXPECT_EQ(home.pass(), expected);
}

TEST(SessionLogIndexer, CursorConversations) {
    Home home;
    {
        CursorTestDatabase db(home.path(".config/Cursor/User/globalStorage/state.vscdb"));
        db.composer("a", kNow, cursorHeader(QStringLiteral("First line\\nmore"), "/home/me/app"));
        db.composer("b", kNow.addSecs(-5), cursorHeader(QStringLiteral("   "), "/home/me/lib"));
        db.composer("c", kNow.addSecs(-9), R"({"name":"rel","workspaceFolderPath":"rel/path"})");
    }
    const SessionLogIndex expected{
        {"cursor:a",
         SessionLogEntry{"Cursor", "/home/me/app", std::nullopt, 0, kNow, QStringLiteral("First line")}},
        {"cursor:b",
         SessionLogEntry{"Cursor", "/home/me/lib", std::nullopt, 0, kNow.addSecs(-5), std::nullopt}},
    };
    EXPECT_EQ(home.pass(), expected);

    // A database given elsewhere is the one read.
    SessionLogIndexer elsewhere = home.indexer();
    elsewhere.cursorDatabase = home.path("none.vscdb");
    EXPECT_TRUE(elsewhere.index({}).isEmpty());
}

TEST(SessionLogIndexer, MissingAndUnreadableFoldersGiveNothing) {
    Home home;
    EXPECT_TRUE(home.pass().isEmpty());
    writeFile(home.path(".claude/projects"), "a file");
    writeFile(home.path(".codex/sessions"), "a file");
    writeFile(home.path(".grok/sessions"), "a file");
    EXPECT_TRUE(home.pass().isEmpty());
}

// Transcripts replaced by rename while passes run: once the writer stops, one more pass
// gives what the files finally hold.
TEST(SessionLogIndexer, TranscriptsReplacedWhilePassesRun) {
    Home home;
    const QString claude = home.path(".claude/projects/p/a.jsonl");
    const QString codex = home.path(".codex/sessions/2025/01/02/rollout-" + kID + ".jsonl");
    auto version = [](int i) {
        // Each version is longer than the one before, so no two share a size.
        return claudeLine(QStringLiteral("/home/me/v%1").arg(i), QStringLiteral("b%1").arg(i)) +
               filler(i * 64) +
               claudeLine(QStringLiteral("/home/me/v%1").arg(i), QStringLiteral("b%1").arg(i),
                          R"(,"aiTitle":"Version )" + QByteArray::number(i) + "\"");
    };
    auto codexVersion = [](int i) {
        return codexHead(QStringLiteral("/home/me/v%1").arg(i),
                         R"("git":{"branch":"b)" + QByteArray::number(i) + "\"}") +
               QByteArray(i, ' ') + "\n";
    };
    writeFile(claude, version(0));
    writeFile(codex, codexVersion(0));

    constexpr int kVersions = 400;
    std::atomic<bool> done = false;
    std::thread writer([&] {
        for (int i = 1; i <= kVersions; ++i) {
            for (const auto& [path, bytes] :
                 {std::pair{claude, version(i)}, std::pair{codex, codexVersion(i)}}) {
                QFile file(path + ".tmp");
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                    file.write(bytes) != bytes.size())
                    std::abort();
                file.close();
                if (::rename(QFile::encodeName(path + ".tmp").constData(),
                             QFile::encodeName(path).constData()) != 0)
                    std::abort();
            }
        }
        done = true;
    });
    SessionLogIndex index;
    int passes = 0;
    while (!done) {
        index = home.pass(index);
        ++passes;
    }
    writer.join();
    index = home.pass(index);

    const QString last = QStringLiteral("/home/me/v%1").arg(kVersions);
    const QString branch = QStringLiteral("b%1").arg(kVersions);
    EXPECT_EQ(index.value(claude),
              entryOf("Claude Code", last, branch, claude, QStringLiteral("Version %1").arg(kVersions)));
    EXPECT_EQ(index.value(codex), entryOf("Codex", last, branch, codex, std::nullopt));
    EXPECT_GT(passes, 1);
}
