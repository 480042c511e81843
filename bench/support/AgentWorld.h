#pragma once
// A whole agent repository as people clear it, the one world both the clearing bench and
// scripts/measure-clearing.sh (through `bench_ClearingBench --agent-world=<folder>`) clear:
// 3,000 branches (agent/task-N, codex/fix-N, claude/…-N), each pushed with its upstream set and a
// description, the remote-tracking refs present; four in five merged into main (by merge
// commits, squashed from two commits, or rebased, in turn), the rest with work of their own;
// 200 of the merged ones checked out in linked worktrees, 3 of those holding a node_modules of
// 20,000 ignored files and 20 uncommitted or untracked files; every branch starts from a project
// of a thousand files. Its refs loose, as fast-import, push and fetch write them and agents leave
// them until a `git gc`, or packed. Made once into a folder and kept there as a tar, from which
// each run restores it at the same place (git's worktree records name absolute paths).
#include "BenchGit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

namespace tallix::bench {

struct AgentWorld {
    static constexpr int branches = 3000;
    static constexpr int merged = 2400;
    static constexpr int worktrees = 200;
    static constexpr int dirtyWorktrees = 20;
    static constexpr int heavyWorktrees = 3;
    static constexpr int heavyFiles = 20000;
    static constexpr int projectFiles = 1000;

    enum class Refs { loose, packed };

    QString folder;
    QString root = folder + QStringLiteral("/world");
    QString app = root + QStringLiteral("/app");
    Refs refs;
    QString tar = folder + (refs == Refs::packed ? QStringLiteral("/world-packed.tar")
                                                 : QStringLiteral("/world-loose.tar"));

    static QString branchName(int i) {
        switch (i % 3) {
        case 0:
            return QStringLiteral("agent/task-%1").arg(i);
        case 1:
            return QStringLiteral("codex/fix-flaky-test-%1").arg(i);
        default:
            return QStringLiteral("claude/refactor-parser-%1").arg(i);
        }
    }
    QString worktreeFolder(int k) const { return root + QStringLiteral("/worktrees/wt-%1").arg(k); }

    // The world at folder/world: restored from its tar when one was kept there, else made and kept.
    AgentWorld(const QString& at, Refs kind) : folder(QDir(at).absolutePath()), refs(kind) {
        if (QFileInfo::exists(tar)) {
            restore();
            return;
        }
        QDir(root).removeRecursively();
        make();
        run(QStringLiteral("tar"),
            {QStringLiteral("-cf"), tar, QStringLiteral("-C"), folder, QStringLiteral("world")}, folder);
    }

    // The world as it was made, at its place, its worktrees' indexes refreshed (a copy's files
    // have new change times, which git would otherwise hash again at every status).
    void restore() const {
        QDir(root).removeRecursively();
        run(QStringLiteral("tar"), {QStringLiteral("-xf"), tar, QStringLiteral("-C"), folder}, folder);
        runGit(app, {QStringLiteral("update-index"), QStringLiteral("-q"), QStringLiteral("--refresh")});
        for (int k = 0; k < worktrees; ++k) {
            // Exits 1 in a worktree holding the agent's own changes: no failure here.
            QProcess refresh;
            refresh.setWorkingDirectory(worktreeFolder(k));
            refresh.start(QStringLiteral("git"), {QStringLiteral("update-index"), QStringLiteral("-q"),
                                                  QStringLiteral("--refresh")});
            refresh.waitForFinished(-1);
        }
    }

    static void write(const QString& path, const QByteArray& content) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }

  private:
    static void run(const QString& program, const QStringList& arguments, const QString& in) {
        QProcess process;
        process.setWorkingDirectory(in);
        process.start(program, arguments);
        process.waitForFinished(-1);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            qFatal("%s %s failed: %s", qPrintable(program), qPrintable(arguments.join(u' ')),
                   process.readAllStandardError().constData());
    }

    void make() const {
        QDir().mkpath(app);
        runGit(app,
               {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        FastImportStream history;
        // A project of a thousand files, which every branch starts from.
        QList<std::pair<QByteArray, QByteArray>> project = {{"README", "init\n"},
                                                            {".gitignore", "node_modules/\n"}};
        for (int i = 0; i < projectFiles; ++i)
            project.append(
                {"src/module" + QByteArray::number(i / 50) + "/part" + QByteArray::number(i) + ".c",
                 "int part" + QByteArray::number(i) + "(void) { return " + QByteArray::number(i) + "; }\n"});
        const int first = history.commit("refs/heads/main", std::nullopt, "init\n", project);
        int mainTip = first;
        for (int i = 0; i < branches; ++i) {
            const QByteArray n = QByteArray::number(i);
            const QByteArray ref = "refs/heads/" + branchName(i).toUtf8();
            const QByteArray file = "work/" + QByteArray::number(i / 100) + "/" + n + ".txt";
            const QByteArray message = "Work on task " + n + "\n";
            if (i >= merged) {
                history.commit(ref, first, message, {{file, "unmerged " + n + "\n"}});
                continue;
            }
            mainTip = history.mergedTask(ref, first, mainTip, i, file);
        }
        importAndPush(app, history.stream, root + QStringLiteral("/origin.git"), true);
        // Each branch's upstream and description, as `push -u` and `branch --edit-description` leave them.
        QByteArray sections = "[branch \"main\"]\n\tremote = origin\n\tmerge = refs/heads/main\n";
        for (int i = 0; i < branches; ++i) {
            const QByteArray name = branchName(i).toUtf8();
            sections += "[branch \"" + name + "\"]\n\tremote = origin\n\tmerge = refs/heads/" + name +
                        "\n\tdescription = Task " + QByteArray::number(i) + ": what the agent was asked\n";
        }
        QFile config(app + QStringLiteral("/.git/config"));
        config.open(QIODevice::Append);
        config.write(sections);
        config.close();
        if (refs == Refs::packed)
            runGit(app, {QStringLiteral("pack-refs"), QStringLiteral("--all")});
        else if (QFileInfo::exists(app + QStringLiteral("/.git/packed-refs")))
            qFatal("git packed the world's refs on its own: the loose case would measure packed refs");
        const QByteArray content(64, 'x');
        for (int k = 0; k < worktrees; ++k) {
            const QString worktree = worktreeFolder(k);
            runGit(app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), worktree,
                         branchName(k)});
            if (k < heavyWorktrees) {
                for (int i = 0; i < heavyFiles; ++i) {
                    const QString sub = worktree + QStringLiteral("/node_modules/pkg%1").arg(i / 500);
                    if (i % 500 == 0)
                        QDir().mkpath(sub);
                    write(sub + QStringLiteral("/f%1.js").arg(i), content);
                }
            } else if (k >= worktrees - dirtyWorktrees) {
                write(worktree + (k % 2 ? QStringLiteral("/notes.txt") : QStringLiteral("/README")),
                      "the agent's own work\n");
            }
        }
    }
};

} // namespace tallix::bench
