#include "core/git/reading/GitOperation.h"

#include "core/files/OwnedFd.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace tallix::GitOperations {

namespace {

enum class Entry { missing, folder, other, unknown };

Entry entryAt(int folder, const char* name) {
    struct stat info{};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISDIR(info.st_mode) ? Entry::folder : Entry::other;
    return errno == ENOENT || errno == ENOTDIR ? Entry::missing : Entry::unknown;
}

} // namespace

std::optional<GitOperation> inProgress(const QString& gitFolder) {
    const OwnedFd folder(
        ::open(QFile::encodeName(gitFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return GitOperation::cannotTell;
    // Whatever is at one of these names counts, a link too; of several, the first is said.
    bool unknown = false;
    const auto find = [&](const char* name) {
        const Entry entry = entryAt(folder.get(), name);
        unknown = unknown || entry == Entry::unknown;
        return entry;
    };
    const auto at = [&](const char* name) {
        const Entry entry = find(name);
        return entry == Entry::folder || entry == Entry::other;
    };
    if (at("rebase-merge"))
        return GitOperation::rebase;
    // git am keeps its state where the apply backend of a rebase does, and marks it its own.
    const Entry apply = find("rebase-apply");
    if (apply == Entry::folder)
        return at("rebase-apply/applying") ? GitOperation::am : GitOperation::rebase;
    if (apply == Entry::other)
        return GitOperation::rebase;
    if (at("MERGE_HEAD"))
        return GitOperation::merge;
    if (at("CHERRY_PICK_HEAD"))
        return GitOperation::cherryPick;
    if (at("REVERT_HEAD"))
        return GitOperation::revert;
    if (at("sequencer"))
        return GitOperation::sequence;
    if (at("BISECT_LOG"))
        return GitOperation::bisect;
    if (unknown)
        return GitOperation::cannotTell;
    return std::nullopt;
}

} // namespace tallix::GitOperations
