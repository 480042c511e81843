#pragma once
// What git answered about the filter settings of repositories' own configs, kept for one pass
// (a scan, a clearing run) so that GitClient::runOnFiles asks once per config a command can
// see rather than before every command. Every worktree of a repository reads the same local
// config, so one answer serves them all, except where the repository's own config lets a
// worktree see settings of its own (GitParsing::configDiffersByWorktree): there each git
// folder is asked about once (a worktree moved aside keeps its git folder, and its answer).
//
// Only a folder git itself has just named as a worktree of the repository (vouch) shares an
// answer: git in any other folder may read another repository's config, so such a folder is
// asked about before every command, as is every folder when the answers are a default, empty
// set. A kept answer is asked again once the folder's .git changed, or what the repository's
// config or the worktree's own config file holds (files they include are not watched), and a
// question git failed is not kept. A copy shares the answers. Main thread only.
#include "core/async/CancelToken.h"
#include "core/files/FileStamp.h"
#include "core/git/CommandOutput.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace tallix {

class GitClient;

class FilterAnswers {
  public:
    struct Answer {
        // The "-c" pairs a command runs with; none when it may not run, failure then being its
        // result (git's failed question, or the refusal of a driver that can't be turned off).
        std::optional<QStringList> overrides;
        CommandOutput failure;
        bool differsByWorktree = false;
    };

    FilterAnswers();

    // Git has just named gitFolder as the folder's own and repository as its common folder
    // (WorktreeIdentity), the folder's .git being gitFile before it was asked.
    void vouch(const QString& folder, const QString& gitFolder, const QString& repository,
               const FileStamp& gitFile) const;

    // What applies to a command run in folder; gitOptions (--git-dir, --work-tree), which the
    // command puts before its own name, are given to the question too, and such a run shares
    // no answer.
    QCoro::Task<Answer> answer(GitClient git, QString folder, QStringList gitOptions,
                               std::chrono::milliseconds timeout, CancelToken token = {}) const;

  private:
    struct Data;
    std::shared_ptr<Data> m_data;
};

} // namespace tallix
