// A clearing ended at every git it runs and at every file it writes (a lock, the log, a note, a
// folder moved aside), killed or quit as the app quits, in a repository of worktree rows and
// branch rows that each have an upstream, a description and keys of their own: after the next
// start and a Restore of every record, every ref and tip, every config key and every worktree's
// files are as they were. The points are read from a first run's trace, so a new step is ended
// at too.
#include "clearing/ClearingScene.h"
#include "clearing/RestoreScene.h"
#include "support/HangGuard.h"
#include "support/ProcessChecks.h"

#include "core/branches/BranchesScanner.h"
#include "core/git/clearing/FolderRemoval.h"
#include "core/git/clearing/PendingRemovals.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace tallix {
namespace {

using namespace test;

// How a clearing is ended at a call.
enum class EndHow {
    killBefore, // SIGKILL right before the call
    killAfter,  // SIGKILL right after it
    quitAfter,  // SIGTERM right after it: the process quits as the app does, the clearing going on
    quitDuring, // SIGTERM while a git waits, which waits until the process has ended
    stopBefore, // SIGSTOP right before the call: held there until the test ends it
};

// A call the clearing makes, the occurrence'th of its kind and key in the process: a git run
// (its arguments) or a file given its name by a rename or a link (the name). Keys write the
// scene's folder as %root and each UUID, a name made afresh at each run, as *. A write of the
// deletion log is named by what it writes, as writes may be joined by how a run goes: the first to
// hold a record saying something no write before held ("@<record>"), else the occurrence'th to
// hold just those records ("=<records>").
struct ClearingCall {
    QString kind; // "git" or "name"
    QString key;
    int occurrence = 0;
    QString written;
};

struct ClearingEnd {
    ClearingCall call;
    EndHow how = EndHow::killBefore;
};

std::string describeEnd(const ClearingEnd& end) {
    const char* how = end.how == EndHow::killBefore   ? "killed before "
                      : end.how == EndHow::killAfter  ? "killed after "
                      : end.how == EndHow::quitAfter  ? "quit after "
                      : end.how == EndHow::stopBefore ? "stopped before "
                                                      : "quit during ";
    return how + end.call.kind.toStdString() + ' ' + end.call.key.toStdString() +
           (end.call.written.isEmpty() ? std::string() : ' ' + end.call.written.toStdString()) + " #" +
           std::to_string(end.call.occurrence);
}

const QRegularExpression freshName(QStringLiteral("[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}"));

// What is compared: every ref with its tip and upstream, every key of the repository's config with
// its values in order, the worktrees git lists and every file in each of them.
struct WorldState {
    QString refs;
    QString config; // "key=value" lines by key, each key's values in order
    QString worktrees;
    QMap<QString, QByteArray> files;
};

// Two worktree rows and two branch rows, merged and pushed with their upstreams, each branch with a
// description, a key of its own and a key of two values: one batch takes them all, in one order
// (the larger worktree first).
class EndsWorld {
  public:
    ClearingScene scene;
    const QString pendingFile = scene.support + QStringLiteral("/pending-removals.json");
    const QString mark = scene.root + QStringLiteral("/clearing-begun");
    const QString trace = scene.root + QStringLiteral("/calls");
    const QStringList worktreeBranches{QStringLiteral("w1"), QStringLiteral("w2")};
    WorldState before;

    EndsWorld() {
        scene.makeClone();
        const QStringList branches =
            worktreeBranches + QStringList{QStringLiteral("b1"), QStringLiteral("b2")};
        for (const QString& branch : branches)
            scene.mergedBranch(branch);
        scene.checkout(QStringLiteral("w1"));
        commit(scene.app, {{QStringLiteral("docs/large.txt"), QByteArray(64 * 1024, 'x')}},
               QStringLiteral("More of w1"));
        scene.checkout(QStringLiteral("main"));
        git(scene.app, args({"merge", "-q", "--no-ff", "-m", "Merge w1 again", "w1"}));
        scene.push(QStringLiteral("main"));
        for (const QString& branch : branches) {
            scene.pushWithUpstream(branch);
            const QString section = QStringLiteral("branch.") + branch + u'.';
            git(scene.app, {QStringLiteral("config"), section + QStringLiteral("description"),
                            QStringLiteral("What ") + branch + QStringLiteral(" was for")});
            git(scene.app, {QStringLiteral("config"), section + QStringLiteral("agentSession"),
                            QStringLiteral("session-") + branch});
            for (const char* note : {"one", "two"})
                git(scene.app, {QStringLiteral("config"), QStringLiteral("--add"),
                                section + QStringLiteral("note"), QString::fromLatin1(note)});
        }
        for (const QString& branch : worktreeBranches)
            scene.addWorktree(scene.root + u'/' + branch, branch);
        QDir().mkpath(scene.support);
        QDir().mkpath(scene.root + QStringLiteral("/bin"));
        before = state();
        tar({QStringLiteral("-cf"), tarFile(), QStringLiteral(".")});
    }

