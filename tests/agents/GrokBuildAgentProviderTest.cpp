#include "AgentFilesTestSupport.h"

#include "core/agents/GrokBuildAgentProvider.h"
#include "core/async/VirtualClock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include "support/AwaitTask.h"

using namespace tallix;
using namespace tallix::test;
using P = CodexAgentPhase;

namespace {

const QDateTime kGrokNow = QDateTime(QDate(2027, 3, 1), QTime(12, 0), Qt::UTC);

QByteArray grokLine(const char* msg, const QDateTime& at, const QString& sid, int pid,
                    const QByteArray& more = {}) {
    return QStringLiteral(R"({"ts":"%1","lvl":"info","msg":"%2","sid":"%3","pid":%4%5})")
               .arg(at.toString(Qt::ISODateWithMs), QString::fromUtf8(msg), sid)
               .arg(pid)
               .arg(more.isEmpty() ? QString() : "," + QString::fromUtf8(more))
               .toUtf8() +
           "\n";
}

QByteArray sessionEnd(const QDateTime& at, int pid) {
    return QStringLiteral(R"({"ts":"%1","lvl":"info","msg":"session_end","pid":%2})")
               .arg(at.toString(Qt::ISODateWithMs))
               .arg(pid)
               .toUtf8() +
           "\n";
}

// The line padded with blanks to the given size, its line feed kept last.
QByteArray padded(const QByteArray& line, qsizetype size) {
    EXPECT_LE(line.size(), size);
    return line.chopped(1).leftJustified(size - 1) + "\n";
}

// Lines of another process, enough to push everything before them out of the tail.
QByteArray grokFiller() {
    QByteArray bytes;
    while (bytes.size() <= GrokBuildAgentProvider::logTailBytes)
        bytes += grokLine("tool.output", kGrokNow.addSecs(-5000), "noise", 1,
                          "\"ctx\":{\"out\":\"" + QByteArray(400, 'o') + "\"}");
    return bytes;
}

struct GrokFixture {
    QTemporaryDir home;
    QString grok = home.filePath(".grok");
    QString log = grok + "/logs/unified.jsonl";
    FakeProcesses processes;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(kGrokNow);
    std::shared_ptr<GrokBuildAgentProvider> provider =
        std::make_shared<GrokBuildAgentProvider>(grok, processes.test(), clock);

    GrokFixture() { processes.setRunning({100, 200, 300}); }

    void workspace(const QString& encodedName, const QString& sessionID) const {
        writeFile(grok + "/sessions/" + encodedName + "/" + sessionID, "{}");
    }
    QList<CodexAgentTask> refresh() const { return test::await(provider->refresh()); }
    QHash<QString, P> phases() const {
        QHash<QString, P> result;
        for (const CodexAgentTask& task : refresh())
            result.insert(task.id, task.phase);
        return result;
    }
};

} // namespace

TEST(GrokBuildAgentProvider, SessionsBecomeTasksNewestFirst) {
    GrokFixture f;
    f.workspace("%2Fhome%2Fme%2Fshop", "s-shop");
    writeFile(f.log, grokLine("prompt received", kGrokNow.addSecs(-30), "s-shop", 100) +
                         grokLine("prompt received", kGrokNow.addSecs(-10), "s-new", 200) +
                         grokLine("turn.complete", kGrokNow.addSecs(-20), "s-shop", 100) +
                         grokLine("prompt received", kGrokNow.addSecs(-40), "s-gone", 999));
    const QList<CodexAgentTask> tasks = f.refresh();
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks[0],
              (CodexAgentTask{"s-new", "Grok Build session", "Grok Build", P::thinking, kGrokNow.addSecs(-10),
                              AIToolID::grok(), std::nullopt, std::nullopt, 200}));
    EXPECT_EQ(tasks[1],
              (CodexAgentTask{"s-shop", "Grok Build session", "shop", P::complete, kGrokNow.addSecs(-20),
                              AIToolID::grok(), QString("/home/me/shop"), std::nullopt, 100}));
}

TEST(GrokBuildAgentProvider, LivePidsOnlyWithTheSignalProbe) {
    SleepingChild running;
    SleepingChild reaped;
    reaped.reap();
    QTemporaryDir home;
    writeFile(home.filePath("logs/unified.jsonl"),
              grokLine("prompt received", kGrokNow, "running", running.pid()) +
                  grokLine("prompt received", kGrokNow, "reaped", reaped.pid()) +
                  grokLine("prompt received", kGrokNow, "zero", 0) +
                  grokLine("prompt received", kGrokNow, "negative", -1));
    GrokBuildAgentProvider provider(home.path());
    const QList<CodexAgentTask> tasks = test::await(provider.refresh());
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].id, "running");
}

TEST(GrokBuildAgentProvider, DefaultsReadTheGrokFolderInHome) {
    TemporaryHome home;
    writeFile(home.filePath(".grok/logs/unified.jsonl"),
              grokLine("prompt received", kGrokNow, "s", std::int32_t(::getpid())));
    GrokBuildAgentProvider provider;
    const QList<CodexAgentTask> tasks = test::await(provider.refresh());
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].id, "s");
}

