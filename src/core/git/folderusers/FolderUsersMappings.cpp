// The mapping half of FolderUsers::find: the files a process maps shared, asked of the kernel
// or read from its mapping table, each placed by the file it maps rather than by its name.
#include "core/files/MountId.h"
#include "core/git/folderusers/FolderUsersInternal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tallix::FolderUsers::detail {

namespace {

// PROCMAP_QUERY (Linux 6.11), which system headers may not have yet: the next mapping at or
// after an address that has the asked-for permissions, with its file's device, inode and path.
struct MappingQuery {
    quint64 size = sizeof(MappingQuery);
    quint64 queryFlags = 0;
    quint64 queryAddress = 0;
    quint64 start = 0;
    quint64 end = 0;
    quint64 flags = 0;
    quint64 pageSize = 0;
    quint64 offset = 0;
    quint64 inode = 0;
    quint32 deviceMajor = 0;
    quint32 deviceMinor = 0;
    quint32 nameSize = 0;
    quint32 buildIdSize = 0;
    quint64 nameAddress = 0;
    quint64 buildIdAddress = 0;
};
constexpr unsigned long mappingQuery = _IOWR('f', 17, MappingQuery);
constexpr quint64 writableMapping = 0x02, sharedMapping = 0x08, coveringOrNext = 0x10, fileBacked = 0x20;

// A file mapped shared, as the query or a line of a mapping table gives it.
struct Mapping {
    quint64 start = 0;
    quint64 end = 0;
    dev_t device = 0;
    quint64 inode = 0;
    std::string_view path;
    bool writable = false; // now, or (from the table's details) once made so again
};

// What the kernel adds to the name of a file mapped through a name removed since. A live name
// may end so too.
constexpr std::string_view removedMark = " (deleted)";

// A mapping table's path with each \012 read as a line break, the kernel's one escape there;
// nothing when it holds none.
std::optional<std::string> withLineBreaks(std::string_view path) {
    constexpr std::string_view escape = "\\012";
    std::size_t at = path.find(escape);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string text;
    text.reserve(path.size());
    for (std::size_t from = 0; from < path.size(); at = path.find(escape, from)) {
        text += path.substr(from, at - from);
        if (at == std::string_view::npos)
            break;
        text += '\n';
        from = at + escape.size();
    }
    return text;
}

// Whether the filesystem of folder lists each file with its own inode, as it gives it to stat;
// others (a FUSE filesystem's may make its numbers up) are asked for each file.
bool listsInodes(int folder) {
    struct statfs system{};
    if (::fstatfs(folder, &system) != 0)
        return false;
    switch (static_cast<unsigned long>(system.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// The inodes of what lies inside the target but folders, sorted, from a walk of it that never
// leaves this program's mount of it, so it asks the target's filesystem alone; nothing when a
// folder inside can't be read whole (this user may not, or a mount covers it).
std::optional<std::vector<ino_t>> filesInside(const Target& target) {
    const OwnedFd top(::open(target.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct statx info{};
    if (!top.valid() || ::statx(top.get(), "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO, &info) != 0 ||
        makedev(info.stx_dev_major, info.stx_dev_minor) != target.device || info.stx_ino != target.inode)
        return std::nullopt;
    const bool listed = listsInodes(top.get());
    std::vector<ino_t> files;
    std::vector<std::string> folders{"."};
    alignas(dirent64) std::array<char, 16384> entries;
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        open_how how{};
        how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const OwnedFd listing(int(::syscall(SYS_openat2, top.get(), folder.c_str(), &how, sizeof how)));
        if (!listing.valid()) {
            // Removed or replaced by another kind since it was listed, with what it held.
            if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
                continue;
            return std::nullopt;
        }
        ssize_t n = 0;
        while ((n = ::getdents64(listing.get(), entries.data(), entries.size())) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(entries.data() + at);
                at += entry->d_reclen;
                const std::string_view name(entry->d_name);
                if (name == "." || name == "..")
                    continue;
                bool isFolder = entry->d_type == DT_DIR;
                ino_t inode = entry->d_ino;
                if (entry->d_type == DT_UNKNOWN || (!isFolder && !listed)) {
                    struct statx file{};
                    if (::statx(listing.get(), entry->d_name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC,
                                STATX_TYPE | STATX_INO, &file) != 0) {
                        if (errno == ENOENT)
                            continue;
                        return std::nullopt;
                    }
                    isFolder = S_ISDIR(file.stx_mode);
                    inode = file.stx_ino;
                }
                if (isFolder)
                    folders.push_back(folder + '/' + entry->d_name);
                else
                    files.push_back(inode);
            }
        }
        if (n < 0)
            return std::nullopt;
    }
    std::sort(files.begin(), files.end());
    return files;
}

// What one thread of the process shows: its mounts and root, for a mapping made in a mount
// namespace of that thread's own.
struct OtherThread {
    OwnedFd folder;
    std::unique_ptr<ProcessMounts> mounts;
};

// The mappings of one process, each placed by the file it maps: a name can lead elsewhere than
// the mount the file was mapped through (one detached since, or mounted over, or only one
// thread's own namespace shows it).
class MappingPlaces {
  public:
    // process: the process's /proc folder; folder: the one of the thread whose table is read.
    MappingPlaces(int process, int folder, ProcessMounts& mounts, Reading& reading)
        : m_process(process), m_folder(folder), m_mounts(mounts), m_reading(reading) {}

    // Whether a file mapped shared that can be written through lies inside the target, with
    // name, when given, another reading of the mapping's path. One mapped read-only may have
    // been opened for writing and be made writable again at any time, which only the table's
    // details tell: inside, or where it cannot be placed, it counts for nothing here and wants
    // them (detailsWanted). A writable one that cannot be placed counts for nothing either and
    // is kept for unplaced(): what else the process holds may show it inside.
    Use place(const Mapping& mapping, std::optional<std::string_view> otherName = std::nullopt) {
        if (!mapping.path.starts_with('/'))
            return Use::of(Use::Kind::none);
        Use use = placeFile(mapping, mapping.path);
        if (otherName && use.kind != Use::Kind::inside) {
            // Either reading inside is inside; one that leads to the file outweighs one that can't.
            Use other = placeFile(mapping, *otherName);
            if (other.kind == Use::Kind::inside || (isUnplaced(use) && !isUnplaced(other)))
                use = std::move(other);
        }
        if ((use.kind == Use::Kind::inside || isUnplaced(use)) && !mapping.writable) {
            m_detailsWanted = true;
            return Use::of(Use::Kind::none);
        }
        if (isUnplaced(use)) {
            if (!m_unplaced)
                m_unplaced = use;
            return Use::of(Use::Kind::none);
        }
        return use;
    }
    bool detailsWanted() const { return m_detailsWanted; }
    const std::optional<Use>& unplaced() const { return m_unplaced; }

  private:
    // What the file a mapping maps is, as far as it was proven: the mount it was found through
    // and, where a name of it led there, that name; or that it has no name left; none of them
    // when nothing could be proven.
    struct MappedFile {
        std::optional<quint64> mount;
        std::optional<std::string_view> name;
        bool nameless = false;
    };

    Use placeFile(const Mapping& mapping, std::string_view path) {
        const Target& target = m_reading.target;
        // The kernel marks a name removed since, which a live name may end with too.
        const bool marked = path.ends_with(removedMark);
        const std::string_view name = marked ? path.substr(0, path.size() - removedMark.size()) : path;
        const bool onDisk = mapping.device == target.mappedDevice;
        if (!onDisk) {
            // Only an overlay writes elsewhere than on its own filesystem: into its writable
            // layer. A file no such overlay shows is nowhere near the target.
            bool shown = false;
            if (const std::optional<Use> failed = overlayShows(name, shown))
                return *failed;
            if (!shown)
                return Use::of(Use::Kind::none);
        }
        const MappedFile file = fileOf(mapping, marked ? std::optional(path) : std::nullopt, name);
        // A file with no name left holds nothing in any folder.
        if (file.nameless)
            return Use::of(Use::Kind::none);
        // A marked name that leads to no name of the file was removed: the file lies where its
        // other links do, if it has any, which only its identity finds.
        const bool removed = marked && !file.name;
        if (removed && onDisk) {
            if (const std::optional<bool> linked = linkedInside(mapping))
                return Use::of(*linked ? Use::Kind::inside : Use::Kind::none);
        } else if (file.mount) {
            const std::string_view placed = file.name ? *file.name : name;
            int error = 0;
            const MountPlace* place = placeOf(*file.mount, error);
            if (place && place->device != target.mappedDevice)
                return placedOnOverlay(placed, *place, target, Unseen::Held::mappedFile);
            if (place && onDisk) {
                // A file that bore the folder's own name never lay inside it.
                if (inFileSystem(placed, *place) == target.inFileSystem)
                    return Use::of(Use::Kind::none);
                return placedAs(placed, *place, target, Unseen::Held::mappedFile);
            }
            if (error != 0)
                return mountsUnreadable(error);
        }
        // Not proven. A name inside counts: nothing says the file left it.
        if (onDisk && atOrUnder(name, target.path))
            return Use::of(name.size() == target.path.size() ? Use::Kind::none : Use::Kind::inside);
        return unplacedAt(name, Unseen::Held::mappedFile);
    }

    // Whether the file mapped has a link inside the target, looked for by its inode among the
    // files there; nothing when the target could not be read whole. Another filesystem's file
    // of the same inode (a btrfs subvolume's) is taken for it, the safe side.
    std::optional<bool> linkedInside(const Mapping& mapping) {
        if (!m_reading.filesInsideRead) {
            m_reading.filesInsideRead = true;
            m_reading.filesInside = filesInside(m_reading.target);
        }
        if (!m_reading.filesInside)
            return std::nullopt;
        return std::binary_search(m_reading.filesInside->begin(), m_reading.filesInside->end(),
                                  ino_t(mapping.inode));
    }

    // Whether an overlay that may write into the target shows something at name, as the
    // process's mounts name it; a failure to read them, which may hide one.
    std::optional<Use> overlayShows(std::string_view name, bool& shown) {
        int error = 0;
        const std::optional<bool> own = m_mounts.inOwnNamespace(error);
        if (!own)
            return mountsUnreadable(error);
        const MountTable* table = &m_reading.target.ownMounts;
        // Another namespace's overlays are known once its table is read.
        if (!*own && !(table = m_mounts.table(error)))
            return mountsUnreadable(error);
        if (m_reading.overlaysNear == 0)
            return std::nullopt;
        for (const auto& [id, place] : *table)
            shown = shown || (writesNear(place, m_reading.target) && atOrUnder(name, place.mountPoint));
        return std::nullopt;
    }

    // The file mapped: the mount through which its name leads from the process's root to that
    // very file (marked, the name as written, which a live name may be, before it without the
    // mark), or else, where this program may follow it, the mapping's own file; or a name
    // leading to it from the root of another thread, in a mount namespace of its own.
    MappedFile fileOf(const Mapping& mapping, std::optional<std::string_view> marked, std::string_view name) {
        const std::array<std::string_view, 2> names{marked.value_or(name), name};
        const std::size_t tried = marked ? 2 : 1;
        for (const std::string_view each : std::span(names).first(tried)) {
            if (const std::optional<quint64> mount = followedFrom(m_mounts, mapping, each))
                return {mount, each, false};
        }
        std::optional<quint64> mapped;
        if (m_reading.followingMappedFiles) {
            std::array<char, 64> range;
            constexpr std::string_view files = "map_files/";
            char* at = std::copy(files.begin(), files.end(), range.data());
            at = std::to_chars(at, range.data() + range.size(), mapping.start, 16).ptr;
            *at++ = '-';
            at = std::to_chars(at, range.data() + range.size() - 1, mapping.end, 16).ptr;
            *at = '\0';
            struct statx info{};
            if (m_reading.scan.statx(m_process, range.data(), AT_STATX_DONT_SYNC,
                                     STATX_INO | STATX_NLINK | STATX_MNT_ID, &info) == 0) {
                if (info.stx_ino == mapping.inode && info.stx_nlink == 0)
                    return {std::nullopt, std::nullopt, true};
                if (info.stx_ino == mapping.inode && (info.stx_mask & STATX_MNT_ID) != 0)
                    mapped = info.stx_mnt_id;
            } else if (errno == EPERM) {
                // Only a program allowed to restore processes may (CAP_CHECKPOINT_RESTORE).
                m_reading.followingMappedFiles = false;
            }
        }
        // An unmarked name is a live one, placed through the mount it was mapped through; a marked
        // one may still be a name of the file in another thread's namespace.
        if (mapped && !marked)
            return {mapped, std::nullopt, false};
        for (OtherThread& other : otherThreads()) {
            for (const std::string_view each : std::span(names).first(tried)) {
                if (const std::optional<quint64> mount = followedFrom(*other.mounts, mapping, each))
                    return {mount, each, false};
            }
        }
        return {mapped, std::nullopt, false};
    }

    // The mount through which name leads from the root of the thread of mounts to the mapping's
    // very file.
    std::optional<quint64> followedFrom(ProcessMounts& mounts, const Mapping& mapping,
                                        std::string_view name) {
        const ThreadRoot* root = mounts.root();
        const std::optional<FollowedName> followed = root ? follow(*root, name) : std::nullopt;
        if (!followed || followed->inode != mapping.inode)
            return std::nullopt;
        // An overlay's files carry the device they are mapped with; others their filesystem's,
        // which stat does not give for a btrfs subvolume's.
        int error = 0;
        const MountPlace* place =
            followed->device == mapping.device ? nullptr : placeOf(followed->mount, error);
        if (followed->device != mapping.device && (!place || place->device != mapping.device))
            return std::nullopt;
        return followed->mount;
    }

    // What name leads to from root, without leaving root, following no link, and asking only
    // the target's filesystem anything: the dentry cache answers for the rest, or nothing does.
    std::optional<FollowedName> follow(const ThreadRoot& root, std::string_view name) {
        if (!atOrUnder(name, root.name))
            return std::nullopt;
        std::string rest(name.substr(root.name == "/" ? 0 : root.name.size()));
        while (rest.starts_with('/'))
            rest.erase(0, 1);
        if (rest.empty())
            return std::nullopt;
        auto [known, added] = m_reading.namesFollowed.try_emplace({root.mount, root.inode, rest});
        if (!added)
            return known->second;
        OwnedFd cached(openBeneath(root.folder.get(), rest.c_str(), true));
        // Not all in the cache (a network filesystem's entries to check again): a step at a
        // time, asking the target's filesystem alone.
        const OwnedFd file =
            cached.valid() || errno != EAGAIN ? std::move(cached) : stepByStep(root.folder.get(), rest);
        struct statx info{};
        if (!file.valid() || m_reading.scan.statx(file.get(), "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC,
                                                  STATX_INO | STATX_MNT_ID, &info) != 0)
            return std::nullopt;
        const std::optional<quint64> mount =
            (info.stx_mask & STATX_MNT_ID) != 0 ? std::optional(info.stx_mnt_id) : MountId::of(file.get());
        if (mount)
            known->second =
                FollowedName{makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino, *mount};
        return known->second;
    }

    // openat2 of name in folder, beneath it, following no link; only through the dentry cache
    // where cachedOnly (EAGAIN where that is not enough).
    static int openBeneath(int folder, const char* name, bool cachedOnly) {
        open_how how{};
        how.flags = O_PATH | O_CLOEXEC;
        how.resolve =
            RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | (cachedOnly ? RESOLVE_CACHED : 0);
        return int(::syscall(SYS_openat2, folder, name, &how, sizeof how));
    }

    // rest opened from root one name at a time: through the cache, or by asking a folder's
    // filesystem where that is the target's; nothing where another's would be asked.
    OwnedFd stepByStep(int root, std::string_view rest) {
        OwnedFd at(::openat(root, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        for (std::size_t from = 0; at.valid() && from < rest.size();) {
            const std::size_t slash = std::min(rest.find('/', from), rest.size());
            const std::string step(rest.substr(from, slash - from));
            from = slash + 1;
            int next = openBeneath(at.get(), step.c_str(), true);
            struct statx folder{};
            if (next < 0 && errno == EAGAIN &&
                m_reading.scan.statx(at.get(), "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, 0, &folder) == 0 &&
                makedev(folder.stx_dev_major, folder.stx_dev_minor) == m_reading.target.device)
                next = openBeneath(at.get(), step.c_str(), false);
            at.reset(next);
        }
        return at;
    }

    // Where mount lies: as the scan placed it, as the table or root of the thread read places
    // it, or the table of a thread of the process in a mount namespace of its own. Nothing,
    // with error set when the thread's table can't be read, where none does.
    const MountPlace* placeOf(quint64 mount, int& error) {
        if (const MountPlace* place = m_mounts.find(mount, error))
            return place;
        if (const ThreadRoot* root = m_mounts.root(); root && root->mount == mount && root->place)
            return root->place;
        for (OtherThread& other : otherThreads()) {
            int unread = 0;
            if (const MountPlace* place = other.mounts->find(mount, unread))
                return place;
        }
        return nullptr;
    }

    // One thread of each other mount namespace the process's threads are in (unshare(2) of
    // CLONE_NEWNS in a thread), looked for once, when the thread read does not tell.
    std::vector<OtherThread>& otherThreads() {
        if (m_othersRead)
            return m_others;
        m_othersRead = true;
        const Scan& scan = m_reading.scan;
        struct statx own{};
        struct statx threads{};
        // A process of one thread has no other.
        if (scan.statx(m_folder, "ns/mnt", 0, STATX_INO, &own) != 0 ||
            (scan.statx(m_process, "task", AT_STATX_DONT_SYNC, STATX_NLINK, &threads) == 0 &&
             threads.stx_nlink == 3))
            return m_others;
        const OwnedFd listing(scan.open(m_process, "task", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::set<ino_t> namespaces{own.stx_ino};
        constexpr std::size_t mostNamespaces = 16;
        alignas(dirent64) std::array<char, 4096> entries;
        ssize_t n = 0;
        while (listing.valid() && m_others.size() < mostNamespaces &&
               (n = scan.list(listing.get(), entries.data(), entries.size())) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(entries.data() + at);
                at += entry->d_reclen;
                if (entry->d_name[0] < '0' || entry->d_name[0] > '9' || m_others.size() == mostNamespaces)
                    continue;
                OwnedFd thread(scan.open(listing.get(), entry->d_name, O_PATH | O_DIRECTORY | O_CLOEXEC));
                struct statx space{};
                if (!thread.valid() || scan.statx(thread.get(), "ns/mnt", 0, STATX_INO, &space) != 0 ||
                    !namespaces.insert(space.stx_ino).second)
                    continue;
                const int folder = thread.get();
                m_others.push_back({std::move(thread), std::make_unique<ProcessMounts>(m_reading, folder)});
            }
        }
        return m_others;
    }

    int m_process;
    int m_folder;
    ProcessMounts& m_mounts;
    Reading& m_reading;
    bool m_othersRead = false;
    std::vector<OtherThread> m_others;
    bool m_detailsWanted = false;
    std::optional<Use> m_unplaced;
};

// A line of a mapping table, "start-end perms offset major:minor inode   path", when it maps a
// file shared, its path still escaped. Most lines map privately and end at their permissions.
std::optional<Mapping> sharedLine(std::string_view line) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 6 || line[space + 4] != 's')
        return std::nullopt;
    Mapping mapping;
    mapping.writable = line[space + 2] == 'w';
    const std::size_t dash = line.find('-');
    if (dash > space ||
        std::from_chars(line.data(), line.data() + dash, mapping.start, 16).ec != std::errc() ||
        std::from_chars(line.data() + dash + 1, line.data() + space, mapping.end, 16).ec != std::errc())
        return std::nullopt;
    std::string_view rest = line.substr(space + 6);
    std::array<std::string_view, 3> fields; // offset, device, inode
    for (std::string_view& field : fields) {
        const std::size_t end = rest.find(' ');
        if (end == std::string_view::npos)
            return std::nullopt;
        field = rest.substr(0, end);
        rest.remove_prefix(end + 1);
    }
    const std::string_view device = fields[1];
    const std::size_t colon = device.find(':');
    unsigned major = 0;
    unsigned minor = 0;
    if (colon == std::string_view::npos ||
        std::from_chars(device.data(), device.data() + colon, major, 16).ec != std::errc() ||
        std::from_chars(device.data() + colon + 1, device.data() + device.size(), minor, 16).ec !=
            std::errc() ||
        std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), mapping.inode).ec !=
            std::errc())
        return std::nullopt;
    mapping.device = makedev(major, minor);
    while (rest.starts_with(' '))
        rest.remove_prefix(1);
    mapping.path = rest;
    return mapping;
}

// A mapping of a table placed by its path. The kernel leaves a backslash as it is, so a \012
// may be a line break or the four characters a name holds: inside when either reading is.
Use placeLine(const Mapping& mapping, MappingPlaces& places) {
    const std::optional<std::string> broken = withLineBreaks(mapping.path);
    return broken ? places.place(mapping, *broken) : places.place(mapping);
}

// Calls line(text) with each line of a table read in parts into one buffer (a large program
// has tens of thousands of mappings) until it gives a use, which it then gives.
template <typename Line> Use eachLine(int file, std::vector<char>& buffer, Line line) {
    std::size_t kept = 0;
    for (;;) {
        ssize_t n = 0;
        do {
            n = ::read(file, buffer.data() + kept, buffer.size() - kept);
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return afterFailure(errno);
        const std::string_view text(buffer.data(), kept + std::size_t(n));
        std::size_t start = 0;
        for (std::size_t end = 0; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
            if (std::optional<Use> use = line(text.substr(start, end - start)))
                return std::move(*use);
        }
        if (n == 0) {
            std::optional<Use> use = start == text.size() ? std::nullopt : line(text.substr(start));
            return use ? std::move(*use) : Use::of(Use::Kind::none);
        }
        kept = text.size() - start;
        // No line is longer than a path with every character escaped.
        if (kept == buffer.size())
            return Use::unseenAs(Unseen::Kind::unreadable, ENAMETOOLONG);
        std::memmove(buffer.data(), buffer.data() + start, kept);
    }
}

// The shared file mappings asked for one by one, which spares the kernel writing out every
// other mapping; nothing when it gives no answer, which says nothing of the process: its table
// says the same.
std::optional<Use> queryMappings(int file, MappingPlaces& places, Reading& reading) {
    std::vector<char>& buffer = reading.mappings;
    for (quint64 address = 0;;) {
        MappingQuery query;
        query.queryFlags = coveringOrNext | fileBacked | sharedMapping;
        query.queryAddress = address;
        query.nameAddress = quint64(reinterpret_cast<quintptr>(buffer.data()));
        query.nameSize = quint32(std::min<std::size_t>(buffer.size(), PATH_MAX));
        if (reading.scan.control(file, mappingQuery, &query) != 0) {
            if (errno == ENOENT) // none after address
                return Use::of(Use::Kind::none);
            // A task without memory of its own: a kernel thread, or one ending.
            if (errno == ESRCH)
                return afterFailure(errno);
            // A refused question (a kernel before 6.11, a seccomp filter or a security module
            // that forbids it) is not asked again in this scan; a name longer than the buffer
            // is this process's alone.
            if (errno != ENAMETOOLONG)
                reading.querying = false;
            return std::nullopt;
        }
        // The size counts the name's terminating zero.
        const Mapping mapping{query.start,
                              query.end,
                              makedev(query.deviceMajor, query.deviceMinor),
                              query.inode,
                              std::string_view(buffer.data(), query.nameSize > 0 ? query.nameSize - 1 : 0),
                              (query.flags & writableMapping) != 0};
        if (const Use use = places.place(mapping); use.kind != Use::Kind::none || places.detailsWanted())
            return use;
        address = query.end;
    }
}

// The mapping table read as text, up to a mapping that decides or wants the details.
Use readMappingLines(int file, MappingPlaces& places, std::vector<char>& buffer) {
    return eachLine(file, buffer, [&](std::string_view line) -> std::optional<Use> {
        const std::optional<Mapping> mapping = sharedLine(line);
        if (!mapping)
            return std::nullopt;
        const Use use = placeLine(*mapping, places);
        return use.kind != Use::Kind::none || places.detailsWanted() ? std::optional(use) : std::nullopt;
    });
}

// Whether a VmFlags line of a mapping's details says it may be made writable ("mw": its file
// was opened for writing).
bool mayWrite(std::string_view line) {
    for (std::size_t start = 0; start < line.size();) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        if (line.substr(start, end - start) == "mw")
            return true;
        start = end + 1;
    }
    return false;
}

// The mapping table with each mapping's details (smaps), where every shared file mapping that
// is writable or may be made so counts. The kernel counts each mapping's pages for it, so it
// is read only for a process that maps a file inside shared and read-only.
Use readMappingDetails(int folder, MappingPlaces& places, Reading& reading) {
    const OwnedFd file(reading.scan.open(folder, "smaps", O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.valid())
        return afterFailure(errno);
    std::optional<Mapping> shared; // the last mapping, when shared; its path in `path`
    std::string path;
    return eachLine(file.get(), reading.mappings, [&](std::string_view line) -> std::optional<Use> {
        // Detail lines start with their key, "VmFlags: rd mr mw me", mapping lines with addresses.
        const std::string_view first = line.substr(0, line.find(' '));
        if (!first.ends_with(':')) {
            shared = sharedLine(line);
            if (shared)
                path = shared->path;
            return std::nullopt;
        }
        if (!shared || first != "VmFlags:")
            return std::nullopt;
        Mapping mapping = *shared;
        shared.reset();
        if (!mayWrite(line))
            return std::nullopt;
        mapping.path = path;
        mapping.writable = true;
        const Use use = placeLine(mapping, places);
        return use.kind != Use::Kind::none ? std::optional(use) : std::nullopt;
    });
}

} // namespace

Use usesMappings(int process, int folder, ProcessMounts& mounts, Reading& reading) {
    const OwnedFd file(reading.scan.open(folder, "maps", O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.valid())
        return afterFailure(errno);
    MappingPlaces places(process, folder, mounts, reading);
    std::optional<Use> use;
    if (reading.querying)
        use = queryMappings(file.get(), places, reading);
    if (!use)
        use = readMappingLines(file.get(), places, reading.mappings);
    if (use->kind == Use::Kind::none && places.detailsWanted())
        use = readMappingDetails(folder, places, reading);
    return use->kind == Use::Kind::none && places.unplaced() ? *places.unplaced() : std::move(*use);
}

} // namespace tallix::FolderUsers::detail
