#pragma once
// What git answered about the filter settings of repositories' own configs, kept for one pass
// (a scan, a clearing run) so that a command that reads or writes a worktree's files runs with
// each filter program they name turned off, asked once per config a command can see rather
// than before every command. Every worktree of a repository reads the same local config, so
// one answer serves them all, except where the repository's own config lets a worktree see
// settings of its own (GitParsing::configDiffersByWorktree): there each git folder is asked
// about once (a worktree moved aside keeps its git folder, and its answer).
//
// Only a folder git itself has just named as a worktree of the repository (a Vouch) shares an
// answer: git in any other folder may read another repository's config, so such a folder is
// asked about before every command, as is every folder when the answers are a default, empty
// set. A kept answer is asked again once the folder's .git changed, or what the repository's
// config, the worktree's own config file or any file either includes holds (ConfigFiles), or
// one of them can't be read; a question git failed is not kept. A copy shares the answers.
// Main thread only.
//
// Git starts git again in each checked-out submodule a command looks into (status, for the
// changes inside), and that one reads the submodule's own config; the "-c" pairs of the outer
// command reach it too. So the submodules are found as git finds them, from the submodule
// entries of the index and a .git in their folders (nested ones in theirs), each one's config
// and .gitmodules are asked about once for the pass (by its git folder, again once those files
// hold something else), and the command turns off what any of them names, and sets back to
// none each submodule.<name>.ignore they set (that git's status, unlike the outer command, takes
// them), worked out once per answer; past GitParsing::maximumIgnorePins names together the
// command is refused rather than given them all. A worktree without submodule entries costs a
// read of its index and no question more.
//
// A command on a linked worktree's files names the folder as its work tree
// (GitClient::worktreeOptions); run so in a vouched folder it shares the folder's answer.
#include "core/async/CancelToken.h"
#include "core/files/FileStamp.h"
#include "core/git/reading/CommandOutput.h"
#include "core/git/reading/GitClient.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tallix {

namespace GitIndex {
struct Entries;
}

// How git may run a command on one folder's files: the folder, git's own options the command
// puts before its name, what git named the folder, where git runs there and the submodules it
// looks into, and the "-c" pairs all their configs come to (or why git may not run), made by
// FilterAnswers from one look at the folder (a step aside) and git's answers about the configs
// no kept answer holds for. Each command takes the answer checked right before it: one made
// with no git run since, or checked() again.
class GitRunAnswer {
  public:
    // What git has just named a folder (WorktreeIdentity): a worktree whose own git folder is
    // gitFolder, of the repository whose common folder is repository, its .git as it was before
    // git was asked.
    struct Vouch {
        QString gitFolder;
        QString repository;
        FileStamp gitFile;

        friend bool operator==(const Vouch&, const Vouch&) = default;
    };

    const QString& folder() const;
    const QStringList& gitOptions() const;
    // What git named the folder, where the look found it still so.
    const std::optional<Vouch>& vouch() const;
    // What GitClient::runOnFiles runs with.
    const FilterOverrides& filters() const;
    // The repository's own config lets a worktree see settings of its own.
    bool differsByWorktree() const;
    bool isFor(const QString& folder, const QStringList& gitOptions) const;

    // A look of the answer's own into the folder's files (blocking work, on a disk that may stop
    // answering), run by the caller, who bounds its wait: false when it got no answer, and then the
    // answer runs nothing, as at its token's cancel. None: aside, on the lane of the folder's disk,
    // until the token's cancel.
    using LookAside = std::function<QCoro::Task<bool>(std::function<void()> work)>;

    // The answer for the next command: one look at the folder aside, which finds this one still
    // holding, or what changed, for which git is asked again. token's cancel ends the wait for
    // the look (a disk that stopped answering), and then the answer runs nothing, as a killed git.
    // look: how its looks run (LookAside).
    QCoro::Task<GitRunAnswer> checked(GitClient git, std::chrono::milliseconds timeout,
                                      CancelToken token = {}, LookAside look = {}) const;