    // The world as built, at its place: git's worktree records name absolute paths.
    void reset() {
        for (const QFileInfo& entry :
             QDir(scene.root)
                 .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
        tar({QStringLiteral("-xf"), tarFile()});
    }

    WorldState state() const {
        WorldState now;
        now.refs = QString::fromUtf8(git(
            scene.app, args({"for-each-ref", "--format=%(refname) %(objectname) %(upstream) %(symref)"})));
        // Sections move as a Restore writes them again; a key keeps its values' order.
        QMap<QString, QStringList> byKey;
        for (const QString& line : QString::fromUtf8(git(scene.app, args({"config", "--local", "--list"})))
                                       .split(u'\n', Qt::SkipEmptyParts))
            byKey[line.section(u'=', 0, 0)].append(line);
        for (const QStringList& lines : std::as_const(byKey))
            now.config += lines.join(u'\n') + u'\n';
        now.worktrees = scene.worktrees();
        for (const QString& branch : worktreeBranches)
            now.files.insert(filesIn(scene.root + u'/' + branch));
        return now;
    }

    QString keyOf(QString text) const {
        return text.replace(scene.root, QStringLiteral("%root")).replace(freshName, QStringLiteral("*"));
    }
    QString rooted(QString key) const { return key.replace(QStringLiteral("%root"), scene.root); }

    // The clearing's calls, in the order the trace has them, from its mark on.
    QList<ClearingCall> calls() const {
        QFile file(trace);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<ClearingCall> found;
        QHash<QString, int> seen;
        QSet<QString> recordsHeld; // by the log's writes so far
        bool begun = false;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(u'\t');
            ClearingCall call;
            if (fields.first() == u"git" && fields.size() == 2)
                call = {QStringLiteral("git"), keyOf(fields[1])};
            else if (fields.first() == u"name" && fields.size() >= 3)
                call = {QStringLiteral("name"), keyOf(fields[2])};
            else
                continue;
            if (fields.first() == u"name" && fields[2] == scene.logFile) {
                QStringList records = fields.mid(3);
                records.removeAll(QString());
                const auto fresh = std::find_if(records.cbegin(), records.cend(), [&](const QString& record) {
                    return !recordsHeld.contains(record);
                });
                call.written = fresh != records.cend() ? u'@' + *fresh : u'=' + records.join(u'\t');
                recordsHeld.unite(QSet<QString>(records.cbegin(), records.cend()));
            }
            // Counted from the process's start, as the ends count.
            call.occurrence = call.written.startsWith(u'@')
                                  ? 1
                                  : ++seen[call.kind + u'\t' + call.key + u'\t' + call.written];
            if (call.kind == u"name" && fields[2] == mark)
                begun = true;
            else if (begun)
                found.append(call);
        }
        return found;
    }

    // Shell lines (the scene's folder written %root) run before a git run of the clearing's.
    struct Gate {
        ClearingCall call;
        QString lines;
    };

    // The calls of a whole clearing, as a first run of it in this process traced them; the
    // clearing cleared every row, and a Restore of each brought everything back.
    const QList<ClearingCall>& traced() {
        if (!m_traced.isEmpty())
            return m_traced;
        reset();
        const Ended ended = runChild(std::nullopt);
        EXPECT_EQ(ended.status, QProcess::NormalExit) << ended.said;
        EXPECT_EQ(ended.code, 3) << ended.said;
        EXPECT_EQ(ended.said, "Deleted 4 items.\n");
        m_traced = calls();
        EXPECT_FALSE(m_traced.isEmpty());
        expectBroughtBack();
        return m_traced;
    }

