#include "core/processes/ProcessScanner.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace tallix::ProcessScanner {

namespace {

using ProcParsing::ListeningSockets;

class Descriptor {
  public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

  private:
    int m_fd;
};

class Directory {
  public:
    // Takes over fd.
    explicit Directory(int fd) : m_dir(fd >= 0 ? ::fdopendir(fd) : nullptr) {
        if (fd >= 0 && !m_dir)
            ::close(fd);
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory() {
        if (m_dir)
            ::closedir(m_dir);
    }
    DIR* get() const { return m_dir; }

  private:
    DIR* m_dir;
};

constexpr QByteArrayView deletedMark = " (deleted)";

// A link's target into buffer; its length, or -1 when it cannot be read or does not fit.
template <std::size_t N> ssize_t readLink(int folder, const char* name, std::array<char, N>& buffer) {
    const ssize_t n = ::readlinkat(folder, name, buffer.data(), buffer.size());
    if (n <= 0 || std::size_t(n) >= buffer.size())
        return -1;
    return n;
}

// A whole small kernel file relative to folder; its length, or -1.
template <std::size_t N> ssize_t readFile(int folder, const char* name, std::array<char, N>& buffer) {
    const Descriptor fd(::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.isOpen())
        return -1;
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t n = ::read(fd.get(), buffer.data() + filled, buffer.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        filled += std::size_t(n);
    }
    return ssize_t(filled);
}

std::optional<qint32> processID(const char* name) {
    qint64 value = 0;
    if (*name == '\0')
        return std::nullopt;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9')
            return std::nullopt;
        value = value * 10 + (*c - '0');
        if (value > std::numeric_limits<qint32>::max())
            return std::nullopt;
    }
    if (value <= 0)
        return std::nullopt;
    return qint32(value);
}

// The first ids of the listing, in its order; nothing when it cannot be read through.
std::optional<std::vector<qint32>> processIDs(int root) {
    const Directory listing(::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.get())
        return std::nullopt;
    std::vector<qint32> ids;
    ids.reserve(1024);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (!entry) {
            // A listing broken off is a failure: a missing process could free its folder.
            if (errno != 0)
                return std::nullopt;
            break;
        }
        // Only ids count towards the cap, as the kernel lists nothing else by number.
        bool numeric = entry->d_name[0] != '\0';
        for (const char* c = entry->d_name; *c && numeric; ++c)
            numeric = *c >= '0' && *c <= '9';
        if (!numeric)
            continue;
        if (ids.size() == std::size_t(maximumProcesses))
            break;
        if (const std::optional<qint32> id = processID(entry->d_name))
            ids.push_back(*id);
    }
    return ids;
}

