#include "core/git/folderusers/FolderUsers.h"

#include "core/files/MountId.h"
#include "core/git/folderusers/FolderUsersInternal.h"
#include "core/procfs/OwnProcesses.h"
#include "core/procfs/ProcParsing.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <linux/kcmp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tallix::FolderUsers::detail {

Use afterFailure(int error, std::string_view path) {
    if (error == ENOENT || error == ESRCH)
        return Use::of(Use::Kind::ended);
    if (error == EACCES || error == EPERM)
        return Use::of(Use::Kind::hidden);
    return Use::unseenAs(Unseen::Kind::unreadable, error, path);
}

Use mountsUnreadable(int error) {
    Use use = afterFailure(error);
    if (use.kind == Use::Kind::unknown)
        use.unseen.kind = Unseen::Kind::mounts;
    return use;
}

std::optional<std::string> inFileSystem(std::string_view path, const MountPlace& place) {
    if (!atOrUnder(path, place.mountPoint))
        return std::nullopt;
    const std::string_view rest = place.mountPoint == "/" ? path : path.substr(place.mountPoint.size());
    std::string located = place.root == "/" ? std::string() : place.root;
    located += rest;
    return located.empty() ? std::string("/") : located;
}

namespace {

// A folder's entries, read straight with getdents64: fdopendir would ask the system three
// more times for each listing, and a scan lists a folder or two of every process.
class Listing {
  public:
    // Takes over fd.
    Listing(int fd, const Scan& scan) : m_fd(fd), m_scan(scan) {}
    int fd() const { return m_fd.get(); }
    bool valid() const { return m_fd.valid(); }

    // The next entry's name; null with errno 0 at the listing's end, null with errno set when
    // it failed.
    const char* next() {
        while (m_at == m_size) {
            const ssize_t n = m_scan.list(m_fd.get(), m_buffer.data(), m_buffer.size());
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
    OwnedFd m_fd;
    const Scan& m_scan;
    alignas(dirent64) std::array<char, 16384> m_buffer;
    std::size_t m_size = 0;
    std::size_t m_at = 0;
};

bool numeric(const char* name) {
    if (*name == '\0')
        return false;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
    }
    return true;
}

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
    std::vector<std::pair<quint64, quint64>> overlays; // with the mount each is mounted on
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
        quint64 parent = 0;
        unsigned major = 0;
        unsigned minor = 0;
        const std::size_t colon = fields[2].find(':');
        if (count < fields.size() ||
            std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), id).ec != std::errc() ||
            std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), parent).ec !=
                std::errc() ||
            colon == std::string_view::npos ||
            std::from_chars(fields[2].data(), fields[2].data() + colon, major).ec != std::errc() ||
            std::from_chars(fields[2].data() + colon + 1, fields[2].data() + fields[2].size(), minor).ec !=
                std::errc())
            continue;
        MountPlace& place = table
                                .insert_or_assign(id, MountPlace{makedev(major, minor), unescaped(fields[3]),
                                                                 unescaped(fields[4])})
                                .first->second;
        // "... - overlay overlay rw,lowerdir=/l,upperdir=/u,workdir=/w": where an overlay writes.
        const std::size_t separator = line.find(" - overlay ");
        if (separator == std::string_view::npos)
            continue;
        std::string_view rest = line.substr(separator + 11);
        rest = rest.substr(std::min(rest.find(' '), rest.size()));
        for (std::string_view options = rest.empty() ? rest : rest.substr(1); !options.empty();) {
            // A comma inside a name is written \054.
            const std::size_t comma = std::min(options.find(','), options.size());
            const std::string_view option = options.substr(0, comma);
            options.remove_prefix(std::min(comma + 1, options.size()));
            if (option.starts_with("upperdir="))
                place.upper = unescaped(option.substr(9));
            else if (option.starts_with("workdir="))
                place.work = unescaped(option.substr(8));
        }
        overlays.emplace_back(id, parent);
    }
    // Layers named relatively lie where mount(8) ran, most likely beside the overlay: taken to be
    // on the disk it is mounted on.
    for (const auto& [id, parent] : overlays) {
        if (const auto under = table.find(parent); under != table.end())
            table[id].under = under->second.device;
    }
    return table;
}

