#pragma once
// Git's list of a repository's worktrees, asked the one way every step asks it: what git itself
// takes for each worktree, which a record can make name any folder.
#include "core/async/CancelToken.h"
#include "core/git/reading/CommandOutput.h"
#include "core/git/reading/GitClient.h"
#include "core/git/reading/GitParsing.h"
#include "core/git/reading/GitWorktreeRecord.h"
#include "core/git/reading/ParsedAnswer.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <type_traits>
#include <utility>
#include <variant>

namespace tallix::WorktreeList {

inline const QStringList arguments = {QStringLiteral("worktree"), QStringLiteral("list"),
                                      QStringLiteral("--porcelain"), QStringLiteral("-z")};

// What find makes of the records git lists, worked out with their parse (on the pool where the
// answer is long: a repository may list thousands); git's run where it couldn't list them.
template <class Find>
QCoro::Task<std::variant<std::invoke_result_t<Find&, const QList<GitWorktreeRecord>&>, CommandOutput>>
found(GitClient git, QString repository, std::chrono::milliseconds timeout, CancelToken token, Find find) {
    CommandOutput list = co_await git.run(repository, arguments, timeout, token);
    if (!list.usable())
        co_return std::move(list);
    co_return co_await parsedAnswer(
        std::move(list.standardOutput),
        [find = std::move(find)](const QByteArray& bytes) { return find(GitParsing::worktrees(bytes)); });
}

// The records themselves.
inline QCoro::Task<std::variant<QList<GitWorktreeRecord>, CommandOutput>>
records(GitClient git, QString repository, std::chrono::milliseconds timeout, CancelToken token = {}) {
    return found(std::move(git), std::move(repository), timeout, std::move(token),
                 [](const QList<GitWorktreeRecord>& worktrees) { return worktrees; });
}

} // namespace tallix::WorktreeList
