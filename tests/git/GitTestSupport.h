#pragma once
// Real git repositories for tests: git isolated from any user or system configuration,
// fixed identity and dates, commands run synchronously while a test sets a scene up.
#include "support/AwaitTask.h"
#include "support/GrowingIndex.h"
#include "support/HangGuard.h"
#include "support/QtTextPrinters.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <ostream>

namespace tallix::test {

// Arguments written as plain words.
inline QStringList args(std::initializer_list<const char*> words) {
    QStringList list;
    for (const char* w : words)
        list.append(QString::fromUtf8(w));
    return list;
}

inline void isolateGit() {
    qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
    qputenv("GIT_AUTHOR_NAME", "Tess Ter");
    qputenv("GIT_AUTHOR_EMAIL", "tess@example.invalid");
    qputenv("GIT_COMMITTER_NAME", "Tess Ter");
    qputenv("GIT_COMMITTER_EMAIL", "tess@example.invalid");
    qputenv("GIT_AUTHOR_DATE", "1700000000 +0000");
    qputenv("GIT_COMMITTER_DATE", "1700000000 +0000");
    // Without these every commit, merge and push of a scene starts a git maintenance
    // process of its own; Tallix's own git calls turn both off too.
    qputenv("GIT_CONFIG_COUNT", "2");
    qputenv("GIT_CONFIG_KEY_0", "maintenance.auto");
    qputenv("GIT_CONFIG_VALUE_0", "false");
    qputenv("GIT_CONFIG_KEY_1", "gc.auto");
    qputenv("GIT_CONFIG_VALUE_1", "0");
}

// Runs git in folder; a failure fails the test (and returns what it printed).
inline QByteArray git(const QString& folder, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), arguments);
    process.closeWriteChannel();
    if (!process.waitForFinished(test::hangGuardMs)) {
        ADD_FAILURE() << "git " << arguments.join(u' ').toStdString() << " did not finish";
        process.kill();
        process.waitForFinished();
        return {};
    }
    const QByteArray out = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        ADD_FAILURE() << "git " << arguments.join(u' ').toStdString() << " in " << folder.toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
    return out;
}

inline void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

// A new repository on branch main with one commit of a.txt.
inline void makeRepository(const QString& folder) {
    QDir().mkpath(folder);
    git(folder, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    writeFile(folder + QStringLiteral("/a.txt"), "a\n");
    git(folder, {QStringLiteral("add"), QStringLiteral("a.txt")});
    git(folder,
        {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("init")});
}

// Submodule commands of a scene: git takes local repositories only when told to.
inline QStringList submoduleCommand(const QStringList& arguments) {
    return QStringList{QStringLiteral("-c"), QStringLiteral("protocol.file.allow=always"),
                       QStringLiteral("submodule")} +
           arguments;
}

// Checks out a worktree's submodules, and theirs.
inline void checkOutSubmodules(const QString& worktree) {
    git(worktree, submoduleCommand({QStringLiteral("update"), QStringLiteral("-q"), QStringLiteral("--init"),
                                    QStringLiteral("--recursive")}));
}

// Adds the repository at source as the submodule at path, checked out with its own, and
// commits it.
inline void addSubmodule(const QString& superproject, const QString& source, const QString& path) {
    git(superproject, submoduleCommand({QStringLiteral("add"), QStringLiteral("-q"), source, path}));
    checkOutSubmodules(superproject);
    git(superproject, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("Submodule ") + path});
}

// In folder, two repositories whose every file goes through the filter "evil", which neither
// defines: "deep", and "inner" holding it as its submodule "deep". Gives inner's folder.
inline QString filteredSubmoduleSource(const QString& folder) {
    const QString deep = folder + QStringLiteral("/deep");
    const QString inner = folder + QStringLiteral("/inner");
    for (const QString& source : {deep, inner}) {
        makeRepository(source);
        writeFile(source + QStringLiteral("/.gitattributes"), "* filter=evil\n");
        git(source, {QStringLiteral("add"), QStringLiteral(".gitattributes")});
        git(source, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("Attributes")});
    }
    addSubmodule(inner, deep, QStringLiteral("deep"));
    return inner;
}

inline QString headOf(const QString& folder, const QString& ref = QStringLiteral("HEAD")) {
    return QString::fromUtf8(git(folder, {QStringLiteral("rev-parse"), ref}).trimmed());
}

// Stages a submodule entry at each path, at commit, in the index of the worktree at folder, in
// one git run.
inline void stageLinks(const QString& folder, const QByteArrayList& paths, const QString& commit) {
    QByteArray lines;
    for (const QByteArray& path : paths)
        lines += "160000 " + commit.toLatin1() + '\t' + path + '\n';
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), {QStringLiteral("update-index"), QStringLiteral("--index-info")});
    process.write(lines);
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(test::hangGuardMs));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

} // namespace tallix::test