Descriptor openProcess(int root, qint32 id) {
    char name[16];
    std::snprintf(name, sizeof name, "%d", int(id));
    return Descriptor(::openat(root, name, O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The working folder: absolute, and not one that was removed while the process sat in it.
std::optional<QString> workingFolder(int process) {
    std::array<char, 4097> buffer;
    const ssize_t n = readLink(process, "cwd", buffer);
    if (n <= 0 || buffer[0] != '/')
        return std::nullopt;
    const QByteArrayView target(buffer.data(), n);
    if (target.endsWith(deletedMark)) {
        // The kernel marks a removed folder so, but a folder may also be named that way.
        struct stat info{};
        if (::fstatat(process, "cwd", &info, 0) != 0 || info.st_nlink == 0)
            return std::nullopt;
    }
    return QString::fromUtf8(target);
}

std::optional<QString> executable(int process) {
    std::array<char, 4097> buffer;
    const ssize_t n = readLink(process, "exe", buffer);
    if (n <= 0 || buffer[0] != '/')
        return std::nullopt;
    QByteArrayView target(buffer.data(), n);
    if (target.endsWith(deletedMark))
        target.chop(deletedMark.size());
    return QString::fromUtf8(target);
}

// The stat file `name` relative to folder: a process's folder, or the listing with "<id>/stat".
std::optional<ProcParsing::StatFields> statFields(int folder, const char* name = "stat") {
    std::array<char, 2048> buffer;
    const ssize_t n = readFile(folder, name, buffer);
    if (n <= 0)
        return std::nullopt;
    return ProcParsing::stat(QByteArrayView(buffer.data(), n));
}

QString name(int process) {
    std::array<char, 256> buffer;
    ssize_t n = readFile(process, "comm", buffer);
    if (n <= 0)
        return {};
    if (buffer[std::size_t(n - 1)] == '\n')
        --n;
    return QString::fromUtf8(buffer.data(), n);
}

// Calls visit with each line of a kernel file that is at most 256 bytes long, until visit
// returns false; longer lines are skipped unkept. False when the file cannot be read. A
// line that matters may follow tens of kilobytes: the processors and interrupt counts of
// stat, the groups of status.
template <class Visit> bool forEachShortLine(int folder, const char* name, Visit visit) {
    const Descriptor fd(::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.isOpen())
        return false;
    constexpr qsizetype longestKept = 256;
    QByteArray line;
    bool skipping = false;
    std::array<char, 16384> buffer;
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            if (!skipping && !line.isEmpty())
                visit(QByteArrayView(line));
            return true;
        }
        const QByteArrayView chunk(buffer.data(), n);
        for (qsizetype at = 0; at < chunk.size();) {
            qsizetype end = chunk.indexOf('\n', at);
            const bool complete = end >= 0;
            if (!complete)
                end = chunk.size();
            if (!skipping)
                line.append(chunk.sliced(at, end - at));
            if (complete) {
                if (!skipping && line.size() <= longestKept && !visit(QByteArrayView(line)))
                    return true;
                line.clear();
                skipping = false;
            } else if (line.size() > longestKept) {
                line.clear();
                skipping = true;
            }
            at = end + 1;
        }
    }
}

quint64 memory(int process, long pageSize) {
    QByteArray counted;
    const bool read = forEachShortLine(process, "status", [&](QByteArrayView line) {
        if (line.startsWith("RssAnon:") || line.startsWith("RssShmem:") || line.startsWith("VmSwap:"))
            counted.append(line).append('\n');
        return true;
    });
    if (read) {
        if (const std::optional<quint64> bytes = ProcParsing::statusMemory(counted))
            return *bytes;
    }
    std::array<char, 256> buffer;
    const ssize_t n = readFile(process, "statm", buffer);
    if (n <= 0)
        return 0;
    const std::optional<quint64> pages = ProcParsing::statmResidentPages(QByteArrayView(buffer.data(), n));
    if (!pages || pageSize <= 0 || *pages > std::numeric_limits<quint64>::max() / quint64(pageSize))
        return 0;
    return *pages * quint64(pageSize);
}

QList<int> listeningPorts(int process, const ListeningSockets& sockets) {
    if (sockets.isEmpty())
        return {};
    const Directory descriptors(::openat(process, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptors.get())
        return {};
    const int folder = ::dirfd(descriptors.get());
    QList<int> ports;
    int examined = 0;
    std::array<char, 64> buffer;
    while (examined < maximumDescriptors) {
        const dirent* entry = ::readdir(descriptors.get());
        if (!entry)
            break;
        if (entry->d_name[0] == '.')
            continue;
        ++examined;
        const ssize_t n = readLink(folder, entry->d_name, buffer);
        if (n <= 0)
            continue;
        const std::optional<quint64> inode = ProcParsing::socketInode(QByteArrayView(buffer.data(), n));
        if (!inode)
            continue;
        const auto found = sockets.constFind(*inode);
        if (found != sockets.constEnd() && !ports.contains(int(*found)))
            ports.append(int(*found));
    }
    std::sort(ports.begin(), ports.end());
    return ports;
}

// A /proc/net table read in pieces, so a busy server's table is never held whole.
void addNetTable(const QString& path, ListeningSockets& sockets) {
    const Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isOpen())
        return;
    QByteArray pending;
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer.data(), n);
        qsizetype start = 0;
        for (qsizetype newline = pending.indexOf('\n'); newline >= 0;
             newline = pending.indexOf('\n', start)) {
            ProcParsing::addNetTCPRow(QByteArrayView(pending).sliced(start, newline - start), sockets);
            start = newline + 1;
        }
        pending.remove(0, start);
        // No row is this long; dropping it keeps a malformed table from growing the buffer.
        if (pending.size() > 4096)
            pending.clear();
    }
    ProcParsing::addNetTCPRow(pending, sockets);
}