    // The traced call of that kind whose key ends with these words, its occurrence'th.
    ClearingCall call(const char* kind, const char* endsWith, int occurrence) {
        for (const ClearingCall& call : traced())
            if (call.kind == QLatin1String(kind) && call.key.endsWith(QLatin1String(endsWith)) &&
                call.occurrence == occurrence)
                return call;
        ADD_FAILURE() << "no call " << kind << ' ' << endsWith << " #" << occurrence;
        return {};
    }

    // A stand-in git that writes each run to the trace once the clearing has begun (UUIDs as *),
    // and ends the clearing at end.
    QString standIn(const std::optional<ClearingEnd>& end, const QList<Gate>& gates) const {
        const auto quoted = [](const QString& text) {
            return u'\'' + QString(text).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
        };
        const auto at = [&](const ClearingCall& call) {
            // In one pass: a key may hold a %.
            return QStringLiteral("[ \"$key\" = %1 ] && [ \"$n\" = %2 ]")
                .arg(quoted(QStringLiteral("git\t") + rooted(call.key)), QString::number(call.occurrence));
        };
        QString actions;
        for (const Gate& gate : gates)
            actions += QStringLiteral("  if %1; then %2; fi\n").arg(at(gate.call), rooted(gate.lines));
        if (end && end->call.kind == u"git") {
            const QString act =
                end->how == EndHow::killBefore ? QStringLiteral("kill -KILL \"$PPID\"; exit 1")
                : end->how == EndHow::killAfter
                    ? QStringLiteral("/usr/bin/git \"$@\"; kill -KILL \"$PPID\"; exit 1")
                : end->how == EndHow::quitAfter
                    ? QStringLiteral("/usr/bin/git \"$@\"; s=$?; kill -TERM \"$PPID\"; exit $s")
                    // It dies with the clearing (its death signal), which the quit ends meanwhile.
                    : QStringLiteral("kill -TERM \"$PPID\"; exec sleep 600");
            actions += QStringLiteral("  if %1; then %2; fi\n").arg(at(end->call), act);
        }
        const QString script = QStringLiteral("#!/bin/sh\nif [ -e %1 ]; then\n"
                                              "  key=$(printf 'git\\t%s\\n' \"$*\" | sed -E "
                                              "'s/[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}/*/g')\n"
                                              "  exec 9>>%2\n  flock 9\n  printf '%s\\n' \"$key\" >&9\n"
                                              "  n=$(grep -cxF -e \"$key\" %2)\n  exec 9>&-\n%3fi\n"
                                              "exec /usr/bin/git \"$@\"\n")
                                   .arg(quoted(mark), quoted(trace), actions);
        const QString path = scene.root + QStringLiteral("/bin/git");
        writeFile(path, script.toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        return path;
    }

    struct Ended {
        QProcess::ExitStatus status = QProcess::NormalExit;
        int code = 0;
        std::string said;
    };

    // Every row cleared by the child through the store, ended at end; once nothing it started
    // runs any more.
    Ended runChild(const std::optional<ClearingEnd>& end, const QList<Gate>& gates = {}) const {
        QProcess child;
        startChild(child, end, gates);
        return waitFor(child);
    }

    // The child started, to clear every row through the store, ended at end.
    void startChild(QProcess& child, const std::optional<ClearingEnd>& end,
                    const QList<Gate>& gates = {}) const {
        const QString git = standIn(end, gates);
        writeFile(mark + QStringLiteral(".new"), "");
        child.setChildProcessModifier([] { ::setsid(); });
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TALLIX_FILE_CALL_TRACE));
        variables.insert(QStringLiteral("FILE_CALL_TRACE"), trace);
        variables.insert(QStringLiteral("CLEARING_MARK"), mark);
        variables.insert(QStringLiteral("FILE_CALL_RECORDS"), scene.logFile);
        if (end && end->call.kind == u"name") {
            const QString& written = end->call.written;
            const QString which =
                written.isEmpty() ? QString::number(end->call.occurrence)
                : written.front() == u'@'
                    ? written
                    : QStringLiteral("=%1\t%2").arg(QString::number(end->call.occurrence), written.mid(1));
            variables.insert(QStringLiteral("FILE_CALL_END"),
                             QStringLiteral("%1\t%2\t%3\t%4")
                                 .arg(end->how == EndHow::killBefore || end->how == EndHow::stopBefore
                                          ? QStringLiteral("before")
                                          : QStringLiteral("after"),
                                      end->how == EndHow::quitAfter    ? QStringLiteral("TERM")
                                      : end->how == EndHow::stopBefore ? QStringLiteral("STOP")
                                                                       : QStringLiteral("KILL"),
                                      rooted(end->call.key), which));
        }
        child.setProcessEnvironment(variables);
        child.start(QStringLiteral(TALLIX_CLEARING_CHILD),
                    {scene.app, scene.home, scene.cacheFile, scene.logFile, pendingFile, git,
                     QStringLiteral("clear-all")});
    }

