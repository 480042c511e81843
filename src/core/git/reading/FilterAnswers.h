#pragma once
// What git answered about the filter settings of repositories' own configs, kept for one pass
// (a scan, a clearing run) so that a command that reads or writes a worktree's files runs with
// each filter program they name turned off, asked once per config a command can see rather
// than before every command. Every worktree of a repository reads the same local config, so
// one answer serves them all, except where the repository's own config lets a worktree see
// settings of its own (GitParsing::configDiffersByWorktree): there each git folder is asked
// about once (a worktree moved aside keeps its git folder, and its answer).
//
// Only a folder git itself has just named as a worktree of the repository (vouch) shares an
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

namespace tallix {

class FilterAnswers {
  public:
    struct Answer : FilterOverrides {
        bool differsByWorktree = false;
    };

    // The checks a kept answer gets before a command in a vouched folder (the folder still the
    // one vouched for, the configs the answer came from unchanged, where git runs there and the
    // submodules it looks into), made ahead in a pool step the caller runs anyway (work()):
    // runOnFiles, given them for that command, takes them in place of a step of its own. Only
    // for a caller whose work() runs after its own last git run and who runs no git between it
    // and that command: a change made before it is caught as before the command.
    class Ahead {
      public:
        struct Checks; // what is checked, and what work() found

        bool isEmpty() const { return !m_checks; }
        // Blocking; none when empty.
        std::function<void()> work() const;

      private:
        friend class FilterAnswers;
        std::shared_ptr<Checks> m_checks;
    };

    FilterAnswers();

    // Git has just named gitFolder as the folder's own and repository as its common folder
    // (WorktreeIdentity), the folder's .git being gitFile before it was asked.
    void vouch(const QString& folder, const QString& gitFolder, const QString& repository,
               const FileStamp& gitFile) const;

    // What applies to a command run in folder; gitOptions (--git-dir, --work-tree), which the
    // command puts before its own name, are given to the question too, and such a run shares
    // no answer about the repository's own config, but where they name a vouched folder as its
    // own work tree (GitClient::worktreeOptions).
    QCoro::Task<Answer> answer(GitClient git, QString folder, QStringList gitOptions,
                               std::chrono::milliseconds timeout, CancelToken token = {},
                               Ahead ahead = {}) const;

    // GitClient::runOnFiles with the answer for folder, asked first; leading arguments that
    // start with "--" are git's own options and go to the question too. The question and the
    // command each have the whole time-out. ahead: checkAhead for the same folder and arguments,
    // its work() done (else it is passed over).
    QCoro::Task<CommandOutput> runOnFiles(GitClient git, QString folder, QStringList arguments,
                                          std::chrono::milliseconds timeout, CancelToken token = {},
                                          Ahead ahead = {}) const;

    // Asks the question about the filters of the repository git finds in a vouched folder, unless
    // an answer for it is kept or being asked, so that a command there finds it (and checks it
    // again) rather than asks it: no more than that question runs.
    QCoro::Task<void> askEarly(GitClient git, QString folder, std::chrono::milliseconds timeout,
                               CancelToken token = {}) const;

    // The checks ahead of runOnFiles(folder, arguments): empty unless folder is vouched for and
    // an answer that holds for it is ready.
    Ahead checkAhead(const QString& folder, const QStringList& arguments) const;

    // Whether a command was refused for what a repository's settings name (more submodules,
    // filters or work trees than any git is given, a filter no "-c" pair turns off, more than
    // Tallix reads of them), rather than for what a folder holds.
    static bool refusedForSettings(const QString& reason);

  private:
    struct Data;
    std::shared_ptr<Data> m_data;
};

} // namespace tallix
