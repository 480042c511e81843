#pragma once
// Repositories whose git answers are as large as Tallix takes them, for the tests and the
// benchmark of what reading them costs the main thread: worktree records by the bound's ten
// thousand, each on a branch of its own, with as many stash entries; and a linked worktree
// whose index git lists in 8 MiB, which Tallix's own read hands to git (a split index whose
// shared part alone names a submodule). Git's configuration is the caller's to isolate.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallix::test::LargeGitAnswers {

// git in folder; what it printed, or nothing when it failed.
inline std::optional<QByteArray> git(const QString& folder, const QStringList& arguments,
                                     const QByteArray& input = {}) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

inline bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A repository at folder on main with one commit; its commit, or nothing.
inline std::optional<QByteArray> makeRepository(const QString& folder) {
    if (!QDir().mkpath(folder) || !write(folder + QStringLiteral("/a.txt"), "a\n") ||
        !git(folder,
             {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")}) ||
        !git(folder, {QStringLiteral("add"), QStringLiteral("a.txt")}) ||
        !git(folder, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("Start")}))
        return std::nullopt;
    const std::optional<QByteArray> head = git(folder, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    return head ? std::optional(head->trimmed()) : std::nullopt;
}

// The tip of the i-th worktree's branch in recordsRepository's answers: each at a commit of its own,
// as an agent's branches are, so no text of one row is another's (git is never asked about it).
inline QByteArray recordsTip(int i) {
    return QByteArray::number(i + 1, 16).rightJustified(40, 'a');
}

// A repository at folder + "/app" and a stand-in git at folder + "/git" that answers its
// worktree list with count linked worktrees more, each on branch topic-<i> in a folder of its own
// (made, empty) at folder + "/wt/w<i>", its branches with those, and its stash list with an entry
// on each; as git would, main at the repository's commit and each branch at its recordsTip, but at once
// (git's own list of ten thousand records takes it seconds). Other commands run the real git. False when
// something could not be made.
inline bool recordsRepository(const QString& folder, int count) {
    const QString app = folder + QStringLiteral("/app");
    const std::optional<QByteArray> commit = makeRepository(app);
    if (!commit)
        return false;
    // A record of git's list, each line ended by a NUL, and the record by another.
    const auto record = [](const QString& place, const QByteArray& tip, const QByteArray& branch) {
        return "worktree " + QFile::encodeName(place) + '\0' + "HEAD " + tip + '\0' + "branch refs/heads/" +
               branch + '\0' + '\0';
    };
    // A line of for-each-ref's, its fields NUL-separated: no upstream, a commit date.
    const auto ref = [](const QByteArray& branch, const QByteArray& tip) {
        return branch + '\0' + tip + '\0' + '\0' + '\0' + "1700000000\n";
    };
    QByteArray worktrees = record(app, *commit, "main");
    QByteArray branches = ref("main", *commit);
    QByteArray stashes;
    for (int i = 0; i < count; ++i) {
        const QString place = folder + QStringLiteral("/wt/w%1").arg(i);
        if (!QDir().mkpath(place))
            return false;
        const QByteArray name = "topic-" + QByteArray::number(i);
        const QByteArray tip = recordsTip(i);
        worktrees += record(place, tip, name);
        branches += ref(name, tip);
        stashes += "WIP on " + name + ": " + commit->left(7) + " Start\n";
    }
    const QByteArray answers = QFile::encodeName(folder);
    return write(folder + QStringLiteral("/worktrees.answer"), worktrees) &&
           write(folder + QStringLiteral("/branches.answer"), branches) &&
           write(folder + QStringLiteral("/stashes.answer"), stashes) &&
           write(folder + QStringLiteral("/git"), "#!/bin/sh\ncase \" $* \" in\n"
                                                  "*' worktree list --porcelain -z ') exec cat '" +
                                                      answers +
                                                      "/worktrees.answer';;\n"
                                                      "*' for-each-ref refs/heads '*) exec cat '" +
                                                      answers +
                                                      "/branches.answer';;\n"
                                                      "*' log -g --format=%gs refs/stash '*) exec cat '" +
                                                      answers +
                                                      "/stashes.answer';;\n"
                                                      "esac\nexec /usr/bin/git \"$@\"\n") &&
           QFile::setPermissions(folder + QStringLiteral("/git"), QFile::ReadOwner | QFile::ExeOwner);
}

// A linked worktree at worktree of a repository made at folder, whose index holds `entries`
// files and a submodule entry "sub" (no folder), split so that the submodule's path is only in
// the shared index: Tallix's read of it can't tell its submodules, and git's listing of it is
// about 58 bytes an entry (140,000 entries: 8,120,054 bytes, within the runner's 8 MiB). False
// when something could not be made.
inline bool listedIndex(const QString& folder, const QString& worktree, int entries) {
    const std::optional<QByteArray> commit = makeRepository(folder);
    if (!commit || !git(folder, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                                 QStringLiteral("-b"), QStringLiteral("listed"), worktree}))
        return false;
    const std::optional<QByteArray> blob = git(
        worktree, {QStringLiteral("hash-object"), QStringLiteral("-w"), QStringLiteral("--stdin")}, "x\n");
    if (!blob)
        return false;
    QByteArray info;
    info.reserve(qsizetype(entries) * 60);
    for (int i = 0; i < entries; ++i)
        info += "100644 " + blob->trimmed() + "\tp" + QByteArray::number(i).rightJustified(6, '0') + '\n';
    info += "160000 " + *commit + "\tsub\n";
    if (!git(worktree,
             {QStringLiteral("update-index"), QStringLiteral("--add"), QStringLiteral("--index-info")},
             info) ||
        !git(worktree, {QStringLiteral("update-index"), QStringLiteral("--split-index")}))
        return false;
    // Another commit for the submodule: the split part keeps the entry, without its path.
    const std::optional<QByteArray> tree = git(worktree, {QStringLiteral("write-tree")});
    const std::optional<QByteArray> other =
        tree ? git(worktree, {QStringLiteral("commit-tree"), QStringLiteral("-m"), QStringLiteral("Other"),
                              QString::fromLatin1(tree->trimmed())})
             : std::nullopt;
    return other &&
           git(worktree, {QStringLiteral("update-index"), QStringLiteral("--cacheinfo"),
                          QStringLiteral("160000,%1,sub").arg(QString::fromLatin1(other->trimmed()))});
}

} // namespace tallix::test::LargeGitAnswers