TEST(GrokBuildAgentProvider, SessionsOutliveTheirLinesInTheTail) {
    GrokFixture f;
    writeFile(f.log, grokLine("agent response complete", kGrokNow.addSecs(-100), "old", 100));
    EXPECT_EQ(f.phases(), (QHash<QString, P>{{"old", P::complete}}));

    appendFile(f.log, grokFiller() + grokLine("prompt received", kGrokNow, "new", 200));
    EXPECT_EQ(f.phases(), (QHash<QString, P>{{"old", P::complete}, {"new", P::thinking}}));

    // An exited process takes its session out of the list and out of memory.
    f.processes.setRunning({200});
    EXPECT_EQ(f.phases(), (QHash<QString, P>{{"new", P::thinking}}));
    f.processes.setRunning({100, 200});
    EXPECT_EQ(f.phases(), (QHash<QString, P>{{"new", P::thinking}}));

    // After stop() the log is read afresh: what lies before the tail is no longer known.
    writeFile(f.log, grokLine("prompt received", kGrokNow, "again", 100));
    EXPECT_EQ(f.phases(), (QHash<QString, P>{{"new", P::thinking}, {"again", P::thinking}}));
    appendFile(f.log, grokFiller() + grokLine("prompt received", kGrokNow, "new", 200));
    EXPECT_EQ(f.refresh().size(), 2);
    test::await(f.provider->stop());
    EXPECT_EQ(f.phases(), (QHash<QString, P>{{"new", P::thinking}}));
}

TEST(GrokBuildAgentProvider, SessionEndAcrossReads) {
    GrokFixture f;
    writeFile(f.log, grokLine("prompt received", kGrokNow.addSecs(-50), "before", 100) +
                         grokLine("prompt received", kGrokNow.addSecs(-10), "after", 100) +
                         grokLine("prompt received", kGrokNow.addSecs(-50), "other", 200));
    EXPECT_EQ(f.refresh().size(), 3);

    // Those lines scroll out of the tail, then process 100 ends at -20 s: its sessions known
    // from the earlier read end unless they moved on later. A line of a session after the
    // end sets its state again.
    appendFile(f.log, grokFiller() + sessionEnd(kGrokNow.addSecs(-20), 100) +
                          grokLine("turn.complete", kGrokNow.addSecs(-5), "late", 100) +
                          grokLine("prompt received", kGrokNow.addSecs(-30), "stale", 100));
    QHash<QString, CodexAgentTask> byID;
    for (const CodexAgentTask& task : f.refresh())
        byID.insert(task.id, task);
    EXPECT_EQ(byID["before"].phase, P::idle);
    EXPECT_EQ(byID["before"].updatedAt, kGrokNow.addSecs(-20));
    EXPECT_EQ(byID["after"].phase, P::thinking);
    EXPECT_EQ(byID["other"].phase, P::thinking);
    EXPECT_EQ(byID["late"].phase, P::complete);
    EXPECT_EQ(byID["stale"].phase, P::idle) << "dated before the end: idled again";
    EXPECT_EQ(byID["stale"].updatedAt, kGrokNow.addSecs(-20));
}

TEST(GrokBuildAgentProvider, CompleteFadesToIdleAfterAnHour) {
    GrokFixture f;
    writeFile(f.log, grokLine("turn.complete", kGrokNow.addSecs(-3600), "s", 100) +
                         R"({"msg":"turn.complete","sid":"undated","pid":200})"
                         "\n");
    const QList<CodexAgentTask> tasks = f.refresh();
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks[0].phase, P::complete) << "exactly an hour";
    EXPECT_EQ(tasks[1].id, "undated") << "the distant past sorts last";
    EXPECT_EQ(tasks[1].phase, P::idle);

    f.clock->setNow(kGrokNow.addSecs(1));
    EXPECT_EQ(f.phases().value("s"), P::idle);
    f.clock->setNow(kGrokNow);
    EXPECT_EQ(f.phases().value("s"), P::complete) << "the stored phase is the raw one";
}

TEST(GrokBuildAgentProvider, UnchangedLogIsNotReadAgain) {
    GrokFixture f;
    const QByteArray first = grokLine("prompt received", kGrokNow.addSecs(-7200), "s", 100);
    writeFile(f.log, first);
    EXPECT_EQ(f.phases().value("s"), P::thinking);

    rewriteUnnoticed(f.log,
                     padded(grokLine("turn.complete", kGrokNow.addSecs(-7200), "s", 100), first.size()));
    EXPECT_EQ(f.phases().value("s"), P::thinking);
    // Liveness is still asked.
    f.processes.setRunning({});
    EXPECT_TRUE(f.refresh().isEmpty());
}

