#pragma once
// A clearing or a Restore made by the clearing child, ended at one of its calls: a git run (a
// stand-in git writes each run to a trace) or a file given its name by a rename or a link (the
// child's preload traces those, FILE_CALL_END ends it at one). The calls are read from a first
// run's trace, so a new step is ended at too; the world is built once, kept in a tar and unpacked
// at its place before each end (the repository beside its worktrees, or on a FUSE file system of
// its own); what is compared after (refs, tips, every config key, what git
// keeps per worktree, every worktree's files).
#include "clearing/ClearingScene.h"
#include "support/HangGuard.h"
#include "support/Mounts.h"
#include "support/ProcessChecks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

namespace tallix::test {

// How a clearing or a Restore is ended at a call.
enum class EndHow {
    killBefore, // SIGKILL right before the call
    killAfter,  // SIGKILL right after it
    quitAfter,  // SIGTERM right after it: the process quits as the app does, the clearing going on
    quitDuring, // SIGTERM while a git waits, which waits until the process has ended
    stopBefore, // SIGSTOP right before the call: held there until the test ends it
};

// A call the child makes, the occurrence'th of its kind and key in the process: a git run (its
// arguments) or a file given its name by a rename or a link (the name). Keys write the scene's
// folder as %root and each UUID, a name made afresh at each run, as *. A write of the deletion log
// is named by what it writes, as writes may be joined by how a run goes: the first to hold a record
// saying something no write before held ("@<record>"), else the occurrence'th to hold just those
// records ("=<records>").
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

inline std::string describeEnd(const ClearingEnd& end) {
    const char* how = end.how == EndHow::killBefore   ? "killed before "
                      : end.how == EndHow::killAfter  ? "killed after "
                      : end.how == EndHow::quitAfter  ? "quit after "
                      : end.how == EndHow::stopBefore ? "stopped before "
                                                      : "quit during ";
    return how + end.call.kind.toStdString() + ' ' + end.call.key.toStdString() +
           (end.call.written.isEmpty() ? std::string() : ' ' + end.call.written.toStdString()) + " #" +
           std::to_string(end.call.occurrence);
}

// Which of slices an end is dealt to, by a hash of what it is: each process, which reads the
// calls from a run of its own, deals the same ones to each.
inline int sliceOf(const ClearingEnd& end, int slices) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(describeEnd(end)), QCryptographicHash::Md5);
    return int(quint8(digest[0])) % slices;
}

// What is compared: every ref with its tip and upstream, every key of the repository's config with
// its values in order, the worktrees git lists, what git keeps per worktree (its own config and
// sparse-checkout patterns, the main worktree's too) and every file in each compared folder.
struct WorldState {
    QString refs;
    QString config; // "key=value" lines by key, each key's values in order
    QString worktrees;
    QMap<QString, QByteArray> ownFiles; // by path in the git folder
    QMap<QString, QByteArray> files;
};

class EndsScene {
  public:
    ClearingScene scene;
    const QString pendingFile = scene.support + QStringLiteral("/pending-removals.json");
    const QString mark = scene.root + QStringLiteral("/clearing-begun");
    const QString trace = scene.root + QStringLiteral("/calls");
    // The child's mode ("clear-all", "restore-run").
    QString mode;
    // The folders under the scene's whose every file is compared.
    QStringList compared;

    explicit EndsScene(QString childMode, std::unique_ptr<FuseFolder> fuse = {})
        : mode(std::move(childMode)), m_fuse(std::move(fuse)) {
        if (m_fuse) {
            scene.app = m_fuse->path() + QStringLiteral("/app");
            scene.repository = scene.app + QStringLiteral("/.git");
            scene.added = {scene.app};
        }
    }

    // The world as it is now kept, to be unpacked at each reset.
    void pack() {
        QDir().mkpath(scene.root + QStringLiteral("/bin"));
        for (qsizetype i = 0; i < places().size(); ++i)
            tar(places()[i], {QStringLiteral("-cf"), tarFile(i), QStringLiteral(".")});
    }

