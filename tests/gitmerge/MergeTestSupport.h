#pragma once
// Scenes for merge detection and clearing: commits in one call, and the git that notes
// each run so a test can see which ran.
#include "git/CountingGit.h"
#include "git/GitTestSupport.h"

#include <QString>

namespace tallix::test {

// Writes the files (path, content) and commits them; returns the new commit.
inline QString commitFiles(const QString& folder, const QList<std::pair<QString, QByteArray>>& files,
                           const QString& message) {
    for (const auto& [path, content] : files) {
        writeFile(folder + u'/' + path, content);
        git(folder, {QStringLiteral("add"), QStringLiteral("--"), path});
    }
    git(folder, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), message});
    return headOf(folder);
}

inline QString commitFile(const QString& folder, const QString& path, const QByteArray& content,
                          const QString& message) {
    return commitFiles(folder, {{path, content}}, message);
}

} // namespace tallix::test