TEST(GrokBuildAgentProvider, LogThatIsMissingOrCannotBeReadKeepsTheSessionsKnown) {
    GrokFixture f;
    EXPECT_TRUE(f.refresh().isEmpty()) << "no log yet";
    writeFile(f.log, grokLine("agent response complete", kGrokNow.addSecs(-10), "s", 100));
    EXPECT_EQ(f.phases(), (QHash<QString, P>{{"s", P::complete}}));

    ASSERT_TRUE(QFile::remove(f.log));
    EXPECT_EQ(f.phases(), (QHash<QString, P>{{"s", P::complete}})) << "log removed (rotated)";

    ASSERT_EQ(::mkfifo(QFile::encodeName(f.log).constData(), 0600), 0);
    EXPECT_EQ(f.phases(), (QHash<QString, P>{{"s", P::complete}})) << "a FIFO is not read";

    ASSERT_TRUE(QFile::remove(f.log));
    writeFile(f.log, grokLine("prompt received", kGrokNow, "s", 100));
    EXPECT_EQ(f.phases(), (QHash<QString, P>{{"s", P::thinking}})) << "a readable log is read again";

    f.processes.setRunning({});
    ASSERT_TRUE(QFile::remove(f.log));
    EXPECT_TRUE(f.refresh().isEmpty()) << "liveness still applies";
}

TEST(GrokBuildAgentProvider, WorkspaceFolders) {
    GrokFixture f;
    f.workspace("%2Fhome%2Fme%2Fshop", "s-shop");
    f.workspace("plain-name", "s-plain");
    f.workspace("%2Fbad%zz", "s-bad");
    f.workspace("%2Fhome%2Fme%2F%C3%A9t%C3%A9", "s-utf8");
    const QList<QString> ids = {"s-shop", "s-plain", "s-bad", "s-utf8", "s-none", "..", ".", ""};
    QByteArray log;
    for (const QString& id : ids)
        log += grokLine("prompt received", kGrokNow, id, 100);
    writeFile(f.log, log);

    QHash<QString, CodexAgentTask> byID;
    for (const CodexAgentTask& task : f.refresh())
        byID.insert(task.id, task);
    ASSERT_EQ(byID.size(), ids.size());
    EXPECT_EQ(byID["s-shop"].folder, QString("/home/me/shop"));
    EXPECT_EQ(byID["s-shop"].workspaceName, "shop");
    EXPECT_EQ(byID["s-plain"].folder, QString("plain-name"));
    EXPECT_EQ(byID["s-bad"].folder, QString("%2Fbad%zz")) << "kept raw when it does not decode";
    EXPECT_EQ(byID["s-utf8"].workspaceName, QString::fromUtf8("été"));
    // Ids that would name the workspace folder itself, or its parent, name no workspace.
    for (const QString& id : {"s-none", "..", ".", ""}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(byID[id].folder, std::nullopt);
        EXPECT_EQ(byID[id].workspaceName, "Grok Build");
    }

    // Found once, remembered.
    ASSERT_TRUE(QDir(f.grok + "/sessions").removeRecursively());
    for (const CodexAgentTask& task : f.refresh())
        byID.insert(task.id, task);
    EXPECT_EQ(byID["s-shop"].folder, QString("/home/me/shop"));
}

TEST(GrokBuildAgentProvider, PercentDecoding) {
    const struct {
        QString text;
        std::optional<QString> decoded;
    } cases[] = {
        {"%2Fhome%2Fme%2Fshop", QString("/home/me/shop")},
        {"%2fhome", QString("/home")},
        {"plain", QString("plain")},
        {"a%20b", QString("a b")},
        {"ü%21", QString("ü!")},
        {"%C3%A9", QString("é")},
        {"", QString("")},
        {"%", std::nullopt},
        {"%2", std::nullopt},
        {"abc%", std::nullopt},
        {"%zz", std::nullopt},
        {"%FF", std::nullopt},    // not UTF-8
        {"%C3", std::nullopt},    // cut sequence
        {"%C0%AF", std::nullopt}, // overlong "/"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(GrokBuildAgentProvider::percentDecoded(c.text), c.decoded);
    }
}

TEST(GrokBuildAgentProvider, OverlappingRefreshesJoinAndStopDropsWhatWasUnderWay) {
    GrokFixture f;
    const QByteArray first = grokLine("prompt received", kGrokNow, "s", 100);
    writeFile(f.log, first);
    auto one = f.provider->refresh();
    auto two = f.provider->refresh();
    EXPECT_EQ(test::await(std::move(one)), test::await(std::move(two)));
    EXPECT_EQ(f.processes.probes(), 1) << "one pass over the files";

    // A refresh cut short by stop() hands nothing back: the log is read again afterwards.
    auto interrupted = f.provider->refresh();
    test::await(f.provider->stop());
    test::await(std::move(interrupted));
    rewriteUnnoticed(f.log, padded(grokLine("turn.complete", kGrokNow, "s", 100), first.size()));
    EXPECT_EQ(f.phases().value("s"), P::complete);
}
