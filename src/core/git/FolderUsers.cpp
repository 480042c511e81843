#include "core/git/FolderUsers.h"

#include "core/git/FolderRemoval.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <linux/kcmp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tallix::FolderUsers {

namespace {

class Handle {
  public:
    explicit Handle(int fd) : m_fd(fd) {}
    ~Handle() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

  private:
    int m_fd;
};

// A folder's entries, read straight with getdents64: fdopendir would ask the system three
// more times for each listing, and a scan lists a folder or two of every process.
class Listing {
  public:
    // Takes over fd.
    Listing(int fd, const Scan& scan) : m_fd(fd), m_scan(scan) {}
    ~Listing() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    int fd() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

    // The next entry's name; null with errno 0 at the listing's end, null with errno set when
    // it failed.
    const char* next() {
        while (m_at == m_size) {
            const ssize_t n = m_scan.list(m_fd, m_buffer.data(), m_buffer.size());
            if (n <= 0) {
                if (n == 0)
                    errno = 0;
                return nullptr;
            }
            m_size = std::size_t(n);
            m_at = 0;
        }
        const auto* entry = reinterpret_cast<const dirent64*>(m_buffer.data() + m_at);
        m_at += entry->d_reclen;
        return entry->d_name;
    }

  private:
    int m_fd;
    const Scan& m_scan;
    alignas(dirent64) std::array<char, 16384> m_buffer;
    std::size_t m_size = 0;
    std::size_t m_at = 0;
};

// What stopped a look at a process.
struct Unseen {
    enum class Kind {
        unreadable,   // a read failed: error says why
        tooManyFiles, // more descriptors than the bound
        unplaced,     // what path names lies under a mount that cannot be placed
        changing,     // the descriptor at path was replaced each time it was looked at
        mounts,       // its mount table cannot be read: error says why
    };
    Kind kind = Kind::unreadable;
    int error = 0;
    std::string path; // the working folder's or descriptor's target, when one was followed
};

struct Use {
    enum class Kind {
        none,   // holds nothing in the folder
        inside, // works in it or holds something in it
        unknown,
        ended,  // the entry read has let go of everything (its thread or process ended)
        hidden, // this user may not look into it: another user's, or one that forbids it
    };
    Kind kind = Kind::none;
    Unseen unseen; // for unknown

    static Use of(Kind kind) { return {kind, {}}; }
    static Use unseenAs(Unseen::Kind kind, int error = 0, std::string_view path = {}) {
        return {Kind::unknown, {kind, error, std::string(path)}};
    }
    bool holdsNothing() const { return kind == Kind::none || kind == Kind::ended || kind == Kind::hidden; }
};

// What a failed read of a process says: it ended (ENOENT, ESRCH), or this user may not look
// into it (EACCES, EPERM), so nothing says what it holds; anything else (EMFILE, ENOMEM in
// this program) leaves it unseen.
Use afterFailure(int error, std::string_view path = {}) {
    if (error == ENOENT || error == ESRCH)
        return Use::of(Use::Kind::ended);
    if (error == EACCES || error == EPERM)
        return Use::of(Use::Kind::hidden);
    return Use::unseenAs(Unseen::Kind::unreadable, error, path);
}

// The same for a process's mount table, which is no file it uses.
Use mountsUnreadable(int error) {
    Use use = afterFailure(error);
    if (use.kind == Use::Kind::unknown)
        use.unseen.kind = Unseen::Kind::mounts;
    return use;
}

bool numeric(const char* name) {
    if (*name == '\0')
        return false;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
    }
    return true;
}

// Whether path is root or inside it.
bool atOrUnder(std::string_view path, std::string_view root) {
    return path == root || (path.size() > root.size() && path.starts_with(root) &&
                            (root.back() == '/' || path[root.size()] == '/'));
}

