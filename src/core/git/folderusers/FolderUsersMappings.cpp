// The mapping half of FolderUsers::find: the files a process maps shared, asked of the kernel
// or read from its mapping table, and placed as its descriptors are.
#include "core/git/folderusers/FolderUsersInternal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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

// Where a file that path names through a mount of `device` in `table` lies: under the mount
// whose mount point starts path the longest (inside when any of several stacked there shows it
// inside, itself then set when it is the target itself).
Use placedThrough(const MountTable& table, dev_t device, std::string_view path, const Target& target,
                  bool& itself) {
    bool placed = false;
    bool inside = false;
    std::size_t longest = 0;
    for (const auto& [id, place] : table) {
        if (place.device != device || !atOrUnder(path, place.mountPoint) ||
            (placed && place.mountPoint.size() < longest))
            continue;
        if (placed && place.mountPoint.size() > longest)
            inside = false;
        placed = true;
        longest = place.mountPoint.size();
        const std::optional<std::string> located = inFileSystem(path, place);
        if (!inside && located && atOrUnder(*located, target.inFileSystem)) {
            inside = true;
            itself = *located == target.inFileSystem;
        }
    }
    if (!placed)
        return unplacedAt(path);
    return Use::of(inside ? Use::Kind::inside : Use::Kind::none);
}

// The mappings of one process, placed as its descriptors are, through its own mount table.
class MappingPlaces {
  public:
    // process: the process's /proc folder; folder: the one of the thread whose table is read.
    MappingPlaces(int process, int folder, ProcessMounts& mounts, const Reading& reading)
        : m_process(process), m_folder(folder), m_mounts(mounts), m_reading(reading) {}

    // Whether a file mapped shared that can be written through lies inside the target. One
    // mapped read-only may have been opened for writing and be made writable again at any
    // time, which only the table's details tell: inside, or where it cannot be placed, it
    // counts for nothing here and wants them (detailsWanted). A writable one that cannot be
    // placed counts for nothing either and is kept for unplaced(): what else the process holds
    // may show it inside.
    Use place(const Mapping& mapping) {
        if (mapping.device != m_reading.target.mappedDevice || !mapping.path.starts_with('/'))
            return Use::of(Use::Kind::none);
        const Use use = placeFile(mapping);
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
    // Decided by the file, not by its name: a name marked removed may be a live one (a file may
    // be called so), and a file whose mapped name was removed may have other names, in the
    // folder too. A marked name inside counts unless the file is seen to have no name left.
    Use placeFile(const Mapping& mapping) {
        const bool marked = mapping.path.ends_with(removedMark);
        bool itself = false;
        const Use use = placeName(marked ? mapping.path.substr(0, mapping.path.size() - removedMark.size())
                                         : mapping.path,
                                  mapping, itself);
        if (use.kind != Use::Kind::inside || !marked)
            return use;
        // A file that bore the folder's own name never lay inside it.
        if (itself || noNameLeft(mapping))
            return Use::of(Use::Kind::none);
        return use;
    }

    // Whether the file mapped that path names lies inside the target, itself then set when it
    // names the target itself.
    Use placeName(std::string_view path, const Mapping& mapping, bool& itself) {
        const Target& target = m_reading.target;
        if (atOrUnder(path, target.path)) {
            itself = path.size() == target.path.size();
            return Use::of(Use::Kind::inside);
        }
        // Named elsewhere on the same filesystem: a bind mount may show the target there. The
        // path names the file from this program's root when the process shares its mount
        // namespace, else from the root of its own, as its mount table names its mounts.
        if (!m_sameNamespace) {
            struct statx info{};
            if (m_reading.scan.statx(m_folder, "ns/mnt", 0, STATX_INO, &info) != 0)
                return afterFailure(errno);
            m_sameNamespace = info.stx_ino == target.ownNamespace;
        }
        const MountTable* table = &target.ownMounts;
        if (!*m_sameNamespace) {
            int error = 0;
            table = m_mounts.table(error);
            if (!table)
                return mountsUnreadable(error);
        }
        const Use use = placedThrough(*table, mapping.device, path, target, itself);
        return isUnplaced(use) && !*m_sameNamespace ? placedFromRoot(path, mapping, itself) : use;
    }

    // A file that no mount of the table shows may lie on the mount of the process's root, which
    // the table leaves out when the root is not that mount's own (a chroot): placed as that
    // mount is once its name from the root leads to that very file without leaving the mount,
    // which asks the target's filesystem alone.
    Use placedFromRoot(std::string_view path, const Mapping& mapping, bool& itself) {
        const Target& target = m_reading.target;
        const ThreadRoot* root = m_mounts.root();
        if (!root || !root->place || root->device != target.device || !atOrUnder(path, root->name))
            return unplacedAt(path);
        std::string rest(path.substr(root->name.size()));
        while (rest.starts_with('/'))
            rest.erase(0, 1);
        open_how how{};
        how.flags = O_PATH | O_CLOEXEC;
        how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
        const OwnedFd file(
            rest.empty() ? -1
                         : int(::syscall(SYS_openat2, root->folder.get(), rest.c_str(), &how, sizeof how)));
        struct statx info{};
        if (!file.valid() ||
            m_reading.scan.statx(file.get(), "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO, &info) != 0 ||
            makedev(info.stx_dev_major, info.stx_dev_minor) != target.device || info.stx_ino != mapping.inode)
            return unplacedAt(path);
        const Use use = placedAs(path, *root->place, target);
        itself = use.kind == Use::Kind::inside && inFileSystem(path, *root->place) == target.inFileSystem;
        return use;
    }

    // Whether the mapped file is known to have no name left, from the process's map_files
    // entry for the mapping, which only a program allowed to restore processes may follow
    // (CAP_CHECKPOINT_RESTORE): where it cannot, the file may have a name inside still.
    bool noNameLeft(const Mapping& mapping) const {
        std::array<char, 64> name;
        constexpr std::string_view folder = "map_files/";
        char* at = std::copy(folder.begin(), folder.end(), name.data());
        at = std::to_chars(at, name.data() + name.size(), mapping.start, 16).ptr;
        *at++ = '-';
        at = std::to_chars(at, name.data() + name.size() - 1, mapping.end, 16).ptr;
        *at = '\0';
        struct statx info{};
        return m_reading.scan.statx(m_process, name.data(), AT_STATX_DONT_SYNC, STATX_NLINK | STATX_INO,
                                    &info) == 0 &&
               info.stx_ino == mapping.inode && info.stx_nlink == 0;
    }

    int m_process;
    int m_folder;
    ProcessMounts& m_mounts;
    const Reading& m_reading;
    std::optional<bool> m_sameNamespace;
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
Use placeLine(Mapping mapping, MappingPlaces& places) {
    const std::optional<std::string> broken = withLineBreaks(mapping.path);
    if (!broken)
        return places.place(mapping);
    const std::string_view written = mapping.path;
    mapping.path = *broken;
    const Use use = places.place(mapping);
    if (use.kind == Use::Kind::inside)
        return use;
    mapping.path = written;
    return places.place(mapping).kind == Use::Kind::inside ? Use::of(Use::Kind::inside) : use;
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