// What one scan reads at most once, and only when a wanted process needs it.
struct ScanState {
    const Source& source;
    int root;
    std::optional<std::optional<qint64>> bootTime;
    std::optional<ListeningSockets> sockets;

    std::optional<qint64> boot() {
        if (!bootTime) {
            std::optional<qint64> time;
            forEachShortLine(root, "stat", [&](QByteArrayView line) {
                time = ProcParsing::bootTime(line);
                return !time;
            });
            bootTime = time;
        }
        return *bootTime;
    }

    const ListeningSockets& listening() {
        if (!sockets) {
            std::optional<ListeningSockets> dumped;
            if (source.dumpListeningSockets)
                dumped = source.dumpListeningSockets();
            if (!dumped) {
                dumped.emplace();
                addNetTable(source.procRoot + QStringLiteral("/net/tcp"), *dumped);
                addNetTable(source.procRoot + QStringLiteral("/net/tcp6"), *dumped);
            }
            sockets = std::move(dumped);
        }
        return *sockets;
    }
};

bool dumpFamily(int socket, quint8 family, quint32 sequence, ListeningSockets& sockets) {
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = sequence;
    message.request.sdiag_family = family;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = 1u << TCP_LISTEN;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent = 0;
    do {
        sent = ::sendto(socket, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel),
                        sizeof kernel);
    } while (sent < 0 && errno == EINTR);
    if (sent != ssize_t(sizeof message))
        return false;

    alignas(nlmsghdr) std::array<char, 32768> buffer;
    for (;;) {
        const ssize_t received = ::recv(socket, buffer.data(), buffer.size(), 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            return false;
        std::size_t offset = 0;
        while (offset + sizeof(nlmsghdr) <= std::size_t(received)) {
            const auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data() + offset);
            if (header->nlmsg_len < sizeof(nlmsghdr) || offset + header->nlmsg_len > std::size_t(received))
                return false;
            offset += NLMSG_ALIGN(header->nlmsg_len);
            if (header->nlmsg_seq != sequence)
                continue;
            if (header->nlmsg_type == NLMSG_DONE)
                return true;
            if (header->nlmsg_type == NLMSG_ERROR || (header->nlmsg_flags & NLM_F_DUMP_INTR))
                return false;
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                continue;
            const auto* socketInfo = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            if (socketInfo->idiag_state == TCP_LISTEN && socketInfo->idiag_inode != 0)
                sockets.insert(socketInfo->idiag_inode, ntohs(socketInfo->id.idiag_sport));
        }
    }
}

} // namespace

Source Source::live() {
    Source source;
    source.procRoot = QStringLiteral("/proc");
    source.ownID = qint32(::getpid());
    source.clockTicks = ::sysconf(_SC_CLK_TCK);
    source.pageSize = ::sysconf(_SC_PAGESIZE);
    source.dumpListeningSockets = &ProcessScanner::dumpListeningSockets;
    return source;
}

bool defaultFilter(qint32, const QString& folder, const std::optional<QString>&) {
    return folder != u"/";
}

