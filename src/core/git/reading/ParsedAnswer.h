#pragma once
// Git's answers about a repository that the repository can make large (its worktree list, its
// branches, a listing of its index, a setting's value) are parsed on the pool; one short enough
// to parse in less time than a round trip there costs is parsed here.
#include "core/async/RunOnPool.h"

#include <QByteArray>
#include <qcoro/qcorotask.h>

#include <type_traits>
#include <utility>

namespace tallix {

inline constexpr qsizetype shortAnswer = 64 * 1024;

// parse(answer), a function of the bytes alone.
template <class Parse>
auto parsedAnswer(QByteArray answer, Parse parse)
    -> QCoro::Task<std::invoke_result_t<Parse&, const QByteArray&>> {
    if (answer.size() <= shortAnswer)
        co_return parse(std::as_const(answer));
    co_return co_await runOnPool([answer = std::move(answer), parse = std::move(parse)]() mutable {
        return parse(std::as_const(answer));
    });
}

} // namespace tallix
