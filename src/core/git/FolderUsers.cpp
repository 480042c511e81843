#include "core/git/FolderUsers.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

constexpr std::string_view deletedMark = " (deleted)";

bool numeric(const char* name) {
    if (*name == '\0')
        return false;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
    }
    return true;
}

// The numeric entries of /proc in its order; nothing when the listing breaks off or holds
// more than the bound: a process not looked at could be the one in the folder.
std::optional<std::vector<std::string>> processNames(int proc) {
    const Listing listing(::openat(proc, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.get())
        return std::nullopt;
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (!entry)
            return errno == 0 ? std::optional(std::move(names)) : std::nullopt;
        if (!numeric(entry->d_name))
            continue;
        if (names.size() == std::size_t(maximumProcesses))
            return std::nullopt;
        names.emplace_back(entry->d_name);
    }
}

// Whether the link `name` in `folder` (a working folder or a descriptor of a process) leads
// to root or inside it. A file deleted since it was opened holds nothing worth keeping.
bool leadsInside(int folder, const char* name, std::string_view root) {
    std::array<char, PATH_MAX + 1> buffer;
    const ssize_t n = ::readlinkat(folder, name, buffer.data(), buffer.size());
    if (n <= 0 || buffer[0] != '/')
        return false;
    // A longer target is cut at the buffer's end; its start still says where it lies.
    std::string_view target(buffer.data(), std::size_t(n));
    const bool inside = target == root || (target.size() > root.size() && target.starts_with(root) &&
                                           (root.back() == '/' || target[root.size()] == '/'));
    if (!inside || !target.ends_with(deletedMark))
        return inside;
    // The kernel marks a deleted file so, but a file may also be named that way.
    struct stat info{};
    return ::fstatat(folder, name, &info, 0) == 0 && info.st_nlink > 0;
}

bool usesFolder(int process, std::string_view root) {
    if (leadsInside(process, "cwd", root))
        return true;
    const Listing descriptors(::openat(process, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptors.get())
        return false;
    const int folder = ::dirfd(descriptors.get());
    for (int examined = 0; examined < maximumDescriptors;) {
        const dirent* entry = ::readdir(descriptors.get());
        if (!entry)
            return false;
        if (entry->d_name[0] == '.')
            continue;
        ++examined;
        if (leadsInside(folder, entry->d_name, root))
            return true;
    }
    return false;
}

QString programName(int process) {
    std::array<char, 64> buffer;
    const Handle file(::openat(process, "comm", O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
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

} // namespace

std::optional<QList<User>> find(const QString& folder) {
    // The kernel names the folders processes use by their real path.
    char* resolved = ::realpath(QFile::encodeName(folder).constData(), nullptr);
    if (!resolved)
        return std::nullopt;
    const std::string root(resolved);
    std::free(resolved);

    const Handle proc(::open("/proc", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!proc.valid())
        return std::nullopt;
    const std::optional<std::vector<std::string>> names = processNames(proc.get());
    if (!names)
        return std::nullopt;
    const std::string own = std::to_string(::getpid());
    QList<User> users;
    for (const std::string& name : *names) {
        if (name == own)
            continue;
        // Every read goes through this one handle: should the process end and its id be
        // reused meanwhile, the reads fail rather than describe the newcomer.
        const Handle process(::openat(proc.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (process.valid() && usesFolder(process.get(), root))
            users.append({qint32(std::strtol(name.c_str(), nullptr, 10)), programName(process.get())});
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