  private:
    friend class FilterAnswers;
    struct Made;
    explicit GitRunAnswer(std::shared_ptr<const Made> made) : m_made(std::move(made)) {}
    std::shared_ptr<const Made> m_made;
};

class FilterAnswers {
  public:
    using Vouch = GitRunAnswer::Vouch;
    using LookAside = GitRunAnswer::LookAside;

    // The look an answer for a vouched folder is made from (the folder still the one vouched
    // for, the kept answers' configs unchanged, where git runs there and the submodules it looks
    // into), taken ahead in a step aside the caller runs anyway (take()), right after it found
    // in that step what git names the folder: answer(), given it for that folder as vouched so,
    // takes it in place of a step of its own. Only for a caller whose step runs after its own
    // last git run and who runs no git between it and the command the answer is for: a change
    // made before it is caught as before the command.
    class Ahead {
      public:
        struct Look; // what is looked at, and what take() found

        bool isEmpty() const { return !m_look; }
        // Blocking: the look, for the folder as vouch says git named it. index: that git
        // folder's index as read in the same step, whose submodule entries the look takes rather
        // than reading them again (none: it reads them). gitFileNames: the git folder the
        // folder's .git names, as the same step found it with vouch's stamp of the .git
        // (WorktreeIdentity::Finding::gitFileNames), which the look takes rather than reading the
        // .git, its HEAD and commondir again (empty: it reads them). Nothing when empty.
        void take(const Vouch& vouch, const GitIndex::Entries* index = nullptr,
                  const QString& gitFileNames = {}) const;

      private:
        friend class FilterAnswers;
        std::shared_ptr<Look> m_look;
    };

    FilterAnswers();

    // How git may run a command in folder whose own options (--git-dir, --work-tree, put before
    // its name) are gitOptions. vouch: what git named the folder, which lets it share the answer
    // about the repository's own config while the folder's .git holds the same (only for a run
    // in the folder, or naming it as its own work tree: GitClient::worktreeOptions). Each
    // question has the whole time-out; token's cancel ends the wait for the look (then it runs
    // nothing). ahead: lookAhead for the same folder, options and vouch, its work() done (else it
    // is passed over). look: how its looks run (LookAside).
    QCoro::Task<GitRunAnswer> answer(GitClient git, QString folder, QStringList gitOptions,
                                     std::optional<Vouch> vouch, std::chrono::milliseconds timeout,
                                     CancelToken token = {}, Ahead ahead = {}, LookAside look = {}) const;

    // GitClient::runOnFiles with the answer for folder, made first; leading arguments that start
    // with "--" are git's own options. The answer and the command each have the whole time-out.
    // ahead: as for answer().
    QCoro::Task<CommandOutput> runOnFiles(GitClient git, QString folder, QStringList arguments,
                                          std::chrono::milliseconds timeout, CancelToken token = {},
                                          std::optional<Vouch> vouch = std::nullopt, Ahead ahead = {}) const;

    // The look ahead of answer(folder, gitOptions, vouch) for a worktree of repository (its
    // common folder), whichever git names there: empty unless an answer about the repository's
    // own config that holds for every worktree reading no settings of its own is ready.
    Ahead lookAhead(const QString& folder, const QStringList& gitOptions, const QString& repository) const;

    // Tallix's own change of a repository's config (path) that took out only what no answer reads
    // (a deleted branch's sections, with no include among them), from bytes of digest before to
    // bytes of digest after (ConfigFiles::digestOf): the answers kept from it as it held before
    // hold for it now. Main thread.
    void ownChange(const QString& path, const QByteArray& before, const QByteArray& after) const;

    // Whether a command was refused for what a repository's settings name (more submodules,
    // filters or work trees than any git is given, a filter no "-c" pair turns off, more than
    // Tallix reads of them), rather than for what a folder holds.
    static bool refusedForSettings(const QString& reason);

  private:
    friend class GitRunAnswer;
    struct Data;
    std::shared_ptr<Data> m_data;
};

} // namespace tallix