// One line of a mountinfo table: which folder of which filesystem a mount shows, and where.
struct MountPlace {
    dev_t device = 0;       // the filesystem's, as mappings give it
    std::string root;       // in the filesystem
    std::string mountPoint; // as the table's reader sees it
};
using MountTable = std::unordered_map<quint64, MountPlace>;

// A mountinfo field undone from its octal escapes (\040 for a space).
std::string unescaped(std::string_view field) {
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            text += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

// "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": id, parent, device,
// root, mount point, ...
MountTable parseMountTable(std::string_view text) {
    MountTable table;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::array<std::string_view, 5> fields;
        std::size_t count = 0;
        while (count < fields.size() && !line.empty()) {
            const std::size_t space = line.find(' ');
            fields[count++] = line.substr(0, space);
            line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        }
        quint64 id = 0;
        unsigned major = 0;
        unsigned minor = 0;
        const std::size_t colon = fields[2].find(':');
        if (count < fields.size() ||
            std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), id).ec != std::errc() ||
            colon == std::string_view::npos ||
            std::from_chars(fields[2].data(), fields[2].data() + colon, major).ec != std::errc() ||
            std::from_chars(fields[2].data() + colon + 1, fields[2].data() + fields[2].size(), minor).ec !=
                std::errc())
            continue;
        table.insert_or_assign(id,
                               MountPlace{makedev(major, minor), unescaped(fields[3]), unescaped(fields[4])});
    }
    return table;
}

// The mount table `name` in `folder` (/proc/self or a process's folder); nothing with errno set
// when it cannot be read.
std::optional<MountTable> readMountTable(const Scan& scan, int folder, const char* name) {
    const Handle file(scan.open(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.valid())
        return std::nullopt;
    std::string text;
    std::array<char, 16384> buffer;
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return parseMountTable(text);
        text.append(buffer.data(), std::size_t(n));
    }
}

// Where path, a name the kernel gave through the mount described by place, lies in the
// filesystem; nothing when it does not name something under the mount point.
std::optional<std::string> inFileSystem(std::string_view path, const MountPlace& place) {
    if (!atOrUnder(path, place.mountPoint))
        return std::nullopt;
    const std::string_view rest = place.mountPoint == "/" ? path : path.substr(place.mountPoint.size());
    std::string located = place.root == "/" ? std::string() : place.root;
    located += rest;
    return located.empty() ? std::string("/") : located;
}

// The folder looked for, by identity and by where it lies in its filesystem.
struct Target {
    std::string path; // its real path, as the kernel names what processes use
    dev_t device = 0;
    ino_t inode = 0;
    // Its filesystem's device as mappings give it, which is not always the one stat gives (a
    // btrfs subvolume's).
    dev_t mappedDevice = 0;
    std::string inFileSystem;
    MountTable ownMounts;     // this program's mount namespace
    quint64 ownNamespace = 0; // that namespace's inode
};

// The text of the link `name` in `folder` (a working folder or a descriptor of a process),
// or the errno of the failure.
struct LinkText {
    std::array<char, PATH_MAX + 1> buffer;
    std::string_view text;
    int error = 0;
};
void readLink(int folder, const char* name, LinkText& link) {
    const ssize_t n = ::readlinkat(folder, name, link.buffer.data(), link.buffer.size());
    link.error = n < 0 ? errno : 0;
    // A longer target is cut at the buffer's end; its start still says where it lies.
    link.text = n > 0 ? std::string_view(link.buffer.data(), std::size_t(n)) : std::string_view();
}

// One process's mounts, read once and only when one of its links goes through a mount that
// is not this program's (it lives in another mount namespace).
class ProcessMounts {
  public:
    ProcessMounts(const Scan& scan, int process) : m_scan(scan), m_process(process) {}

    // Where the mount `id` lies, or nothing with error set (0: the process has no such mount).
    const MountPlace* find(quint64 id, int& error) {
        const MountTable* mounts = table(error);
        if (!mounts)
            return nullptr;
        const auto place = mounts->find(id);
        return place == mounts->end() ? nullptr : &place->second;
    }

