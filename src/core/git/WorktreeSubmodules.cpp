#include "core/git/WorktreeSubmodules.h"

#include "core/async/RunOnPool.h"
#include "core/files/FileStamp.h"
#include "core/git/GitIndex.h"
#include "core/git/GitParsing.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <sys/stat.h>

namespace tallix::WorktreeSubmodules {

namespace {

// Blocking. Whether any of the entries has a .git in its folder under path; one that can't be
// looked at counts.
bool checkedOut(const QString& path, const QByteArrayList& entries) {
    const QByteArray root = QFile::encodeName(path);
    return std::any_of(entries.cbegin(), entries.cend(), [&root](const QByteArray& entry) {
        struct stat info{};
        return ::lstat((root + '/' + entry + "/.git").constData(), &info) == 0 ||
               (errno != ENOENT && errno != ENOTDIR);
    });
}

} // namespace

QCoro::Task<Finding> check(GitClient git, QString path, QString gitFolder, std::chrono::milliseconds timeout,
                           CancelToken token) {
    struct Read {
        bool holds = false;
        bool indexRead = false;
    };
    const Read read = co_await runOnPool([path, gitFolder]() -> Read {
        if (S_ISDIR(FileStamp::of(gitFolder + QStringLiteral("/modules"), true).mode))
            return {true, true};
        const std::optional<QByteArrayList> entries = GitIndex::submoduleEntries(gitFolder);
        return {entries && checkedOut(path, *entries), entries.has_value()};
    });
    if (read.holds || read.indexRead)
        co_return Finding{read.holds, std::nullopt};
    const CommandOutput stage = co_await git.run(
        path,
        GitClient::worktreeOptions(path) +
            QStringList{QStringLiteral("ls-files"), QStringLiteral("--stage"), QStringLiteral("-z")},
        timeout, token);
    if (!stage.usable())
        co_return Finding{false, stage};
    co_return Finding{co_await runOnPool([path, links = GitParsing::stagedLinks(stage.standardOutput)] {
                          return checkedOut(path, links);
                      }),
                      std::nullopt};
}

} // namespace tallix::WorktreeSubmodules
