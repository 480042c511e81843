#include "core/git/clearing/RunningGits.h"

#include "core/files/OutsideFile.h"
#include "core/files/OwnedFd.h"
#include "core/git/reading/WorktreeRecords.h"
#include "core/procfs/OwnProcesses.h"
#include "core/procfs/ProcParsing.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tallix::RunningGits {

namespace {

// What one of git's environment variables may point git at.
constexpr std::array<std::string_view, 5> gitFolderVariables = {
    "GIT_DIR=", "GIT_COMMON_DIR=", "GIT_WORK_TREE=", "GIT_INDEX_FILE=", "GIT_OBJECT_DIRECTORY="};
// More of a process's environment than git's variables ever take is not read.
constexpr std::size_t maximumEnvironmentBytes = 1024 * 1024;
// Nor more of its command line than git's options before its command take.
constexpr std::size_t maximumCommandLineBytes = 256 * 1024;

std::optional<std::string> realPath(const QString& path) {
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string real = resolved;
    std::free(resolved);
    return real;
}

bool insideAny(std::string_view path, const std::vector<std::string>& folders) {
    for (const std::string& folder : folders)
        if (path == folder ||
            (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/'))
            return true;
    return false;
}

// The text of a link in folder; empty when it can't be read.
std::string linkText(int folder, const char* name) {
    std::array<char, PATH_MAX + 1> buffer;
    const ssize_t n = ::readlinkat(folder, name, buffer.data(), buffer.size());
    return n > 0 ? std::string(buffer.data(), std::size_t(n)) : std::string();
}

// A small file of a process's (comm, stat, environ), up to bound bytes; nothing with errno set.
std::optional<std::string> readSmall(int folder, const char* name, std::size_t bound) {
    const OwnedFd file(::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.valid())
        return std::nullopt;
    return file.readAll(bound);
}

bool gone(int error) {
    return error == ENOENT || error == ESRCH;
}
// Another user's process, or one that forbids being looked into: nothing this program may read
// says what it holds, and nothing it holds is this user's to lose.
bool hidden(int error) {
    return error == EACCES || error == EPERM;
}

std::optional<quint64> identityOf(int folder, const char* name, unsigned mask, struct statx& info) {
    if (::statx(folder, name, AT_STATX_DONT_SYNC, mask, &info) != 0)
        return std::nullopt;
    return quint64(makedev(info.stx_dev_major, info.stx_dev_minor));
}

// Whether the folder open as at lies at or under one of the folders, told by identity up its
// parents (a process in another root or mount namespace names its folders from there, but a bind
// mount keeps each folder's identity).
bool folderUnder(OwnedFd at, const std::set<std::pair<quint64, quint64>>& folders) {
    std::pair<quint64, quint64> previous{0, 0};
    for (int depth = 0; at.valid() && depth < 4096; ++depth) {
        struct statx info{};
        if (::statx(at.get(), "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO, &info) != 0)
            return false;
        const std::pair<quint64, quint64> id{quint64(makedev(info.stx_dev_major, info.stx_dev_minor)),
                                             quint64(info.stx_ino)};
        // The top: its parent is itself.
        if (id == previous)
            return false;
        if (folders.count(id))
            return true;
        previous = id;
        at.reset(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    return false;
}

// What git's options before its command name (`-C`, `--git-dir`, `--work-tree`): the folder it
// went to, and the folders it works in, as the process names them.
struct Named {
    // Where its -C options took it, when one of them was absolute: the folder a relative name
    // is taken from (git may have gone on into its work tree since). Else its working folder.
    std::optional<std::string> changedTo;
    std::vector<std::string> folders;
};

// git [-C <folder>]... [--git-dir[=]<folder>] [--work-tree[=]<folder>] ... <command>: each -C
// relative to the one before, and every relative name to where they led (git reads its folder
// options once it has gone there).
Named namedInCommandLine(const std::string& commandLine) {
    std::vector<std::string_view> arguments;
    for (std::size_t at = 0; at < commandLine.size();) {
        std::size_t next = commandLine.find('\0', at);
        if (next == std::string::npos)
            next = commandLine.size();
        arguments.emplace_back(commandLine.data() + at, next - at);
        at = next + 1;
    }
    Named named;
    bool relativeOnly = true; // no absolute -C yet: the working folder is where they led
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (!argument.starts_with('-'))
            break;
        const auto value = [&](std::string_view option) -> std::optional<std::string_view> {
            if (argument == option)
                return i + 1 < arguments.size() ? std::optional(arguments[++i]) : std::nullopt;
            if (option.starts_with("--") && argument.size() > option.size() && argument.starts_with(option) &&
                argument[option.size()] == '=')
                return argument.substr(option.size() + 1);
            return std::nullopt;
        };
        if (argument == "-C") {
            const std::optional<std::string_view> folder = value("-C");
            // git takes an empty -C for none.
            if (!folder || folder->empty())
                continue;
            if (folder->starts_with('/')) {
                named.changedTo = std::string(*folder);
                relativeOnly = false;
            } else if (!relativeOnly) {
                *named.changedTo += '/';
                *named.changedTo += *folder;
            }
        } else if (const std::optional<std::string_view> folder =
                       argument.starts_with("--git-dir") ? value("--git-dir") : value("--work-tree")) {
            if (!folder->empty())
                named.folders.emplace_back(*folder);
        } else {
            // Options whose value is the next argument, which is no command.
            for (const std::string_view option : {"-c", "--namespace", "--config-env", "--super-prefix"})
                if (argument == option)
                    ++i;
        }
    }
    return named;
}

struct Self {
    quint64 rootDevice = 0;
    quint64 rootInode = 0;
    quint64 mountNamespace = 0;
};

} // namespace

std::optional<QStringList> folders(const QString& repository) {
    const std::optional<QStringList> records = WorktreeRecords::names(repository);
    if (!records)
        return std::nullopt;
    QStringList found;
    const auto add = [&found](const QString& path) {
        if (const std::optional<std::string> real = realPath(path))
            found.append(QFile::decodeName(QByteArray::fromStdString(*real)));
    };
    add(repository);
    const QFileInfo gitFolder(repository);
    if (gitFolder.fileName() == QStringLiteral(".git"))
        add(gitFolder.path());
    for (const QString& name : *records) {
        const std::optional<QString> gitdir = OutsideFile::readText(
            repository + QStringLiteral("/worktrees/") + name + QStringLiteral("/gitdir"),
            WorktreeRecords::maximumFileBytes);
        const QString named = gitdir ? gitdir->trimmed() : QString();
        if (named.endsWith(QStringLiteral("/.git")))
            add(named.chopped(5));
    }
    found.removeDuplicates();
    return found;
}

Finding look(const QStringList& folderList, const QList<File>& files) {
    Finding finding;
    std::vector<std::string> folders;
    std::set<std::pair<quint64, quint64>> identities;
    for (const QString& folder : folderList) {
        folders.push_back(QFile::encodeName(folder).toStdString());
        struct stat info{};
        if (::stat(folders.back().c_str(), &info) == 0)
            identities.insert({quint64(info.st_dev), quint64(info.st_ino)});
    }
    const OwnedFd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Self self;
    struct statx info{};
    if (!proc.valid() || !identityOf(proc.get(), "self/root", STATX_INO, info)) {
        finding.uncheckedBecause = QStringLiteral("Tallix couldn't read the list of running programs: %1.")
                                       .arg(qt_error_string(errno));
        return finding;
    }
    self.rootDevice = quint64(makedev(info.stx_dev_major, info.stx_dev_minor));
    self.rootInode = info.stx_ino;
    if (identityOf(proc.get(), "self/ns/mnt", STATX_INO, info))
        self.mountNamespace = info.stx_ino;

    OwnProcesses own(qint32(::getpid()), [&proc](qint32 id) -> std::optional<OwnProcesses::Place> {
        const std::optional<std::string> stat =
            readSmall(proc.get(), (std::to_string(id) + "/stat").c_str(), 4096);
        if (!stat)
            return std::nullopt;
        return ProcParsing::stat(QByteArrayView(stat->data(), qsizetype(stat->size())));
    });
    const auto isOwn = [&own](qint32 id, int process) {
        const std::optional<std::string> stat = readSmall(process, "stat", 4096);
        const std::optional<OwnProcesses::Place> place =
            stat ? ProcParsing::stat(QByteArrayView(stat->data(), qsizetype(stat->size()))) : std::nullopt;
        return place && own.contains(id, *place);
    };

    DIR* listing = ::fdopendir(::dup(proc.get()));
    if (!listing) {
        finding.uncheckedBecause = QStringLiteral("Tallix couldn't read the list of running programs: %1.")
                                       .arg(qt_error_string(errno));
        return finding;
    }
    const pid_t ownId = ::getpid();
    int examined = 0;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        if (*entry->d_name == '\0' || *end != '\0' || id == ownId) {
            errno = 0;
            continue;
        }
        if (++examined > FolderUsers::maximumProcesses) {
            finding.uncheckedBecause =
                QStringLiteral("Tallix looks at up to %1 running programs, and more are running.")
                    .arg(FolderUsers::maximumProcesses);
            break;
        }
        const OwnedFd process(::openat(proc.get(), entry->d_name, O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!process.valid()) {
            errno = 0;
            continue;
        }
        std::optional<std::string> name = readSmall(process.get(), "comm", 64);
        if (name && !name->empty() && name->back() == '\n')
            name->pop_back();
        const FolderUsers::User user{qint32(id), name ? QString::fromStdString(*name) : QString()};
        const bool isGit = name && (*name == "git" || name->starts_with("git-"));
        // In a root or mount namespace of its own, a git's paths are named from there.
        bool comparable = true;
        if (isGit) {
            const bool sameRoot =
                identityOf(process.get(), "root", STATX_INO, info) &&
                quint64(makedev(info.stx_dev_major, info.stx_dev_minor)) == self.rootDevice &&
                info.stx_ino == self.rootInode;
            const bool sameMounts =
                identityOf(process.get(), "ns/mnt", STATX_INO, info) && info.stx_ino == self.mountNamespace;
            comparable = sameRoot && sameMounts;
        }
        bool holds = false;
        bool atWork = false;
        const auto judge = [&](int folder, const char* link) {
            if (isGit && comparable && insideAny(linkText(folder, link), folders))
                atWork = true;
            const std::optional<quint64> device = identityOf(folder, link, STATX_INO, info);
            if (!device)
                return;
            for (const File& file : files)
                if (file.device == *device && file.inode == info.stx_ino)
                    holds = true;
        };
        if (isGit) {
            if (comparable)
                judge(process.get(), "cwd");
            else
                atWork = folderUnder(
                    OwnedFd(::openat(process.get(), "cwd", O_PATH | O_DIRECTORY | O_CLOEXEC)), identities);
            const std::string cwd = linkText(process.get(), "cwd");
            // A git started elsewhere and pointed at the repository by its options.
            if (const std::optional<std::string> commandLine =
                    readSmall(process.get(), "cmdline", maximumCommandLineBytes)) {
                const Named named = namedInCommandLine(*commandLine);
                for (const std::string& folder : named.folders) {
                    if (comparable) {
                        std::string path = folder;
                        if (path.front() != '/')
                            path = named.changedTo.value_or(cwd) + '/' + path;
                        const std::optional<std::string> real =
                            realPath(QFile::decodeName(QByteArray::fromStdString(path)));
                        if (insideAny(real.value_or(path), folders))
                            atWork = true;
                        continue;
                    }
                    // Named from its own root, or from where it went: opened from there.
                    std::string path = folder;
                    if (path.front() != '/' && named.changedTo)
                        path = *named.changedTo + '/' + path;
                    OwnedFd opened(-1);
                    if (path.front() == '/') {
                        const OwnedFd root(::openat(process.get(), "root", O_PATH | O_DIRECTORY | O_CLOEXEC));
                        open_how how{};
                        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
                        how.resolve = RESOLVE_IN_ROOT;
                        if (root.valid())
                            opened.reset(
                                int(::syscall(SYS_openat2, root.get(), path.c_str(), &how, sizeof how)));
                    } else {
                        const OwnedFd working(
                            ::openat(process.get(), "cwd", O_PATH | O_DIRECTORY | O_CLOEXEC));
                        if (working.valid())
                            opened.reset(
                                ::openat(working.get(), path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                    }
                    if (folderUnder(std::move(opened), identities))
                        atWork = true;
                }
            }
            if (const std::optional<std::string> environment =
                    comparable ? readSmall(process.get(), "environ", maximumEnvironmentBytes)
                               : std::nullopt) {
                for (std::size_t at = 0; at < environment->size();) {
                    std::size_t next = environment->find('\0', at);
                    if (next == std::string::npos)
                        next = environment->size();
                    const std::string_view variable(environment->data() + at, next - at);
                    for (const std::string_view prefix : gitFolderVariables) {
                        if (!variable.starts_with(prefix) || variable.size() == prefix.size())
                            continue;
                        std::string value(variable.substr(prefix.size()));
                        if (value.front() != '/')
                            value = cwd + '/' + value;
                        const std::optional<std::string> real =
                            realPath(QFile::decodeName(QByteArray::fromStdString(value)));
                        if (insideAny(real.value_or(value), folders))
                            atWork = true;
                    }
                    at = next + 1;
                }
            }
        }
        const OwnedFd descriptors(::openat(process.get(), "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!descriptors.valid() && !gone(errno) && !hidden(errno)) {
            finding.uncheckedBecause = QStringLiteral("Tallix couldn't read what %1 (process %2) holds: %3.")
                                           .arg(user.name, QString::number(id), qt_error_string(errno));
            break;
        }
        if (descriptors.valid()) {
            DIR* fds = ::fdopendir(::dup(descriptors.get()));
            int count = 0;
            while (const dirent* fd = fds ? ::readdir(fds) : nullptr) {
                if (fd->d_name[0] == '.')
                    continue;
                if (++count > FolderUsers::maximumDescriptors) {
                    finding.uncheckedBecause =
                        QStringLiteral("Tallix couldn't read everything %1 (process %2) holds.")
                            .arg(user.name, QString::number(id));
                    break;
                }
                judge(descriptors.get(), fd->d_name);
            }
            if (fds)
                ::closedir(fds);
            if (finding.uncheckedBecause)
                break;
        }
        if ((holds || atWork) && !isOwn(qint32(id), process.get())) {
            if (holds)
                finding.holders.append(user);
            if (atWork)
                finding.gits.append(user);
        }
        errno = 0;
    }
    if (!finding.uncheckedBecause && errno != 0)
        finding.uncheckedBecause = QStringLiteral("Tallix couldn't read the list of running programs: %1.")
                                       .arg(qt_error_string(errno));
    ::closedir(listing);
    return finding;
}

} // namespace tallix::RunningGits