// The mount table `name` in `folder` (/proc/self or a process's folder); nothing with errno set
// when it cannot be read.
std::optional<MountTable> readMountTable(const Scan& scan, int folder, const char* name) {
    const OwnedFd file(scan.open(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.valid())
        return std::nullopt;
    const std::optional<std::string> text = file.readAll();
    if (!text)
        return std::nullopt;
    return parseMountTable(*text);
}

} // namespace

namespace {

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

} // namespace

const std::string* ProcessMounts::rootName(int& error) {
    if (!m_rootName && m_rootError == 0) {
        LinkText link;
        readLink(m_folder, "root", link);
        if (link.error != 0)
            m_rootError = link.error;
        else if (link.text.empty() || link.text[0] != '/')
            m_rootError = EIO;
        else
            m_rootName = std::string(link.text);
    }
    error = m_rootError;
    return m_rootName ? &*m_rootName : nullptr;
}

const MountTable* ProcessMounts::table(int& error) {
    if (!m_read) {
        m_read = true;
        // The table names each mount point from the thread's root (a chroot's), where the kernel
        // names what the thread holds from the top of its mount namespace.
        const std::string* root = rootName(m_error);
        if (root) {
            m_table = readMountTable(m_reading.scan, m_folder, "mountinfo");
            m_error = m_table ? 0 : errno;
        }
        if (m_table) {
            for (auto& [id, place] : *m_table) {
                if (*root != "/")
                    place.mountPoint = place.mountPoint == "/" ? *root : *root + place.mountPoint;
                m_reading.meet(id, place);
            }
        }
    }
    error = m_error;
    return m_table ? &*m_table : nullptr;
}

const MountPlace* ProcessMounts::find(quint64 id, int& error) {
    error = 0;
    if (const MountPlace* known = m_reading.place(id))
        return known;
    if (!table(error))
        return nullptr;
    return m_reading.place(id);
}

