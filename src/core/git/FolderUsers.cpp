#include "core/git/FolderUsers.h"

#include "core/git/FolderRemoval.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

class Listing {
  public:
    // Takes over fd.
    explicit Listing(int fd) : m_dir(fd >= 0 ? ::fdopendir(fd) : nullptr) {
        if (fd >= 0 && !m_dir)
            ::close(fd);
    }
    ~Listing() {
        if (m_dir)
            ::closedir(m_dir);
    }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    DIR* get() const { return m_dir; }

  private:
    DIR* m_dir;
};

enum class Use { none, inside, unknown };

// What a failed read of a process says: it ended (ENOENT, ESRCH) or is another user's
// (EACCES, EPERM), and holds nothing of ours; anything else (EMFILE, ENOMEM in this
// program) leaves it unseen.
Use afterFailure(int error) {
    return error == ENOENT || error == ESRCH || error == EACCES || error == EPERM ? Use::none : Use::unknown;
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

// One line of a mountinfo table: which folder of its filesystem a mount shows, and where.
struct MountPlace {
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
        if (count < fields.size() ||
            std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), id).ec != std::errc())
            continue;
        table.insert_or_assign(id, MountPlace{unescaped(fields[3]), unescaped(fields[4])});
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
    std::string inFileSystem;
    MountTable ownMounts; // this program's mount namespace
};

// The mount of what the link `name` in `folder` leads to, when statx gave none (kernels
// before 5.8).
std::optional<quint64> mountBehind(int folder, const char* name) {
    const Handle opened(::openat(folder, name, O_PATH | O_CLOEXEC));
    if (!opened.valid())
        return std::nullopt;
    return FolderRemoval::mountId(opened.get());
}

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
        if (!m_read) {
            m_read = true;
            m_table = readMountTable(m_scan, m_process, "mountinfo");
            m_error = m_table ? 0 : errno;
        }
        error = m_error;
        if (!m_table)
            return nullptr;
        const auto place = m_table->find(id);
        return place == m_table->end() ? nullptr : &place->second;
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
Use leadsInside(int folder, const char* name, const Target& target, ProcessMounts& mounts) {
    LinkText link;
    readLink(folder, name, link);
    if (link.error != 0)
        return afterFailure(link.error);
    // Sockets, pipes and the like are no paths.
    if (link.text.empty() || link.text[0] != '/')
        return Use::none;
    const bool named = atOrUnder(link.text, target.path);
    // A file that is no path's any more, and a file of another filesystem that is not named
    // inside, hold nothing here.
    struct statx info{};
    if (::statx(folder, name, 0, STATX_NLINK | STATX_INO | STATX_MNT_ID, &info) != 0)
        return named ? Use::inside : afterFailure(errno);
    if (info.stx_nlink == 0)
        return Use::none;
    if (named)
        return Use::inside;
    if (makedev(info.stx_dev_major, info.stx_dev_minor) != target.device)
        return Use::none;
    if (info.stx_ino == target.inode)
        return Use::inside;
    // Named elsewhere on the same filesystem: a bind mount may show the target there. The
    // mount's root says which folder of the filesystem the name starts from.
    const std::optional<quint64> mount = (info.stx_mask & STATX_MNT_ID) != 0
                                             ? std::optional(quint64(info.stx_mnt_id))
                                             : mountBehind(folder, name);
    if (!mount)
        return Use::unknown;
    const MountPlace* place = nullptr;
    // A mount of this program's namespace: the kernel named the path from this program's root;
    // one of another namespace from that namespace's root, as the process's table does.
    if (const auto own = target.ownMounts.find(*mount); own != target.ownMounts.end()) {
        place = &own->second;
    } else {
        int error = 0;
        place = mounts.find(*mount, error);
        if (!place)
            return error != 0 ? afterFailure(error) : Use::unknown;
    }
    const std::optional<std::string> located = inFileSystem(link.text, *place);
    if (!located)
        return Use::unknown;
    return atOrUnder(*located, target.inFileSystem) ? Use::inside : Use::none;
}

Use usesFolder(int process, const Target& target, const Scan& scan) {
    ProcessMounts mounts(scan, process);
    const Use cwd = leadsInside(process, "cwd", target, mounts);
    if (cwd != Use::none)
        return cwd;
    const Listing descriptors(scan.open(process, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptors.get())
        return afterFailure(errno);
    const int folder = ::dirfd(descriptors.get());
    for (int examined = 0;;) {
        errno = 0;
        const dirent* entry = scan.next(descriptors.get());
        if (!entry)
            return errno == 0 ? Use::none : afterFailure(errno);
        if (entry->d_name[0] == '.')
            continue;
        if (examined == scan.maximumDescriptors)
            return Use::unknown;
        ++examined;
        if (const Use use = leadsInside(folder, entry->d_name, target, mounts); use != Use::none)
            return use;
    }
}

// The numeric entries of /proc in its order; nothing when the listing breaks off or holds
// more than the bound: a process not looked at could be the one in the folder.
std::optional<std::vector<std::string>> processNames(int proc, const Scan& scan) {
    const Listing listing(scan.open(proc, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.get())
        return std::nullopt;
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = scan.next(listing.get());
        if (!entry)
            return errno == 0 ? std::optional(std::move(names)) : std::nullopt;
        if (!numeric(entry->d_name))
            continue;
        if (names.size() == std::size_t(scan.maximumProcesses))
            return std::nullopt;
        names.emplace_back(entry->d_name);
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

// The folder's identity and where it lies in its filesystem, from this program's mounts.
std::optional<Target> targetOf(const QString& folder, const Scan& scan) {
    // The kernel names the folders processes use by their real path.
    char* resolved = ::realpath(QFile::encodeName(folder).constData(), nullptr);
    if (!resolved)
        return std::nullopt;
    Target target;
    target.path = resolved;
    std::free(resolved);
    const Handle opened(::open(target.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat info{};
    if (!opened.valid() || ::fstat(opened.get(), &info) != 0)
        return std::nullopt;
    target.device = info.st_dev;
    target.inode = info.st_ino;
    const std::optional<quint64> mount = FolderRemoval::mountId(opened.get());
    std::optional<MountTable> own = readMountTable(scan, AT_FDCWD, "/proc/self/mountinfo");
    if (!mount || !own)
        return std::nullopt;
    const auto place = own->find(*mount);
    if (place == own->end())
        return std::nullopt;
    std::optional<std::string> located = inFileSystem(target.path, place->second);
    if (!located)
        return std::nullopt;
    target.inFileSystem = std::move(*located);
    target.ownMounts = std::move(*own);
    return target;
}

} // namespace

std::optional<QList<User>> find(const QString& folder, const Scan& scan) {
    const std::optional<Target> target = targetOf(folder, scan);
    if (!target)
        return std::nullopt;
    const Handle proc(scan.open(AT_FDCWD, "/proc", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!proc.valid())
        return std::nullopt;
    const std::optional<std::vector<std::string>> names = processNames(proc.get(), scan);
    if (!names)
        return std::nullopt;
    const std::string own = std::to_string(::getpid());
    QList<User> users;
    for (const std::string& name : *names) {
        if (name == own)
            continue;
        // Every read goes through this one handle: should the process end and its id be
        // reused meanwhile, the reads fail rather than describe the newcomer.
        const Handle process(scan.open(proc.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const Use use = process.valid() ? usesFolder(process.get(), *target, scan) : afterFailure(errno);
        if (use == Use::unknown)
            return std::nullopt;
        if (use == Use::inside)
            users.append({qint32(std::strtol(name.c_str(), nullptr, 10)), programName(process.get(), scan)});
    }
    return users;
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