    // Every mount, or nothing with error set.
    const MountTable* table(int& error) {
        if (!m_read) {
            m_read = true;
            m_table = readMountTable(m_scan, m_process, "mountinfo");
            m_error = m_table ? 0 : errno;
        }
        error = m_error;
        return m_table ? &*m_table : nullptr;
    }

  private:
    const Scan& m_scan;
    int m_process;
    bool m_read = false;
    int m_error = 0;
    std::optional<MountTable> m_table;
};

// Whether the link `name` in `folder` leads to the target or inside it, through whatever
// path. A file deleted since it was opened holds nothing worth keeping.
Use leadsInside(int folder, const char* name, const Target& target, ProcessMounts& mounts, const Scan& scan) {
    // A descriptor replaced by another file between the reads is looked at once more.
    std::string changed;
    for (int look = 0; look < 2; ++look) {
        LinkText link;
        readLink(folder, name, link);
        if (link.error != 0)
            return afterFailure(link.error);
        // Sockets, pipes and the like are no paths.
        if (link.text.empty() || link.text[0] != '/')
            return Use::of(Use::Kind::none);
        const bool named = atOrUnder(link.text, target.path);
        // A file that is no path's any more, and a file of another filesystem that is not named
        // inside, hold nothing here. Only identities are asked for, from what the kernel holds:
        // a filesystem that does not answer (a dead FUSE daemon, a lost NFS server) would fail
        // the call or hang it.
        struct statx info{};
        if (scan.statx(folder, name, AT_STATX_DONT_SYNC, STATX_NLINK | STATX_INO | STATX_MNT_ID, &info) != 0)
            return named ? Use::of(Use::Kind::inside) : afterFailure(errno, link.text);
        if (info.stx_nlink == 0)
            return Use::of(Use::Kind::none);
        if (named)
            return Use::of(Use::Kind::inside);
        const dev_t device = makedev(info.stx_dev_major, info.stx_dev_minor);
        if (device != target.device)
            return Use::of(Use::Kind::none);
        if (info.stx_ino == target.inode)
            return Use::of(Use::Kind::inside);
        // Named elsewhere on the same filesystem: a bind mount may show the target there. The
        // mount's root says which folder of the filesystem the name starts from.
        std::optional<quint64> mount;
        if ((info.stx_mask & STATX_MNT_ID) != 0) {
            mount = info.stx_mnt_id;
        } else {
            // Kernels before 5.8: the mount of what the link leads to, opened again. The
            // descriptor may have been closed since, or its number given to another file.
            const Handle opened(scan.open(folder, name, O_PATH | O_CLOEXEC));
            if (!opened.valid())
                return afterFailure(errno, link.text);
            struct stat again{};
            if (::fstat(opened.get(), &again) != 0)
                return Use::unseenAs(Unseen::Kind::unreadable, errno, link.text);
            if (again.st_dev != device || again.st_ino != info.stx_ino) {
                changed = std::string(link.text);
                continue;
            }
            mount = FolderRemoval::mountId(opened.get());
        }
        if (!mount)
            return Use::unseenAs(Unseen::Kind::unplaced, 0, link.text);
        const MountPlace* place = nullptr;
        // A mount of this program's namespace: the kernel named the path from this program's
        // root; one of another namespace from that namespace's root, as the process's table does.
        if (const auto own = target.ownMounts.find(*mount); own != target.ownMounts.end()) {
            place = &own->second;
        } else {
            int error = 0;
            place = mounts.find(*mount, error);
            if (!place)
                return error != 0 ? mountsUnreadable(error)
                                  : Use::unseenAs(Unseen::Kind::unplaced, 0, link.text);
        }
        const std::optional<std::string> located = inFileSystem(link.text, *place);
        if (!located)
            return Use::unseenAs(Unseen::Kind::unplaced, 0, link.text);
        return Use::of(atOrUnder(*located, target.inFileSystem) ? Use::Kind::inside : Use::Kind::none);
    }
    return Use::unseenAs(Unseen::Kind::changing, 0, changed);
}