    // The child's end, once nothing it started runs any more.
    Ended waitFor(QProcess& child) const {
        const qint64 session = child.processId();
        Ended ended;
        if (!child.waitForFinished(hangGuardMs)) {
            ADD_FAILURE() << "the clearing did not end";
            child.kill();
            child.waitForFinished();
        }
        ended.status = child.exitStatus();
        ended.code = child.exitCode();
        ended.said = child.readAllStandardError().toStdString();
        EXPECT_TRUE(spinUntil([session] { return sessionMembers(session).isEmpty(); }, hangGuardMs));
        return ended;
    }

    // The next start (the launch's run, then a scan), then a Restore of every record it offers:
    // the world is as it was (or as expected says), and nothing is left of the clearing. started:
    // sees the start's scanner, before the Restores.
    void expectBroughtBack(const std::function<void(WorldState&)>& expected = {},
                           const std::function<void(BranchesScanner&)>& started = {}) {
        // What the launch's run does, which runs once per file in a process.
        const PendingRemovals pending(pendingFile);
        await(pending.settle(GitClient(QStringLiteral("/usr/bin/git"))));
        EXPECT_TRUE(await(pending.finish()).isEmpty());
        BranchesScanner scanner(scene.clearingEnvironment());
        scene.scan(scanner);
        if (started)
            started(scanner);
        for (const DeletionRecord& record : scanner.currentSnapshot().deletions) {
            EXPECT_FALSE(record.underWay) << record.displayName.toStdString();
            EXPECT_EQ(await(scanner.undo(record)), RestoreOutcome::restored())
                << record.displayName.toStdString();
        }
        WorldState wanted = before;
        if (expected)
            expected(wanted);
        const WorldState after = state();
        EXPECT_EQ(after.refs, wanted.refs);
        EXPECT_EQ(after.config, wanted.config);
        EXPECT_EQ(after.worktrees, wanted.worktrees);
        EXPECT_EQ(after.files, wanted.files);
        EXPECT_EQ(scene.logOnDisk().value_or(QList<DeletionRecord>()), QList<DeletionRecord>());
        EXPECT_EQ(locksIn(scene.repository), QStringList());
        EXPECT_TRUE(pending.entries().isEmpty());
        EXPECT_EQ(QDir(scene.root).entryList({FolderRemoval::asidePrefix + u'*'}, QDir::Dirs | QDir::Hidden),
                  QStringList());
    }

  private:
    QTemporaryDir m_tarFolder;
    QList<ClearingCall> m_traced;
    QString tarFile() const { return m_tarFolder.filePath(QStringLiteral("world.tar")); }
    void tar(const QStringList& arguments) const {
        QProcess tar;
        tar.start(QStringLiteral("tar"), QStringList{QStringLiteral("-C"), scene.root} + arguments);
        ASSERT_TRUE(tar.waitForFinished(hangGuardMs));
        ASSERT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();
    }
};

// Built once per process.
EndsWorld* endsWorld = nullptr;

class ClearingEndsScene : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { endsWorld = new EndsWorld; }
    static void TearDownTestSuite() {
        delete endsWorld;
        endsWorld = nullptr;
    }
};

// Ends are dealt to slices by a hash of what they are, so that each process, which reads the
// calls from a run of its own, takes the same ones.
constexpr int endSlices = 8;

int sliceOf(const ClearingEnd& end) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(describeEnd(end)), QCryptographicHash::Md5);
    return int(quint8(digest[0])) % endSlices;
}

class EveryEndTest : public ClearingEndsScene, public ::testing::WithParamInterface<int> {};