std::optional<QList<WorkProcess>> scan(bool includePorts, const Filter& wanted, const Source& source) {
    const Descriptor root(
        ::open(QFile::encodeName(source.procRoot).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root.isOpen())
        return std::nullopt;
    const std::optional<std::vector<qint32>> ids = processIDs(root.get());
    if (!ids)
        return std::nullopt;

    ScanState state{source, root.get(), std::nullopt, std::nullopt};
    // Only the chains of wanted processes are followed, each process's stat read once.
    OwnProcesses own(source.ownID, [&root](qint32 id) {
        char name[24];
        std::snprintf(name, sizeof name, "%d/stat", int(id));
        return statFields(root.get(), name);
    });
    QList<WorkProcess> processes;
    for (const qint32 id : *ids) {
        if (id == source.ownID)
            continue;
        // Every read below goes through this one open folder: should the process end and
        // its id be reused meanwhile, the reads fail rather than describe the newcomer.
        const Descriptor process = openProcess(root.get(), id);
        if (!process.isOpen())
            continue;
        std::optional<QString> folder = workingFolder(process.get());
        if (!folder)
            continue;
        std::optional<QString> executablePath = executable(process.get());
        if (!wanted || !wanted(id, *folder, executablePath))
            continue;

        const std::optional<ProcParsing::StatFields> stat = statFields(process.get());
        // The programs Tallix starts (git, du, ...) and what they start are its own business,
        // not the user's work.
        if (stat && own.contains(id, *stat))
            continue;

        WorkProcess work;
        work.id = id;
        work.name = name(process.get());
        work.folder = std::move(*folder);
        work.memoryBytes = memory(process.get(), source.pageSize);
        if (stat && source.clockTicks > 0) {
            // The kernel's boot time is fixed, so an unchanged process reads the same start
            // in every scan (unlike now minus uptime).
            if (const std::optional<qint64> boot = state.boot())
                work.startedAt = QDateTime::fromSecsSinceEpoch(
                    *boot + qint64(stat->startTicks / quint64(source.clockTicks)), Qt::UTC);
        }
        if (includePorts)
            work.ports = listeningPorts(process.get(), state.listening());
        work.executablePath = std::move(executablePath);
        processes.append(std::move(work));
    }
    return processes;
}

std::optional<QList<std::pair<qint32, QString>>> executables(const Source& source,
                                                             const NameFilter& wantedName) {
    const Descriptor root(
        ::open(QFile::encodeName(source.procRoot).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root.isOpen())
        return std::nullopt;
    const std::optional<std::vector<qint32>> ids = processIDs(root.get());
    if (!ids)
        return std::nullopt;
    QList<std::pair<qint32, QString>> result;
    std::array<char, 4097> buffer;
    for (const qint32 id : *ids) {
        // A single read, so no folder needs holding against the id's reuse: the link is
        // read relative to the listing itself, and only names that pass become text.
        char name[24];
        std::snprintf(name, sizeof name, "%d/exe", int(id));
        const ssize_t n = readLink(root.get(), name, buffer);
        if (n <= 0 || buffer[0] != '/')
            continue;
        QByteArrayView target(buffer.data(), n);
        if (target.endsWith(deletedMark))
            target.chop(deletedMark.size());
        if (wantedName && !wantedName(target.sliced(target.lastIndexOf('/') + 1)))
            continue;
        result.append({id, QString::fromUtf8(target)});
    }
    return result;
}

std::optional<ListeningSockets> dumpListeningSockets() {
    const Descriptor socket(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!socket.isOpen())
        return std::nullopt;
    // The kernel answers at once; the bound only keeps a broken answer from holding a scan.
    const timeval timeout{1, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ListeningSockets sockets;
    if (!dumpFamily(socket.get(), AF_INET, 1, sockets) || !dumpFamily(socket.get(), AF_INET6, 2, sockets))
        return std::nullopt;
    return sockets;
}

} // namespace tallix::ProcessScanner