const ThreadRoot* ProcessMounts::root() {
    if (m_rootLooked)
        return m_root ? &*m_root : nullptr;
    m_rootLooked = true;
    int error = 0;
    const std::string* name = rootName(error);
    if (!name)
        return nullptr;
    ThreadRoot& root = m_root.emplace();
    root.folder.reset(m_reading.scan.open(m_folder, "root", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct statx info{};
    if (!root.folder.valid() ||
        m_reading.scan.statx(root.folder.get(), "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC,
                             STATX_INO | STATX_MNT_ID, &info) != 0 ||
        (info.stx_mask & STATX_MNT_ID) == 0) {
        m_root.reset();
        return nullptr;
    }
    root.name = *name;
    root.mount = info.stx_mnt_id;
    root.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    root.inode = info.stx_ino;
    if (root.device == m_reading.target.device) {
        root.place = find(root.mount, error);
        bool inside = false;
        if (!root.place)
            root.place = placeByIdentity(root.folder.get(), root.mount, m_reading, inside);
    }
    return &root;
}

std::optional<bool> ProcessMounts::inOwnNamespace(int& error) {
    if (!m_ownNamespace) {
        struct statx info{};
        if (m_reading.scan.statx(m_folder, "ns/mnt", 0, STATX_INO, &info) != 0) {
            error = errno;
            return std::nullopt;
        }
        m_ownNamespace = info.stx_ino == m_reading.target.ownNamespace;
    }
    return m_ownNamespace;
}

namespace {

// Whether the link `name` in `folder` leads to the target or inside it, through whatever
// path. A file deleted since it was opened holds nothing worth keeping.
Use leadsInside(int folder, const char* name, ProcessMounts& mounts, Reading& reading) {
    const Target& target = reading.target;
    const Scan& scan = reading.scan;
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
        if (scan.statx(folder, name, AT_STATX_DONT_SYNC, STATX_TYPE | STATX_NLINK | STATX_INO | STATX_MNT_ID,
                       &info) != 0)
            return named ? Use::of(Use::Kind::inside) : afterFailure(errno, link.text);
        if (info.stx_nlink == 0)
            return Use::of(Use::Kind::none);
        if (named)
            return Use::of(Use::Kind::inside);
        const Unseen::Held held = std::string_view(name) == "cwd" ? Unseen::Held::workingFolder
                                  : S_ISDIR(info.stx_mode)        ? Unseen::Held::folder
                                                                  : Unseen::Held::file;
        const dev_t device = makedev(info.stx_dev_major, info.stx_dev_minor);
        if (device != target.device) {
            // Only an overlay writes elsewhere than on its own filesystem: into its writable layer.
            if ((info.stx_mask & STATX_MNT_ID) == 0)
                return Use::of(Use::Kind::none);
            int error = 0;
            const MountPlace* place = reading.place(info.stx_mnt_id);
            if (!place && mounts.inOwnNamespace(error) == false)
                place = mounts.find(info.stx_mnt_id, error);
            if (!place)
                return error != 0 ? mountsUnreadable(error) : Use::of(Use::Kind::none);
            return placedOnOverlay(link.text, *place, target, held);
        }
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
            const OwnedFd opened(scan.open(folder, name, O_PATH | O_CLOEXEC));
            if (!opened.valid())
                return afterFailure(errno, link.text);
            struct stat again{};
            if (::fstat(opened.get(), &again) != 0)
                return Use::unseenAs(Unseen::Kind::unreadable, errno, link.text);
            if (again.st_dev != device || again.st_ino != info.stx_ino) {
                changed = std::string(link.text);
                continue;
            }
            mount = MountId::of(opened.get());
        }
        if (!mount)
            return unplacedAt(link.text, held);
        // The kernel names what the process holds from the top of the mount's namespace, as
        // every table read is named; any table that lists the mount places it.
        int error = 0;
        const MountPlace* place = mounts.find(*mount, error);
        if (!place) {
            // No table lists it: placed by identity, from the folder itself, or for a file from
            // the process's root when that is on the same mount (a chroot's).
            bool inside = false;
            if (S_ISDIR(info.stx_mode)) {
                const OwnedFd opened(scan.open(folder, name, O_PATH | O_DIRECTORY | O_CLOEXEC));
                // Its number given to a file meanwhile.
                if (!opened.valid() && errno == ENOTDIR) {
                    changed = std::string(link.text);
                    continue;
                }
                struct statx again{};
                if (!opened.valid() ||
                    scan.statx(opened.get(), "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO, &again) != 0)
                    return afterFailure(errno, link.text);
                if (again.stx_ino != info.stx_ino) {
                    changed = std::string(link.text);
                    continue;
                }
                place = placeByIdentity(opened.get(), *mount, reading, inside);
            } else if (const ThreadRoot* root = mounts.root(); root && root->mount == *mount) {
                place = root->place;
            }
            if (inside)
                return Use::of(Use::Kind::inside);
            if (!place)
                return error != 0 ? mountsUnreadable(error) : unplacedAt(link.text, held);
        }
        return placedAs(link.text, *place, target, held);
    }
    return Use::unseenAs(Unseen::Kind::changing, 0, changed);
}

// The first thing a look at a process could not place, kept while the look goes on.
struct FirstUnplaced {
    std::optional<Use> use;

    // Whether use is such a thing, then kept unless one was before.
    bool keeps(const Use& found) {
        if (!isUnplaced(found))
            return false;
        if (!use)
            use = found;
        return true;
    }
    // What the look found, when it found nothing else.
    Use after(const Use& found) const { return found.kind == Use::Kind::none && use ? *use : found; }
};

// What the descriptors of the thread whose /proc folder is `folder` hold.
Use usesDescriptors(int folder, ProcessMounts& mounts, Reading& reading, FirstUnplaced& unplaced) {
    const Scan& scan = reading.scan;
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
        if (const Use use = leadsInside(descriptors.fd(), name, mounts, reading);
            !use.holdsNothing() && !unplaced.keeps(use))
            return use;
    }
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
    // has ended (its working folder or descriptor table is gone). What could not be placed is
    // kept for unplaced().
    Use read(pid_t thread, int folder) {
        ProcessMounts mounts(m_reading, folder);
        if (m_readFolder) {
            if (const Use use = leadsInside(folder, "cwd", mounts, m_reading);
                use.kind != Use::Kind::none && !m_unplaced.keeps(use))
                return use;
            m_folders.read(thread);
        }
        if (m_readTable) {
            if (const Use use = usesDescriptors(folder, mounts, m_reading, m_unplaced);
                use.kind != Use::Kind::none && !m_unplaced.keeps(use))
                return use;
            m_tables.read(thread);
        }
        if (!m_mapped) {
            if (const Use use = usesMappings(m_process, folder, mounts, m_reading);
                use.kind != Use::Kind::none && !m_unplaced.keeps(use))
                return use;
            m_mapped = true;
        }
        return Use::of(Use::Kind::none);
    }

    // What the process uses, once every thread read found nothing else.
    Use after(const Use& found) const { return m_unplaced.after(found); }

  private:
    Reading& m_reading;
    int m_process;
    Comparing m_comparing;
    ReadThreads m_folders{KCMP_FS};
    ReadThreads m_tables{KCMP_FILES};
    bool m_readFolder = false;
    bool m_readTable = false;
    bool m_mapped = false;
    FirstUnplaced m_unplaced;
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
        return reader.after(reader.read(first, process));
    }
    Listing threads(scan.open(process, "task", O_RDONLY | O_DIRECTORY | O_CLOEXEC), scan);
    if (!threads.valid())
        return afterFailure(errno);
    for (;;) {
        const char* name = threads.next();
        if (!name)
            return errno == 0 ? reader.after(Use::of(Use::Kind::none)) : afterFailure(errno);
        if (!numeric(name))
            continue;
        const pid_t thread = pid_t(std::strtol(name, nullptr, 10));
        if (!reader.unread(thread))
            continue;
        const OwnedFd own(thread == first ? -1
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
        const OwnedFd thread(scan.open(listing.fd(), name, O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (const Use use = thread.valid() ? look(thread.get()) : afterFailure(errno);
            use.kind != Use::Kind::ended)
            return use;
    }
}

// A stat file's text, the start of it that fits buffer (the fields read here come early);
// nothing with errno set when it cannot be read.
std::optional<std::string_view> readStat(int folder, const char* name, const Scan& scan,
                                         std::array<char, 1024>& buffer) {
    const OwnedFd file(scan.open(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.valid())
        return std::nullopt;
    ssize_t n = 0;
    do {
        n = ::read(file.get(), buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return std::nullopt;
    return std::string_view(buffer.data(), std::size_t(n));
}

// Where the process whose stat file is `name` in folder stands; nothing when it cannot be read.
std::optional<OwnProcesses::Place> placeIn(int folder, const char* name, const Scan& scan) {
    std::array<char, 1024> buffer;
    const std::optional<std::string_view> text = readStat(folder, name, scan, buffer);
    if (!text)
        return std::nullopt;
    return ProcParsing::stat(QByteArrayView(text->data(), qsizetype(text->size())));
}

// Whether the thread whose /proc folder is `folder` has ended or is ending (a zombie, or
// past the point of letting go of its files and namespaces).
Use threadState(int folder, const Scan& scan) {
    std::array<char, 1024> buffer;
    const std::optional<std::string_view> text = readStat(folder, "stat", scan, buffer);
    if (!text)
        return afterFailure(errno);
    const std::optional<bool> over =
        ProcParsing::threadOver(QByteArrayView(text->data(), qsizetype(text->size())));
    if (!over)
        return Use::unseenAs(Unseen::Kind::unreadable, EIO);
    return Use::of(*over ? Use::Kind::ended : Use::Kind::none);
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
            why = QStringLiteral("Tallix looks at up to %1, and more are running.")
                      .arg(scan.maximumProcesses == 1 ? QStringLiteral("1 running program")
                                                      : QString::number(scan.maximumProcesses) +
                                                            QStringLiteral(" running programs"));
            return std::nullopt;
        }
        names.emplace_back(name);
    }
}

QString programName(int process, const Scan& scan) {
    std::array<char, 64> buffer;
    const OwnedFd file(scan.open(process, "comm", O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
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
    const OwnedFd opened(::open(target.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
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
    const std::optional<quint64> mount = MountId::of(opened.get());
    const auto place = mount ? own->find(*mount) : own->end();
    std::optional<std::string> located =
        place != own->end() ? inFileSystem(target.path, place->second) : std::nullopt;
    if (!located) {
        why = unplaced;
        return std::nullopt;
    }
    target.inFileSystem = std::move(*located);
    target.mount = *mount;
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
        return QStringLiteral("Tallix looks at up to %1 of a program, and %2 has more.")
            .arg(scan.maximumDescriptors == 1
                     ? QStringLiteral("1 open file")
                     : QString::number(scan.maximumDescriptors) + QStringLiteral(" open files"),
                 who);
    case Unseen::Kind::unplaced: {
        // Only what lies on the folder's own filesystem is left unplaced: quitting the program
        // is what lets the folder go. Its path is named from a mount the user can't see either
        // ("/log" of a sandbox that has ended): only its name says something.
        const QString name = path.section(u'/', -1);
        QString held;
        switch (unseen.held) {
        case Unseen::Held::file:
            held = name.isEmpty() ? QStringLiteral("it has a file open")
                                  : QStringLiteral("it has a file named %1 open").arg(name);
            break;
        case Unseen::Held::folder:
            held = name.isEmpty() ? QStringLiteral("it has a folder open")
                                  : QStringLiteral("it has a folder named %1 open").arg(name);
            break;
        case Unseen::Held::workingFolder:
            held = name.isEmpty() ? QStringLiteral("it works in a folder")
                                  : QStringLiteral("it works in a folder named %1").arg(name);
            break;
        case Unseen::Held::mappedFile:
            held = name.isEmpty() ? QStringLiteral("it has a file mapped for writing")
                                  : QStringLiteral("it has a file named %1 mapped for writing").arg(name);
            break;
        }
        return QStringLiteral("Tallix couldn't tell whether %1 is using this folder: %2 on the same disk, "
                              "through a mount Tallix can't see. Quit it, then try again.")
            .arg(who, held);
    }
    case Unseen::Kind::overlay:
        return QStringLiteral("Tallix couldn't tell whether %1 is using this folder: it works on an overlay "
                              "whose writable layer Tallix can't place. Quit it, then try again.")
            .arg(who);
    case Unseen::Kind::changing:
        return QStringLiteral("Tallix couldn't read %1, used by %2: it kept changing.").arg(path, who);
    case Unseen::Kind::mounts:
        return QStringLiteral("Tallix couldn't read where %1 has its mounts: %2.")
            .arg(who, systemReason(unseen.error));
    }
    return {};
}

} // namespace

} // namespace tallix::FolderUsers::detail

namespace tallix::FolderUsers {

Finding find(const QString& folder, const Scan& scan) {
    using namespace detail;
    Finding finding;
    const std::optional<Target> target = targetOf(folder, scan, finding.uncheckedBecause);
    if (!target)
        return finding;
    const OwnedFd proc(scan.open(AT_FDCWD, "/proc", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!proc.valid()) {
        finding.uncheckedBecause = processListUnreadable(errno);
        return finding;
    }
    if (const auto watch = walkWatch.load(std::memory_order_relaxed))
        watch();
    const std::optional<std::vector<std::string>> names =
        processNames(proc.get(), scan, finding.uncheckedBecause);
    if (!names)
        return finding;
    const std::string own = std::to_string(::getpid());
    OwnProcesses ownProcesses(qint32(::getpid()), [&](qint32 id) {
        const std::string stat = std::to_string(id) + "/stat";
        return placeIn(proc.get(), stat.c_str(), scan);
    });
    Reading reading{scan, *target};
    // kcmp names threads as this program's process ids do, which are the ids /proc lists only
    // when /proc is of this program's pid namespace.
    std::array<char, 32> self;
    const ssize_t selfSize = ::readlinkat(proc.get(), "self", self.data(), self.size());
    reading.comparing = selfSize > 0 && std::string_view(self.data(), std::size_t(selfSize)) == own;
    // Who process (a handle, or -1) and id name, for a sentence.
    const auto who = [&](int process, qint32 id) {
        const QString program = process >= 0 ? programName(process, scan) : QString();
        // One call: a name may hold "%1".
        return program.isEmpty() ? QStringLiteral("process %1").arg(id)
                                 : QStringLiteral("%1 (process %2)").arg(program, QString::number(id));
    };
    // A process holding something no table read so far places is looked at again once the
    // others were: a table read later (a sandbox's that handed it a file) may place it.
    struct Unplaced {
        OwnedFd process;
        qint32 id = 0;
        std::size_t at = 0;          // in the listing
        std::size_t placesKnown = 0; // when it was looked at
        Use use;
    };
    constexpr std::size_t maximumUnplaced = 64;
    std::vector<Unplaced> unplaced;
    std::vector<std::pair<std::size_t, User>> found;
    for (std::size_t at = 0; at < names->size(); ++at) {
        const std::string& name = (*names)[at];
        if (name == own)
            continue;
        const qint32 id = qint32(std::strtol(name.c_str(), nullptr, 10));
        // Every read goes through this one handle: should the process end and its id be
        // reused meanwhile, the reads fail rather than describe the newcomer.
        OwnedFd process(scan.open(proc.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const Use use = process.valid() ? usesProcess(process.get(), id, reading) : afterFailure(errno);
        // Tallix's own (git, what git starts) are never a user's work; only those that hold
        // something, or could, are followed up their chain.
        if (!use.holdsNothing() && process.valid()) {
            const std::optional<OwnProcesses::Place> place = placeIn(process.get(), "stat", scan);
            if (place && ownProcesses.contains(id, *place))
                continue;
        }
        if (isUnplaced(use) && unplaced.size() < maximumUnplaced) {
            unplaced.push_back({std::move(process), id, at, reading.places.size(), use});
            continue;
        }
        if (use.kind == Use::Kind::unknown) {
            finding.uncheckedBecause = sentence(use.unseen, who(process.get(), id), scan);
            return finding;
        }
        if (use.kind == Use::Kind::inside)
            found.emplace_back(at, User{id, programName(process.get(), scan)});
    }
    for (const Unplaced& left : unplaced) {
        const Use use = reading.places.size() == left.placesKnown
                            ? left.use
                            : usesProcess(left.process.get(), left.id, reading);
        if (use.kind == Use::Kind::unknown) {
            finding.uncheckedBecause = sentence(use.unseen, who(left.process.get(), left.id), scan);
            return finding;
        }
        if (use.kind == Use::Kind::inside)
            found.emplace_back(left.at, User{left.id, programName(left.process.get(), scan)});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<User> users;
    for (auto& [at, user] : found)
        users.append(std::move(user));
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