// What the descriptors of the thread whose /proc folder is `folder` hold.
Use usesDescriptors(int folder, const Target& target, ProcessMounts& mounts, const Scan& scan) {
    Listing descriptors(scan.open(folder, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC), scan);
    if (!descriptors.valid())
        return afterFailure(errno);
    for (int examined = 0;;) {
        const char* name = descriptors.next();
        if (!name)
            return errno == 0 ? Use::of(Use::Kind::none) : afterFailure(errno);
        if (name[0] == '.')
            continue;
        if (examined == scan.maximumDescriptors)
            return Use::unseenAs(Unseen::Kind::tooManyFiles);
        ++examined;
        if (const Use use = leadsInside(descriptors.fd(), name, target, mounts, scan); !use.holdsNothing())
            return use;
    }
}

// What one scan keeps from process to process.
struct Reading {
    const Scan& scan;
    const Target& target;
    bool comparing = true;                                 // kcmp can tell threads apart
    bool querying = true;                                  // mapping tables answer PROCMAP_QUERY
    std::vector<char> mappings = std::vector<char>(65536); // a mapping table's text, in parts, or a path
};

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
        return Use::unseenAs(Unseen::Kind::unplaced, 0, path);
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
    // time, which only the table's details tell: inside, it counts for nothing here and wants
    // them (detailsWanted).
    Use place(const Mapping& mapping) {
        if (mapping.device != m_reading.target.mappedDevice || !mapping.path.starts_with('/'))
            return Use::of(Use::Kind::none);
        const Use use = placeFile(mapping);
        if (use.kind == Use::Kind::inside && !mapping.writable) {
            m_detailsWanted = true;
            return Use::of(Use::Kind::none);
        }
        return use;
    }
    bool detailsWanted() const { return m_detailsWanted; }

  private:
    // Decided by the file, not by its name: a name marked removed may be a live one (a file may
    // be called so), and a file whose mapped name was removed may have other names, in the
    // folder too. A marked name inside counts unless the file is seen to have no name left.
    Use placeFile(const Mapping& mapping) {
        const bool marked = mapping.path.ends_with(removedMark);
        bool itself = false;
        const Use use = placeName(marked ? mapping.path.substr(0, mapping.path.size() - removedMark.size())
                                         : mapping.path,
                                  mapping.device, itself);
        if (use.kind != Use::Kind::inside || !marked)
            return use;
        // A file that bore the folder's own name never lay inside it.
        if (itself || noNameLeft(mapping))
            return Use::of(Use::Kind::none);
        return use;
    }

    // Whether the file of `device` that path names lies inside the target, itself then set
    // when it names the target itself.
    Use placeName(std::string_view path, dev_t device, bool& itself) {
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
        return placedThrough(*table, device, path, target, itself);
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
    const Handle file(reading.scan.open(folder, "smaps", O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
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

// What the mappings of a process hold, read through the thread whose /proc folder is
// `folder`. Only a file mapped shared can be written through, and only by a mapping writable
// or able to be made so: private mappings (libraries, programs) keep their writes. The kernel
// is asked for the shared ones alone where it answers, which spares it writing out the rest.
Use usesMappings(int process, int folder, ProcessMounts& mounts, Reading& reading) {
    const Handle file(reading.scan.open(folder, "maps", O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.valid())
        return afterFailure(errno);
    MappingPlaces places(process, folder, mounts, reading);
    std::optional<Use> use;
    if (reading.querying)
        use = queryMappings(file.get(), places, reading);
    if (!use)
        use = readMappingLines(file.get(), places, reading.mappings);
    if (use->kind != Use::Kind::none || !places.detailsWanted())
        return std::move(*use);
    return readMappingDetails(folder, places, reading);
}

// Whether kcmp may be asked: not once it answered that it is missing, nor for a process it
// said this program may not compare.
struct Comparing {
    bool& inScan;
    bool inProcess = true;

    bool allowed() const { return inScan && inProcess; }
    void failed(int error) {
        if (error == ENOSYS)
            inScan = false;
        if (error == ENOSYS || error == EPERM)
            inProcess = false;
    }
};

// The threads of a process whose working folders (or descriptor tables) were read, in the
// order kcmp gives what they hold: a thread that shares one of them needs no read of its own,
// and each thread of an ordinary program, where all share one, costs one call.
class ReadThreads {
  public:
    explicit ReadThreads(int type) : m_type(type) {}

    // Whether thread shares with a thread read; not when kcmp cannot tell, so it is read.
    bool shares(pid_t thread, const Scan& scan, Comparing& comparing) {
        m_place.reset();
        if (!comparing.allowed())
            return false;
        std::size_t low = 0;
        std::size_t high = m_threads.size();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            const int order = scan.compare(thread, m_threads[middle], m_type);
            if (order == 0)
                return true;
            if (order == 1) {
                high = middle;
            } else if (order == 2) {
                low = middle + 1;
            } else {
                if (order < 0)
                    comparing.failed(errno);
                return false;
            }
        }
        m_place = low;
        return false;
    }
    // thread, just asked about, was read and found holding nothing of the target.
    void read(pid_t thread) {
        if (m_place)
            m_threads.insert(m_threads.begin() + std::ptrdiff_t(*m_place), thread);
    }

  private:
    int m_type;
    std::vector<pid_t> m_threads;
    std::optional<std::size_t> m_place;
};

// What the threads of one process use: the working folder and the descriptors of each, read
// once for each working folder and descriptor table they share (a thread may have its own, as
// a thread pool's that moves each thread to a folder of its own), and the process's mappings,
// which all its threads share, read through the first live one.
class ThreadReader {
  public:
    // process: the process's /proc folder.
    ThreadReader(Reading& reading, int process)
        : m_reading(reading), m_process(process), m_comparing{reading.comparing} {}

    // Whether thread holds anything no thread read before held, to be read with read().
    bool unread(pid_t thread) {
        m_readFolder = !m_folders.shares(thread, m_reading.scan, m_comparing);
        m_readTable = !m_tables.shares(thread, m_reading.scan, m_comparing);
        return m_readFolder || m_readTable || !m_mapped;
    }

    // What the thread just asked about, whose /proc folder is `folder`, uses: ended when it
    // has ended (its working folder or descriptor table is gone).
    Use read(pid_t thread, int folder) {
        const Scan& scan = m_reading.scan;
        ProcessMounts mounts(scan, folder);
        if (m_readFolder) {
            if (const Use use = leadsInside(folder, "cwd", m_reading.target, mounts, scan);
                use.kind != Use::Kind::none)
                return use;
            m_folders.read(thread);
        }
        if (m_readTable) {
            if (const Use use = usesDescriptors(folder, m_reading.target, mounts, scan);
                use.kind != Use::Kind::none)
                return use;
            m_tables.read(thread);
        }
        if (!m_mapped) {
            if (const Use use = usesMappings(m_process, folder, mounts, m_reading);
                use.kind != Use::Kind::none)
                return use;
            m_mapped = true;
        }
        return Use::of(Use::Kind::none);
    }

  private:
    Reading& m_reading;
    int m_process;
    Comparing m_comparing;
    ReadThreads m_folders{KCMP_FS};
    ReadThreads m_tables{KCMP_FILES};
    bool m_readFolder = false;
    bool m_readTable = false;
    bool m_mapped = false;
};

// What a process uses, through each of its threads. A process whose first thread has ended
// while others run on shows nothing in its own folder: its live threads' folders do.
Use usesThreads(int process, pid_t first, Reading& reading) {
    const Scan& scan = reading.scan;
    ThreadReader reader(reading, process);
    // The process's own folder is its first thread's. A process of one thread, whose thread
    // folder links only itself, its parent and that thread, needs no listing.
    struct statx threadFolder{};
    if (scan.statx(process, "task", AT_STATX_DONT_SYNC, STATX_NLINK, &threadFolder) == 0 &&
        threadFolder.stx_nlink == 3) {
        reader.unread(first);
        return reader.read(first, process);
    }
    Listing threads(scan.open(process, "task", O_RDONLY | O_DIRECTORY | O_CLOEXEC), scan);
    if (!threads.valid())
        return afterFailure(errno);
    for (;;) {
        const char* name = threads.next();
        if (!name)
            return errno == 0 ? Use::of(Use::Kind::none) : afterFailure(errno);
        if (!numeric(name))
            continue;
        const pid_t thread = pid_t(std::strtol(name, nullptr, 10));
        if (!reader.unread(thread))
            continue;
        const Handle own(thread == first ? -1
                                         : scan.open(threads.fd(), name, O_PATH | O_DIRECTORY | O_CLOEXEC));
        const Use use = thread == first ? reader.read(thread, process)
                        : own.valid()   ? reader.read(thread, own.get())
                                        : afterFailure(errno);
        if (!use.holdsNothing() || use.kind == Use::Kind::hidden)
            return use;
    }
}

// Calls look(thread) with each thread's /proc folder until it gives something other than
// ended; ended when every thread did, or the process is gone.
template <typename Look> Use eachThread(int process, const Scan& scan, Look look) {
    Listing listing(scan.open(process, "task", O_RDONLY | O_DIRECTORY | O_CLOEXEC), scan);
    if (!listing.valid())
        return afterFailure(errno);
    for (;;) {
        const char* name = listing.next();
        if (!name)
            return errno == 0 ? Use::of(Use::Kind::ended) : afterFailure(errno);
        if (!numeric(name))
            continue;
        const Handle thread(scan.open(listing.fd(), name, O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (const Use use = thread.valid() ? look(thread.get()) : afterFailure(errno);
            use.kind != Use::Kind::ended)
            return use;
    }
}

// Whether the thread whose /proc folder is `folder` has ended or is ending (a zombie, or
// past the point of letting go of its files and namespaces).
Use threadState(int folder, const Scan& scan) {
    const Handle file(scan.open(folder, "stat", O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.valid())
        return afterFailure(errno);
    std::array<char, 1024> buffer;
    ssize_t n = 0;
    do {
        n = ::read(file.get(), buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return afterFailure(errno);
    // "pid (name) state ppid pgrp session tty tpgid flags ...": the name may hold anything.
    std::string_view text(buffer.data(), std::size_t(n));
    const std::size_t close = text.rfind(')');
    if (close == std::string_view::npos)
        return Use::unseenAs(Unseen::Kind::unreadable, EIO);
    text.remove_prefix(close + 1);
    std::array<std::string_view, 7> fields;
    for (std::string_view& field : fields) {
        while (text.starts_with(' '))
            text.remove_prefix(1);
        field = text.substr(0, text.find(' '));
        text.remove_prefix(field.size());
    }
    constexpr unsigned exiting = 0x4; // PF_EXITING
    unsigned flags = 0;
    if (fields[0].empty() ||
        std::from_chars(fields[6].data(), fields[6].data() + fields[6].size(), flags).ec != std::errc())
        return Use::unseenAs(Unseen::Kind::unreadable, EIO);
    const bool over = fields[0] == "Z" || fields[0] == "X" || (flags & exiting) != 0;
    return Use::of(over ? Use::Kind::ended : Use::Kind::none);
}

// Whether every thread of the process has ended or is ending, so it holds nothing any more.
bool processEnded(int process, const Scan& scan) {
    return eachThread(process, scan, [&](int thread) { return threadState(thread, scan); }).kind ==
           Use::Kind::ended;
}

// What a process uses. One that ended while it was read (its mounts are gone before it is a
// zombie) holds nothing: only a live one is left unseen.
Use usesProcess(int process, pid_t id, Reading& reading) {
    const Use use = usesThreads(process, id, reading);
    if (use.kind == Use::Kind::unknown && processEnded(process, reading.scan))
        return Use::of(Use::Kind::ended);
    return use;
}

// The system's words for an error number.
QString systemReason(int error) {
    return qt_error_string(error);
}

QString processListUnreadable(int error) {
    return QStringLiteral("Tallix couldn't read the list of running programs: %1.").arg(systemReason(error));
}

// The numeric entries of /proc in its order; nothing, with why set, when the listing breaks
// off or holds more than the bound: a process not looked at could be the one in the folder.
std::optional<std::vector<std::string>> processNames(int proc, const Scan& scan, QString& why) {
    Listing listing(scan.open(proc, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), scan);
    if (!listing.valid()) {
        why = processListUnreadable(errno);
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (;;) {
        const char* name = listing.next();
        if (!name && errno != 0)
            why = processListUnreadable(errno);
        if (!name)
            return why.isEmpty() ? std::optional(std::move(names)) : std::nullopt;
        if (!numeric(name))
            continue;
        if (names.size() == std::size_t(scan.maximumProcesses)) {
            why = QStringLiteral("Tallix looks at up to %1 running programs, and more are running.")
                      .arg(scan.maximumProcesses);
            return std::nullopt;
        }
        names.emplace_back(name);
    }
}

QString programName(int process, const Scan& scan) {
    std::array<char, 64> buffer;
    const Handle file(scan.open(process, "comm", O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.valid())
        return {};
    ssize_t n = 0;
    do {
        n = ::read(file.get(), buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return {};
    if (buffer[std::size_t(n - 1)] == '\n')
        --n;
    return QString::fromUtf8(buffer.data(), n);
}

// The folder's identity and where it lies in its filesystem, from this program's mounts;
// nothing, with why set, when it cannot be told.
std::optional<Target> targetOf(const QString& folder, const Scan& scan, QString& why) {
    const QString unreadable = QStringLiteral("Tallix couldn't read the folder: %1.");
    const QString unplaced = QStringLiteral("Tallix couldn't tell which mount the folder is on.");
    // The kernel names the folders processes use by their real path.
    char* resolved = ::realpath(QFile::encodeName(folder).constData(), nullptr);
    if (!resolved) {
        why = unreadable.arg(systemReason(errno));
        return std::nullopt;
    }
    Target target;
    target.path = resolved;
    std::free(resolved);
    const Handle opened(::open(target.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat info{};
    if (!opened.valid() || ::fstat(opened.get(), &info) != 0) {
        why = unreadable.arg(systemReason(errno));
        return std::nullopt;
    }
    target.device = info.st_dev;
    target.inode = info.st_ino;
    const QString mountsUnread = QStringLiteral("Tallix couldn't read its list of mounts: %1.");
    std::optional<MountTable> own = readMountTable(scan, AT_FDCWD, "/proc/self/mountinfo");
    if (!own) {
        why = mountsUnread.arg(systemReason(errno));
        return std::nullopt;
    }
    struct statx ownNamespace{};
    if (scan.statx(AT_FDCWD, "/proc/self/ns/mnt", 0, STATX_INO, &ownNamespace) != 0) {
        why = mountsUnread.arg(systemReason(errno));
        return std::nullopt;
    }
    target.ownNamespace = ownNamespace.stx_ino;
    const std::optional<quint64> mount = FolderRemoval::mountId(opened.get());
    const auto place = mount ? own->find(*mount) : own->end();
    std::optional<std::string> located =
        place != own->end() ? inFileSystem(target.path, place->second) : std::nullopt;
    if (!located) {
        why = unplaced;
        return std::nullopt;
    }
    target.inFileSystem = std::move(*located);
    target.mappedDevice = place->second.device;
    target.ownMounts = std::move(*own);
    return target;
}

// What stopped the look at the process `who` names, as a sentence.
QString sentence(const Unseen& unseen, const QString& who, const Scan& scan) {
    const QString path = QFile::decodeName(QByteArray::fromStdString(unseen.path));
    switch (unseen.kind) {
    case Unseen::Kind::unreadable:
        return path.isEmpty() ? QStringLiteral("Tallix couldn't read what %1 is using: %2.")
                                    .arg(who, systemReason(unseen.error))
                              : QStringLiteral("Tallix couldn't read %1, used by %2: %3.")
                                    .arg(path, who, systemReason(unseen.error));
    case Unseen::Kind::tooManyFiles:
        return QStringLiteral("Tallix looks at up to %1 open files of a program, and %2 has more.")
            .arg(QString::number(scan.maximumDescriptors), who);
    case Unseen::Kind::unplaced:
        return QStringLiteral("Tallix couldn't tell where %1, used by %2, really is.").arg(path, who);
    case Unseen::Kind::changing:
        return QStringLiteral("Tallix couldn't read %1, used by %2: it kept changing.").arg(path, who);
    case Unseen::Kind::mounts:
        return QStringLiteral("Tallix couldn't read where %1 has its mounts: %2.")
            .arg(who, systemReason(unseen.error));
    }
    return {};
}

} // namespace

Finding find(const QString& folder, const Scan& scan) {
    Finding finding;
    const std::optional<Target> target = targetOf(folder, scan, finding.uncheckedBecause);
    if (!target)
        return finding;
    const Handle proc(scan.open(AT_FDCWD, "/proc", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!proc.valid()) {
        finding.uncheckedBecause = processListUnreadable(errno);
        return finding;
    }
    const std::optional<std::vector<std::string>> names =
        processNames(proc.get(), scan, finding.uncheckedBecause);
    if (!names)
        return finding;
    const std::string own = std::to_string(::getpid());
    Reading reading{scan, *target};
    // kcmp names threads as this program's process ids do, which are the ids /proc lists only
    // when /proc is of this program's pid namespace.
    std::array<char, 32> self;
    const ssize_t selfSize = ::readlinkat(proc.get(), "self", self.data(), self.size());
    reading.comparing = selfSize > 0 && std::string_view(self.data(), std::size_t(selfSize)) == own;
    QList<User> users;
    for (const std::string& name : *names) {
        if (name == own)
            continue;
        const qint32 id = qint32(std::strtol(name.c_str(), nullptr, 10));
        // Every read goes through this one handle: should the process end and its id be
        // reused meanwhile, the reads fail rather than describe the newcomer.
        const Handle process(scan.open(proc.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const Use use = process.valid() ? usesProcess(process.get(), id, reading) : afterFailure(errno);
        if (use.kind == Use::Kind::unknown) {
            const QString program = process.valid() ? programName(process.get(), scan) : QString();
            // One call: a name may hold "%1".
            const QString who = program.isEmpty()
                                    ? QStringLiteral("process %1").arg(id)
                                    : QStringLiteral("%1 (process %2)").arg(program, QString::number(id));
            finding.uncheckedBecause = sentence(use.unseen, who, scan);
            return finding;
        }
        if (use.kind == Use::Kind::inside)
            users.append({id, programName(process.get(), scan)});
    }
    finding.users = std::move(users);
    return finding;
}

QString describe(const QList<User>& users) {
    QStringList names;
    for (const User& user : users) {
        const QString name = user.name.isEmpty() ? QStringLiteral("process %1").arg(user.id) : user.name;
        if (!names.contains(name))
            names.append(name);
    }
    if (names.size() <= 3)
        return names.join(QStringLiteral(", "));
    return names.first(3).join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(names.size() - 3);
}

} // namespace tallix::FolderUsers