TEST_P(EveryEndTest, KilledBeforeOrAfterAnyCallEverythingComesBack) {
    EndsWorld& world = *endsWorld;
    const QList<ClearingCall> calls = world.traced();
    int ended = 0;
    for (const ClearingCall& call : calls) {
        for (const EndHow how : {EndHow::killBefore, EndHow::killAfter}) {
            const ClearingEnd end{call, how};
            if (sliceOf(end) != GetParam())
                continue;
            SCOPED_TRACE(describeEnd(end));
            world.reset();
            const EndsWorld::Ended killed = world.runChild(end);
            ASSERT_EQ(killed.status, QProcess::CrashExit) << "not ended there: " << killed.said;
            ASSERT_EQ(killed.code, SIGKILL);
            world.expectBroughtBack();
            ++ended;
        }
    }
    std::cout << "Ended at " << ended << " of the clearing's " << calls.size() * 2 << " ends\n";
}

INSTANTIATE_TEST_SUITE_P(Ends, EveryEndTest, ::testing::Range(0, endSlices));

// A second Tallix clears the rows while the first, its record of the first row saved under way,
// waits right before it moves that row's folder aside, and then ends. The second's records say
// what went; the first's, settled at the next start, is not listed beside it, where its Restore
// would find the folder back at its place and stay in Recently Deleted for good.
TEST_F(ClearingEndsScene, ARowASecondTallixClearedIsRecordedOnce) {
    EndsWorld& world = *endsWorld;
    const ClearingEnd end{world.call("name", "/.tallix-removing-*", 1), EndHow::stopBefore};
    world.reset();
    QProcess first;
    world.startChild(first, end);
    const qint64 held = first.processId();
    ASSERT_TRUE(spinUntil([held] { return processState(held) == 'T'; }, hangGuardMs));
    // The second's own mark of its clearing begun.
    ASSERT_TRUE(QFile::remove(world.mark));
    const EndsWorld::Ended second = world.runChild(std::nullopt);
    EXPECT_EQ(second.said, "Deleted 4 items.\n");
    const QList<DeletionRecord> log = world.scene.logOnDisk().value_or(QList<DeletionRecord>());
    EXPECT_EQ(std::count_if(log.cbegin(), log.cend(),
                            [](const DeletionRecord& record) {
                                return record.branch == QLatin1String("w1") && record.underWay;
                            }),
              1);
    ::kill(pid_t(held), SIGKILL);
    const EndsWorld::Ended ended = world.waitFor(first);
    ASSERT_EQ(ended.status, QProcess::CrashExit);
    world.expectBroughtBack();
}

// An end at a named call, with what happens after it and what the log then holds.
struct NamedEnd {
    const char* name;
    const char* kind;     // of the call
    const char* endsWith; // its key
    int occurrence;
    EndHow how;
    QList<std::tuple<const char*, const char*, int, const char*>> gates; // a call and its lines
    std::function<void(const EndsWorld&)> meanwhile;                     // before the next start
    std::function<void(WorldState&)> expected;                           // changed from before
    std::function<void(const QList<DeletionRecord>&)> logAfter;          // as the end left it
};

void PrintTo(const NamedEnd& end, std::ostream* out) {
    *out << end.name;
}

const DeletionRecord* recordOf(const QList<DeletionRecord>& log, const char* branch) {
    for (const DeletionRecord& record : log)
        if (record.branch == QLatin1String(branch))
            return &record;
    return nullptr;
}

// A record the log holds as finished, with its branch's whole section.
void expectFinished(const QList<DeletionRecord>& log, const char* branch) {
    SCOPED_TRACE(branch);
    const DeletionRecord* record = recordOf(log, branch);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->underWay);
    EXPECT_TRUE(record->branchWasDeleted);
    EXPECT_EQ(record->settings.value_or(QList<BranchSetting>()).size(), 6);
}

void expectUnderWay(const QList<DeletionRecord>& log, const char* branch) {
    SCOPED_TRACE(branch);
    const DeletionRecord* record = recordOf(log, branch);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->underWay);
}

class NamedEndTest : public ClearingEndsScene, public ::testing::WithParamInterface<NamedEnd> {};

