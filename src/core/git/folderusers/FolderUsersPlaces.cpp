// Where a mount that no mount table lists lies in its filesystem, told by identity: the mount
// of a chroot's root, which the chroot's own table leaves out, or one a mount namespace left
// behind when it ended (a sandbox that pivoted to another root, one that handed out a file);
// and where what is written on an overlay lands.
#include "core/git/folderusers/FolderUsersInternal.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tallix::FolderUsers::detail {

namespace {

// Deeper than any name the kernel gives.
constexpr int deepestWalk = PATH_MAX / 2;

// The identity of the folder open as `folder` and whether it is its mount's root, asking
// nothing of its filesystem; nothing where the system can't tell (kernels before 5.8).
std::optional<struct statx> identityOf(const Scan& scan, int folder) {
    struct statx info{};
    if (scan.statx(folder, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO | STATX_MNT_ID, &info) != 0 ||
        (info.stx_mask & STATX_MNT_ID) == 0 || (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0)
        return std::nullopt;
    return info;
}

dev_t deviceOf(const struct statx& info) {
    return makedev(info.stx_dev_major, info.stx_dev_minor);
}

bool mountRoot(const struct statx& info) {
    return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// The name the kernel gives what this program's descriptor `folder` leads to, as it names what
// any process holds there; nothing for a folder that is no path's any more.
std::optional<std::string> nameOf(int folder) {
    std::array<char, 32> link;
    std::snprintf(link.data(), link.size(), "/proc/self/fd/%d", folder);
    std::array<char, PATH_MAX + 1> name;
    const ssize_t n = ::readlink(link.data(), name.data(), name.size());
    if (n <= 0 || std::size_t(n) == name.size() || name[0] != '/')
        return std::nullopt;
    const std::string_view text(name.data(), std::size_t(n));
    constexpr std::string_view removed = " (deleted)";
    if (text.ends_with(removed))
        return std::nullopt;
    return std::string(text);
}

std::string parentOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string_view::npos ? std::string("/")
                                                         : std::string(path.substr(0, slash));
}

// The target and the folders above it, up to the root of this program's mount of it, with
// where each lies in the filesystem; read once a scan, on its first walk.
const std::vector<Ancestor>& ancestorsOf(Reading& reading) {
    if (reading.ancestors)
        return *reading.ancestors;
    std::vector<Ancestor>& chain = reading.ancestors.emplace();
    const Target& target = reading.target;
    const auto own = target.ownMounts.find(target.mount);
    if (own == target.ownMounts.end())
        return chain;
    OwnedFd at(::open(target.path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::string path = target.inFileSystem;
    for (int step = 0; at.valid() && step < deepestWalk; ++step) {
        const std::optional<struct statx> info = identityOf(reading.scan, at.get());
        if (!info || deviceOf(*info) != target.device || info->stx_mnt_id != target.mount ||
            (step == 0 && info->stx_ino != target.inode))
            break;
        chain.push_back({info->stx_ino, path});
        if (mountRoot(*info)) {
            // A folder on the way renamed meanwhile: where those above lie is not known.
            if (path != own->second.root)
                chain.resize(1);
            break;
        }
        if (path == "/")
            break;
        at.reset(reading.scan.open(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        path = parentOf(path);
    }
    return chain;
}

} // namespace

Use placedAs(std::string_view path, const MountPlace& place, const Target& target, Unseen::Held held) {
    const std::optional<std::string> located = inFileSystem(path, place);
    if (!located)
        return place.throughFolder ? Use::of(Use::Kind::none) : unplacedAt(path, held);
    return Use::of(atOrUnder(*located, target.inFileSystem) ? Use::Kind::inside : Use::Kind::none);
}

bool writesNear(const MountPlace& place, const Target& target) {
    // Layers are named as given when the overlay was mounted: a relative name can't be placed
    // beyond its disk.
    const auto near = [&](const std::string& layer, bool holding) {
        if (layer.empty())
            return false;
        if (!layer.starts_with('/'))
            return place.under == target.mappedDevice;
        return atOrUnder(layer, target.path) || (holding && atOrUnder(target.path, layer));
    };
    return near(place.upper, true) || near(place.work, false);
}

Use placedOnOverlay(std::string_view path, const MountPlace& place, const Target& target, Unseen::Held held) {
    if (!writesNear(place, target))
        return Use::of(Use::Kind::none);
    if (!place.upper.starts_with('/') || (!place.work.empty() && !place.work.starts_with('/')))
        return Use::unseenAs(Unseen::Kind::overlay, 0, path);
    // Its work folder in the target: the overlay's own writes go there.
    if (!place.work.empty() && atOrUnder(place.work, target.path))
        return Use::of(Use::Kind::inside);
    const std::optional<std::string> located = inFileSystem(path, place);
    if (!located)
        return atOrUnder(place.upper, target.path) ? Use::of(Use::Kind::inside) : unplacedAt(path, held);
    // What is written at located lands at the same place in the writable layer.
    const std::string landing = *located == "/" ? place.upper : place.upper + *located;
    return Use::of(atOrUnder(landing, target.path) ? Use::Kind::inside : Use::Kind::none);
}

const MountPlace* placeByIdentity(int folder, quint64 mount, Reading& reading, bool& inside) {
    inside = false;
    const Target& target = reading.target;
    const std::vector<Ancestor>& chain = ancestorsOf(reading);
    std::vector<ino_t> walked;
    OwnedFd owned(-1);
    int at = folder;
    for (int step = 0; step < deepestWalk; ++step) {
        // Each step stays on the target's filesystem and on this one mount: ".." from a mount's
        // root would lead to the folder it is mounted on, which says nothing of where it lies.
        const std::optional<struct statx> info = identityOf(reading.scan, at);
        if (!info || deviceOf(*info) != target.device || info->stx_mnt_id != mount ||
            reading.deadEnds.contains({mount, info->stx_ino}))
            return nullptr;
        walked.push_back(info->stx_ino);
        const auto met = std::find_if(chain.begin(), chain.end(), [&](const Ancestor& ancestor) {
            return ancestor.inode == info->stx_ino;
        });
        if (met != chain.end()) {
            std::optional<std::string> name = nameOf(at);
            if (!name)
                return nullptr;
            inside = met == chain.begin();
            return &reading.places
                        .insert_or_assign(
                            mount, MountPlace{target.mappedDevice, met->inFileSystem, std::move(*name), true})
                        .first->second;
        }
        if (mountRoot(*info)) {
            // The mount shows a folder that holds neither the target nor one above it: no walk
            // from these folders leads anywhere.
            for (const ino_t inode : walked)
                reading.deadEnds.emplace(mount, inode);
            return nullptr;
        }
        owned.reset(reading.scan.open(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!owned.valid())
            return nullptr;
        at = owned.get();
    }
    return nullptr;
}

} // namespace tallix::FolderUsers::detail