    // The world as packed, at its place: git's worktree records name absolute paths.
    void reset() {
        for (qsizetype i = 0; i < places().size(); ++i) {
            for (const QFileInfo& entry :
                 QDir(places()[i])
                     .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                if (entry.isDir() && !entry.isSymLink())
                    QDir(entry.filePath()).removeRecursively();
                else
                    QFile::remove(entry.filePath());
            }
            tar(places()[i], {QStringLiteral("-xf"), tarFile(i)});
        }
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
        const QString& repository = scene.repository;
        QStringList own = {QStringLiteral("config.worktree"), QStringLiteral("info/sparse-checkout")};
        for (const QString& record :
             QDir(repository + QStringLiteral("/worktrees")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            own << QStringLiteral("worktrees/%1/config.worktree").arg(record)
                << QStringLiteral("worktrees/%1/info/sparse-checkout").arg(record);
        for (const QString& file : std::as_const(own))
            if (QFileInfo::exists(repository + u'/' + file))
                now.ownFiles.insert(file, fileBytesOf(repository + u'/' + file));
        for (const QString& folder : compared)
            now.files.insert(filesIn(scene.root + u'/' + folder));
        return now;
    }

    // A call's key is the same in every process: the FUSE view written %view, the scene's folder %root.
    QString keyOf(QString text) const {
        static const QRegularExpression freshName(
            QStringLiteral("[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}"));
        if (m_fuse)
            text.replace(m_fuse->path(), QStringLiteral("%view"));
        return text.replace(scene.root, QStringLiteral("%root")).replace(freshName, QStringLiteral("*"));
    }
    QString rooted(QString key) const {
        if (m_fuse)
            key.replace(QStringLiteral("%view"), m_fuse->path());
        return key.replace(QStringLiteral("%root"), scene.root);
    }

    // The child's calls, in the order the trace has them, from its mark on.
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
            // A naming the file system refused is a call all the same, counted as the ends count.
            else if ((fields.first() == u"name" || fields.first() == u"refused") && fields.size() >= 3)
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

    // Shell lines (the scene's folder written %root) run before a git run of the child's.
    struct Gate {
        ClearingCall call;
        QString lines;
    };

    // A stand-in git that writes each run to the trace once the child's mark is there (UUIDs as
    // *), and ends the child at end.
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
                    // It dies with the child (its death signal), which the quit ends meanwhile.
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

    // The child run in its mode, ended at end; once nothing it started runs any more.
    Ended runChild(const std::optional<ClearingEnd>& end, const QList<Gate>& gates = {}) const {
        QProcess child;
        startChild(child, end, gates);
        return waitFor(child);
    }

    // The child started in its mode, ended at end.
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
                    {scene.app, scene.home, scene.cacheFile, scene.logFile, pendingFile, git, mode});
    }

    // The child's end, once nothing it started runs any more.
    Ended waitFor(QProcess& child) const {
        const qint64 session = child.processId();
        Ended ended;
        if (!child.waitForFinished(hangGuardMs)) {
            ADD_FAILURE() << "the child did not end";
            child.kill();
            child.waitForFinished();
        }
        ended.status = child.exitStatus();
        ended.code = child.exitCode();
        ended.said = child.readAllStandardError().toStdString();
        EXPECT_TRUE(spinUntil([session] { return sessionMembers(session).isEmpty(); }, hangGuardMs));
        return ended;
    }

  private:
    QTemporaryDir m_tarFolder;
    std::unique_ptr<FuseFolder> m_fuse;
    // The folders the world is built in.
    QStringList places() const {
        return m_fuse ? QStringList{scene.root, m_fuse->path()} : QStringList{scene.root};
    }
    QString tarFile(qsizetype place) const {
        return m_tarFolder.filePath(QStringLiteral("world-%1.tar").arg(place));
    }
    void tar(const QString& folder, const QStringList& arguments) const {
        QProcess tar;
        tar.start(QStringLiteral("tar"), QStringList{QStringLiteral("-C"), folder} + arguments);
        ASSERT_TRUE(tar.waitForFinished(hangGuardMs));
        ASSERT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();
    }
    static QByteArray fileBytesOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }
};

} // namespace tallix::test
