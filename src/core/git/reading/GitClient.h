#pragma once
// Builds every git invocation: the same options and a cleaned environment each time, so
// reading a repository never changes it, never prompts, never reaches the network for a
// missing object, runs no hook, pager or background job, starts no git inside a submodule
// but the status that looks for work there, and prints plain, unquoted, untranslated output.
// Commands that read or write a worktree's files go through runOnFiles, so no filter program a
// repository's own config names runs either.
#include "core/async/CancelToken.h"
#include "core/git/reading/CommandOutput.h"
#include "core/git/reading/ShellCommand.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace tallix {

// The "-c" pairs a command that reads or writes a worktree's files runs with, so that git and
// the git it starts in each submodule start no filter program a repository's own config names,
// and that no submodule's settings hide the work in a submodule nested in it (FilterAnswers
// finds them). None when the command may not run, failure then being its result
// (git's failed question, or the refusal of a driver that can't be turned off).
struct FilterOverrides {
    std::optional<QStringList> overrides;
    CommandOutput failure;
};

class GitClient {
  public:
    explicit GitClient(QString executable) : m_executable(std::move(executable)) {}

    // The first git on PATH (absolute entries only), else /usr/bin/git, else
    // /usr/local/bin/git; nothing when none is an executable file.
    static std::optional<GitClient>
    find(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

    const QString& executable() const { return m_executable; }

    // "-C folder", the fixed "-c" pairs, then the arguments. Callers put "--" before
    // paths and names. The environment is this process's own, cleaned, read now. A command
    // that judges whether a folder holds work (a status, a worktree remove) gets
    // fullReportOptions() too.
    ShellCommand command(const QString& folder, const QStringList& arguments) const;

    // As command(), with more "-c" pairs before the fixed ones.
    ShellCommand command(const QString& folder, const QStringList& arguments,
                         const QStringList& extraOptions) const;

    // Runs command(folder, arguments), its output capped at the runner's default.
    QCoro::Task<CommandOutput> run(QString folder, QStringList arguments, std::chrono::milliseconds timeout,
                                   CancelToken token = {}) const;

    // As run(), for a command that reads or writes the folder's files (status, worktree add),
    // where git starts the filter programs .gitattributes name: with the overrides, or not at
    // all when there are none.
    QCoro::Task<CommandOutput> runOnFiles(FilterOverrides filters, QString folder, QStringList arguments,
                                          std::chrono::milliseconds timeout, CancelToken token = {}) const;

    // The patch printed by `arguments` (a log -p or diff) piped into git patch-id --verbatim.
    QCoro::Task<CommandOutput> patchIDs(QString folder, QStringList arguments,
                                        std::chrono::milliseconds timeout, CancelToken token = {}) const;

    // The "-c" pairs that set each setting of a repository's that makes git's status report
    // less (case folding, stat checks, file modes, links, replacement objects) to what
    // reports the most. Not on other commands: a checkout with links pinned on fails where
    // the file system has none.
    static const QStringList& fullReportOptions();

    // Git's own options that name folder as the work tree and its .git as the git folder, put
    // before the name of a command that reads a linked worktree's files. Git's own `worktree
    // remove` checks the folder it removes so (GIT_DIR and GIT_WORK_TREE), and no config the
    // worktree reads (a core.worktree in its config.worktree) then points git at another folder.
    static QStringList worktreeOptions(const QString& folder);

    // Drops the variables that point git elsewhere and pins those that keep it quiet,
    // offline and in the C locale; everything else passes (PATH and HOME included).
    static QProcessEnvironment environment(const QProcessEnvironment& base);

    friend bool operator==(const GitClient&, const GitClient&) = default;

  private:
    QString m_executable;
};

} // namespace tallix
