#include "core/git/reading/GitClient.h"

#include "core/git/reading/CommandRunner.h"
#include "core/tools/UserProgramFinder.h"

#include <QDir>
#include <QMutex>

#include <unistd.h>

namespace tallix {

namespace {

// The cleaned environment, made again only once this process's own has changed: building it
// costs more than the rest of a command.
QProcessEnvironment currentEnvironment() {
    static QMutex lock;
    static QByteArrayList seen;
    static QProcessEnvironment cleaned;
    const QMutexLocker locker(&lock);
    qsizetype count = 0;
    bool same = true;
    for (char** entry = environ; entry && *entry; ++entry, ++count)
        same = same && count < seen.size() && seen[count] == *entry;
    if (same && count == seen.size() && !cleaned.isEmpty())
        return cleaned;
    // Read before the environment is, so that a change in between is seen at the next call.
    seen.clear();
    for (char** entry = environ; entry && *entry; ++entry)
        seen.append(QByteArray(*entry));
    cleaned = GitClient::environment(QProcessEnvironment::systemEnvironment());
    return cleaned;
}

// Whether the command judges whether a folder holds work: a status, or git's own removal of a
// worktree, whose clean check is a status started with the same "-c" pairs.
bool judgesFolder(const QStringList& arguments) {
    qsizetype at = 0;
    while (at < arguments.size() && arguments[at].startsWith(QStringLiteral("--")))
        ++at; // git's own options (--git-dir, --work-tree)
    if (at == arguments.size())
        return false;
    if (arguments[at] == QStringLiteral("status"))
        return true;
    return arguments[at] == QStringLiteral("worktree") && at + 1 < arguments.size() &&
           arguments[at + 1] == QStringLiteral("remove");
}

} // namespace

const QStringList& GitClient::fullReportOptions() {
    // Each set as a repository made elsewhere may keep it, and each hides an edit: folded case
    // hides a new file whose name differs from a tracked one's in case alone (and a ".GIT"
    // folder); minimal stat checks and untrusted change times hide an edit that kept the size
    // and put the modification time back; no file modes hides a mode changed, no links a file
    // put in a link's place; replacement objects may give HEAD a tree that holds staged work.
    static const QStringList options = {
        QStringLiteral("-c"), QStringLiteral("core.ignoreCase=false"),
        QStringLiteral("-c"), QStringLiteral("core.checkStat=default"),
        QStringLiteral("-c"), QStringLiteral("core.trustctime=true"),
        QStringLiteral("-c"), QStringLiteral("core.fileMode=true"),
        QStringLiteral("-c"), QStringLiteral("core.symlinks=true"),
        QStringLiteral("-c"), QStringLiteral("core.useReplaceRefs=false"),
    };
    return options;
}

std::optional<GitClient> GitClient::find(const QProcessEnvironment& environment) {
    QStringList candidates;
    for (const QString& folder : UserProgramFinder::pathFolders(environment))
        candidates.append(QDir(folder).filePath(QStringLiteral("git")));
    candidates << QStringLiteral("/usr/bin/git") << QStringLiteral("/usr/local/bin/git");
    for (const QString& candidate : std::as_const(candidates))
        if (UserProgramFinder::isExecutableFile(candidate))
            return GitClient(candidate);
    return std::nullopt;
}

ShellCommand GitClient::command(const QString& folder, const QStringList& arguments) const {
    return command(folder, arguments, {});
}

ShellCommand GitClient::command(const QString& folder, const QStringList& arguments,
                                const QStringList& extraOptions) const {
    // A git started inside a submodule reads that submodule's own config, so no setting of a
    // repository's may start one (an inline diff, a recursing command, a status summary) but
    // the status that looks for work in each submodule, whose filters FilterAnswers turns off.
    // That status takes its untracked files from the submodule's own config, which the pairs
    // here outrank.
    static const QStringList options = {
        QStringLiteral("-c"), QStringLiteral("core.fsmonitor=false"),
        QStringLiteral("-c"), QStringLiteral("core.hooksPath=/dev/null"),
        QStringLiteral("-c"), QStringLiteral("core.untrackedCache=false"),
        QStringLiteral("-c"), QStringLiteral("core.pager=cat"),
        QStringLiteral("-c"), QStringLiteral("core.quotePath=false"),
        QStringLiteral("-c"), QStringLiteral("color.ui=false"),
        QStringLiteral("-c"), QStringLiteral("gc.auto=0"),
        QStringLiteral("-c"), QStringLiteral("maintenance.auto=false"),
        QStringLiteral("-c"), QStringLiteral("diff.submodule=short"),
        QStringLiteral("-c"), QStringLiteral("diff.ignoreSubmodules=none"),
        QStringLiteral("-c"), QStringLiteral("submodule.recurse=false"),
        QStringLiteral("-c"), QStringLiteral("status.submoduleSummary=false"),
        QStringLiteral("-c"), QStringLiteral("status.showUntrackedFiles=normal"),
        QStringLiteral("-c"), QStringLiteral("log.showSignature=false"),
    };
    ShellCommand command;
    command.executable = m_executable;
    command.arguments = QStringList{QStringLiteral("-C"), folder} + extraOptions +
                        (judgesFolder(arguments) ? fullReportOptions() + options : options) + arguments;
    command.environment = currentEnvironment();
    return command;
}

QCoro::Task<CommandOutput> GitClient::run(QString folder, QStringList arguments,
                                          std::chrono::milliseconds timeout, CancelToken token) const {
    co_return co_await CommandRunner::execute({command(folder, arguments)}, timeout,
                                              CommandRunner::defaultMaximumOutputBytes, std::move(token));
}

QCoro::Task<CommandOutput> GitClient::runOnFiles(FilterOverrides filters, QString folder,
                                                 QStringList arguments, std::chrono::milliseconds timeout,
                                                 CancelToken token) const {
    if (!filters.overrides)
        co_return CommandOutput(filters.failure);
    co_return co_await CommandRunner::execute({command(folder, arguments, *filters.overrides)}, timeout,
                                              CommandRunner::defaultMaximumOutputBytes, std::move(token));
}

QCoro::Task<CommandOutput> GitClient::patchIDs(QString folder, QStringList arguments,
                                               std::chrono::milliseconds timeout, CancelToken token) const {
    QList<ShellCommand> stages = {
        command(folder, arguments),
        command(folder, {QStringLiteral("patch-id"), QStringLiteral("--verbatim")})};
    co_return co_await CommandRunner::execute(std::move(stages), timeout,
                                              CommandRunner::defaultMaximumOutputBytes, std::move(token));
}

QStringList GitClient::worktreeOptions(const QString& folder) {
    return {QStringLiteral("--git-dir=") + folder + QStringLiteral("/.git"),
            QStringLiteral("--work-tree=") + folder};
}

QProcessEnvironment GitClient::environment(const QProcessEnvironment& base) {
    QProcessEnvironment cleaned = base;
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY",
                             "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_EXTERNAL_DIFF"})
        cleaned.remove(QString::fromLatin1(name));
    cleaned.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    cleaned.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    cleaned.insert(QStringLiteral("GIT_NO_LAZY_FETCH"), QStringLiteral("1"));
    cleaned.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return cleaned;
}

} // namespace tallix