TEST_P(NamedEndTest, EverythingComesBack) {
    const NamedEnd& named = GetParam();
    EndsWorld& world = *endsWorld;
    const ClearingEnd end{world.call(named.kind, named.endsWith, named.occurrence), named.how};
    QList<EndsWorld::Gate> gates;
    for (const auto& [kind, endsWith, occurrence, lines] : named.gates)
        gates.append({world.call(kind, endsWith, occurrence), QString::fromUtf8(lines)});
    world.reset();
    const EndsWorld::Ended ended = world.runChild(end, gates);
    if (named.how == EndHow::killBefore || named.how == EndHow::killAfter) {
        ASSERT_EQ(ended.status, QProcess::CrashExit) << ended.said;
        ASSERT_EQ(ended.code, SIGKILL);
    } else {
        // Quit as the app quits: the clearing, still under way, cut short (its row's git then
        // dies with it), or, after the last call, over first.
        ASSERT_EQ(ended.status, QProcess::NormalExit) << ended.said;
        if (named.how == EndHow::quitDuring)
            ASSERT_EQ(ended.code, 0) << ended.said;
        else
            ASSERT_TRUE(ended.code == 0 || ended.code == 3) << ended.said;
    }
    if (named.logAfter)
        named.logAfter(world.scene.logOnDisk().value_or(QList<DeletionRecord>()));
    if (named.meanwhile)
        named.meanwhile(world);
    world.expectBroughtBack(named.expected);
}

const char* const refsUpdate = " update-ref --stdin";
const char* const configFile = "/app/.git/config";
// The second worktree row is begun before the first row's end (its save carries the first row's
// record saying its branch went): its folder goes once the first row's settings went, whose end
// then waits for a later write, which only the quit makes.
const std::tuple<const char*, const char*, int, const char*> secondFolderAfterFirstBranch = {
    "git", " worktree remove -- %root/w2", 1,
    "while grep -q '^\\[branch \"w1\"\\]' '%root/app/.git/config'; do sleep 0.01; done"};

INSTANTIATE_TEST_SUITE_P(
    Ends, NamedEndTest,
    ::testing::Values(
        NamedEnd{"QuitWhileTheNextRowsFolderGoes",
                 "git",
                 " worktree remove -- %root/w2",
                 1,
                 EndHow::quitDuring,
                 {secondFolderAfterFirstBranch},
                 {},
                 {},
                 [](const QList<DeletionRecord>& log) {
                     expectFinished(log, "w1");
                     expectUnderWay(log, "w2");
                 }},
        NamedEnd{"QuitWhileTheBatchsBranchesGo",
                 "git",
                 refsUpdate,
                 3,
                 EndHow::quitDuring,
                 {},
                 {},
                 {},
                 [](const QList<DeletionRecord>& log) {
                     expectFinished(log, "w1");
                     expectFinished(log, "w2");
                     expectUnderWay(log, "b1");
                     expectUnderWay(log, "b2");
                 }},
        NamedEnd{"QuitWhileAFolderGoes", "git", " worktree remove -- %root/w1", 1, EndHow::quitDuring},
        NamedEnd{"QuitAfterAWorktreeRowsSettingsWent", "name", configFile, 1, EndHow::quitAfter},
        NamedEnd{"QuitAfterTheBatchsSettingsWent", "name", configFile, 3, EndHow::quitAfter},
        // Killed holding its config lock, linked in once the config changed since Tallix read it
        // (a key set by the user right before the row's branch went): the lock holds what Tallix
        // wrote, which its note proves, and goes at the next start; the key stays.
        NamedEnd{"KilledHoldingItsLockOnAConfigChangedSinceItsRead",
                 "name",
                 "/app/.git/config.lock",
                 1,
                 EndHow::killAfter,
                 {{"git", refsUpdate, 1, "/usr/bin/git -C '%root/app' config user.probe changed"}},
                 {},
                 [](WorldState& state) { state.config += QStringLiteral("user.probe=changed\n"); }},
        // What the config holds of the section after the end, a key set again since, goes at the
        // next start beside what the record kept.
        NamedEnd{"KilledAfterTheSettingsWentThenAKeySetAgain",
                 "name",
                 configFile,
                 1,
                 EndHow::killAfter,
                 {},
                 [](const EndsWorld& world) {
                     git(world.scene.app, args({"config", "branch.w1.agentSession", "session-again"}));
                 },
                 [](WorldState& state) {
                     state.config.replace(QStringLiteral("branch.w1.agentsession=session-w1"),
                                          QStringLiteral("branch.w1.agentsession=session-again"));
                 }}),
    [](const ::testing::TestParamInfo<NamedEnd>& info) { return std::string(info.param.name); });

