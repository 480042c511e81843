#include "core/git/reading/WorktreeSubmodules.h"

#include "core/async/RunOnPool.h"
#include "core/files/FileStamp.h"
#include "core/git/reading/GitIndex.h"
#include "core/git/reading/GitParsing.h"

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

// The refusal of a worktree nobody can tell about.
QString cannotTell(const QString& why) {
    return QStringLiteral(
               "Tallix can't tell whether this worktree holds submodules (%1), so it leaves it alone.")
        .arg(why);
}

} // namespace

Reading read(const QString& path, const QString& gitFolder) {
    if (S_ISDIR(FileStamp::of(gitFolder + QStringLiteral("/modules"), true).mode))
        return {true};
    return read(path, gitFolder, GitIndex::submoduleEntries(gitFolder));
}

Reading read(const QString& path, const QString& gitFolder, const GitIndex::Entries& index) {
    if (S_ISDIR(FileStamp::of(gitFolder + QStringLiteral("/modules"), true).mode))
        return {true};
    return {index.kind == GitIndex::Entries::Kind::read && checkedOut(path, index.paths), index.kind,
            index.limit};
}

QCoro::Task<Finding> check(GitClient git, QString path, QString gitFolder, std::chrono::milliseconds timeout,
                           CancelToken token) {
    const Reading reading = co_await runOnPool([path, gitFolder] { return read(path, gitFolder); });
    co_return co_await check(std::move(git), std::move(path), reading, timeout, std::move(token));
}

bool asksGit(const Reading& reading) {
    return reading.index != GitIndex::Entries::Kind::givenUp && !reading.holds &&
           reading.index != GitIndex::Entries::Kind::read;
}

QCoro::Task<Finding> check(GitClient git, QString path, Reading reading, std::chrono::milliseconds timeout,
                           CancelToken token, LookAside look) {
    if (reading.index == GitIndex::Entries::Kind::givenUp)
        co_return Finding{false, cannotTell(GitIndex::givenUpReason(reading.limit))};
    if (!asksGit(reading))
        co_return Finding{reading.holds, std::nullopt};
    const CommandOutput stage = co_await git.run(
        path,
        GitClient::worktreeOptions(path) +
            QStringList{QStringLiteral("ls-files"), QStringLiteral("--stage"), QStringLiteral("-z")},
        timeout, token);
    // Git's own words would name the file and its fault, which is no reason a user can act on.
    if (!stage.usable())
        co_return Finding{false,
                          cannotTell(stage.timedOut ? QStringLiteral("Git took too long to list its index")
                                                    : QStringLiteral("Git couldn't read its index"))};
    const auto lookInside = [path, listing = stage.standardOutput] {
        return checkedOut(path, GitParsing::stagedLinks(listing));
    };
    if (!look)
        co_return Finding{co_await runOnPool(lookInside), std::nullopt};
    // Written by the look, read once it has returned.
    const auto holds = std::make_shared<bool>(false);
    if (!co_await look([holds, lookInside] { *holds = lookInside(); }))
        co_return Finding{false, cannotTell(QStringLiteral("its disk didn't answer in time"))};
    co_return Finding{*holds, std::nullopt};
}

} // namespace tallix::WorktreeSubmodules
