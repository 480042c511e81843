#pragma once
// The index reader over bytes held in memory, as the tests build or capture them.
#include "core/git/reading/GitParsing.h"

#include <QByteArray>

namespace tallix::test {

inline std::optional<GitParsing::IndexLinks> indexLinks(const QByteArray& index, int nameSize,
                                                        const GitParsing::IndexLimits& limits = {}) {
    return GitParsing::indexLinks(
        index.size(),
        [&index](qint64 offset, qint64 size) -> std::optional<QByteArray> {
            return index.mid(qsizetype(offset), qsizetype(size));
        },
        nameSize, limits);
}

} // namespace tallix::test