// Killed once a row's branch and its settings went, the branch then made again by an agent where
// its ref keeps no log (a bare repository's default): at its reviewed tip, or on a commit holding
// it. The next start says the branch was deleted, whatever its history, and its record keeps the
// whole section, which only it holds now. A Restore brings it back: onto the branch at its tip at
// once; where another branch has its name, once that one is out of the way.
struct MadeAgain {
    const char* name;
    int configChange; // the change of the config the clearing is killed right after
    std::vector<const char*> branches;
    bool onItsWork; // made at main, which merged the reviewed tip, else at that tip
};

void PrintTo(const MadeAgain& made, std::ostream* out) {
    *out << made.name;
}

class MadeAgainTest : public ClearingEndsScene, public ::testing::WithParamInterface<MadeAgain> {};

TEST_P(MadeAgainTest, TheRecordKeepsTheBranchsSettings) {
    const MadeAgain& made = GetParam();
    EndsWorld& world = *endsWorld;
    const QString& app = world.scene.app;
    const ClearingEnd end{world.call("name", configFile, made.configChange), EndHow::killAfter};
    world.reset();
    QHash<QString, QString> tips;
    for (const char* branch : made.branches)
        tips.insert(QString::fromLatin1(branch), headOf(app, QString::fromLatin1(branch)));
    const EndsWorld::Ended killed = world.runChild(end);
    ASSERT_EQ(killed.status, QProcess::CrashExit) << killed.said;
    for (auto it = tips.cbegin(); it != tips.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        ASSERT_FALSE(world.scene.hasBranch(it.key()));
        // Its settings went with it.
        ASSERT_FALSE(QString::fromUtf8(git(app, args({"config", "--local", "--list"})))
                         .contains(QStringLiteral("branch.") + it.key() + u'.'));
        git(app, {QStringLiteral("-c"), QStringLiteral("core.logAllRefUpdates=false"),
                  QStringLiteral("branch"), it.key(), made.onItsWork ? QStringLiteral("main") : it.value()});
        ASSERT_FALSE(
            QFileInfo::exists(world.scene.repository + QStringLiteral("/logs/refs/heads/") + it.key()));
    }
    world.expectBroughtBack({}, [&](BranchesScanner& scanner) {
        const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
        for (auto it = tips.cbegin(); it != tips.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            const auto record =
                std::find_if(offered.cbegin(), offered.cend(),
                             [&](const DeletionRecord& one) { return one.branch == it.key(); });
            ASSERT_NE(record, offered.cend());
            EXPECT_TRUE(record->branchWasDeleted);
            EXPECT_EQ(record->tip, it.value());
            // Its section as the world before had it, key by key.
            const QString prefix = QStringLiteral("branch.") + it.key() + u'.';
            QStringList kept;
            for (const BranchSetting& setting : record->settings.value_or(QList<BranchSetting>()))
                kept.append(prefix + setting.key.toLower() + u'=' + setting.value.value_or(QString()));
            QStringList was;
            for (const QString& line : world.before.config.split(u'\n', Qt::SkipEmptyParts))
                if (line.startsWith(prefix))
                    was.append(line);
            kept.sort();
            was.sort();
            EXPECT_EQ(kept, was);
            if (!made.onItsWork)
                continue;
            // A branch row's Restore leaves the other branch of its name alone, and its record stays
            // with the section.
            if (!record->worktreePath) {
                EXPECT_EQ(await(scanner.undo(*record)).kind(), RestoreOutcome::Kind::failed);
                EXPECT_EQ(headOf(app, it.key()), headOf(app, QStringLiteral("main")));
                const QList<DeletionRecord> log = world.scene.logOnDisk().value_or(QList<DeletionRecord>());
                const auto still = std::find_if(log.cbegin(), log.cend(), [&](const DeletionRecord& one) {
                    return one.id == record->id;
                });
                ASSERT_NE(still, log.cend());
                EXPECT_EQ(still->settings, record->settings);
            }
            // The user moves it out of the way.
            git(app, {QStringLiteral("branch"), QStringLiteral("-D"), it.key()});
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Ends, MadeAgainTest,
                         ::testing::Values(MadeAgain{"AWorktreeRowsBranchAtItsTip", 1, {"w1"}, false},
                                           MadeAgain{"AWorktreeRowsBranchOnItsWork", 1, {"w1"}, true},
                                           MadeAgain{"TheBatchsBranchesAtTheirTips", 3, {"b1", "b2"}, false},
                                           MadeAgain{"TheBatchsBranchesOnTheirWork", 3, {"b1", "b2"}, true}),
                         [](const ::testing::TestParamInfo<MadeAgain>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace tallix
