#include "core/git/clearing/RunningGits.h"

#include "core/files/OutsideFile.h"
#include "core/files/OwnedFd.h"
#include "core/git/reading/WorktreeRecords.h"
#include "core/procfs/OwnProcesses.h"
#include "core/procfs/ProcParsing.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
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
    std::optional<std::string> workTree; // the last --work-tree
};

// How many folders up a relative name leads that holds nothing but ".." (and "."): git, started
// inside such a work tree, goes on into it before it works. 0 for any other name.
int levelsUp(std::string_view name) {
    int levels = 0;
    for (std::size_t at = 0; at <= name.size();) {
        std::size_t next = name.find('/', at);
        if (next == std::string_view::npos)
            next = name.size();
        const std::string_view step = name.substr(at, next - at);
        if (step == "..")
            ++levels;
        else if (!step.empty() && step != ".")
            return 0;
        at = next + 1;
    }
    return name.starts_with('/') ? 0 : levels;
}

// name with its first levels ".." steps taken off (and the "." steps before them); nothing where
// it leads up fewer.
std::optional<std::string> withoutLevelsUp(std::string_view name, int levels) {
    while (levels > 0) {
        if (name.starts_with("./") || name == ".") {
            name.remove_prefix(std::min<std::size_t>(2, name.size()));
        } else if (name.starts_with("/")) {
            name.remove_prefix(1);
        } else if (name == ".." || name.starts_with("../")) {
            name.remove_prefix(std::min<std::size_t>(3, name.size()));
            --levels;
        } else {
            return std::nullopt;
        }
    }
    return std::string(name);
}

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
            if (!folder->empty()) {
                named.folders.emplace_back(*folder);
                if (!argument.starts_with("--git-dir"))
                    named.workTree = std::string(*folder);
            }
        } else {
            // Options whose value is the next argument, which is no command.
            for (const std::string_view option : {"-c", "--namespace", "--config-env", "--super-prefix"})
                if (argument == option)
                    ++i;
        }
    }
    return named;
}

// Where a git started, the folder its relative names are taken from (git makes them absolute
// there before it goes on into its work tree, which /proc shows as its working folder then): so
// many folders up from where it is (its working folder, or where its absolute -C led), then so
// many folders down that /proc doesn't tell; or at or below where it is, by any number of folders;
// or anywhere at all.
struct Start {
    int up = 0;
    int unknown = 0;
    bool anywhere = false;
    bool below = false;
};

// The steps of a relative name: its leading ".." count, then the rest ("." left out); nothing
// where a ".." follows a folder's name.
std::optional<std::pair<int, std::vector<std::string_view>>> stepsOf(std::string_view name) {
    int up = 0;
    std::vector<std::string_view> rest;
    for (std::size_t at = 0; at <= name.size();) {
        std::size_t next = name.find('/', at);
        if (next == std::string_view::npos)
            next = name.size();
        const std::string_view step = name.substr(at, next - at);
        at = next + 1;
        if (step.empty() || step == ".")
            continue;
        if (step != "..")
            rest.push_back(step);
        else if (rest.empty())
            ++up;
        else
            return std::nullopt;
    }
    return std::pair{up, std::move(rest)};
}

// Where a git that names its work tree relative to where it started, and that may have gone on
// into it since (cwd), started: as many folders up from cwd as the name's folders below its ".."
// steps, then as many unknown as those steps; anywhere where the name goes through a link (cwd
// doesn't end with its folders) or can't be told.
Start wentInto(std::string_view workTree, std::string_view cwd) {
    const auto steps = stepsOf(workTree);
    if (!steps)
        return {0, 0, true};
    std::string names;
    for (const std::string_view name : steps->second) {
        names += '/';
        names += name;
    }
    if (!cwd.ends_with(names))
        return {0, 0, true};
    return {int(steps->second.size()), steps->first, false};
}

// Whether a relative name, taken from a folder not known at all, could lead into one of the
// folders: where what it names after its ".." steps begins with the last folders of one of them
// (".git" with the repository's git folder). A name of nothing but those steps, or that can't be
// told, could lead anywhere.
bool couldLeadInto(std::string_view name, const std::vector<std::string>& folders) {
    const auto steps = stepsOf(name);
    if (!steps || steps->second.empty())
        return true;
    std::string begins;
    for (const std::string_view step : steps->second) {
        begins += '/';
        begins += step;
        for (const std::string& folder : folders)
            if (folder.ends_with(begins))
                return true;
    }
    return false;
}

// The folder so many up from path, by name.
std::string upFrom(std::string path, int up) {
    for (; up > 0 && path.size() > 1; --up) {
        const std::size_t slash = path.find_last_of('/');
        path.resize(std::max<std::size_t>(slash, 1));
    }
    return path;
}

bool namedAsGit(std::string_view name) {
    return name == "git" || name.starts_with("git-");
}

// Text that every build of git's own program holds (its usage), whatever it is named or wherever
// it lies: a copy under another name, or one a tool bundles, is known by it. Kept here in two
// parts, so that a Tallix is never taken for a git.
constexpr std::array<std::string_view, 2> gitUsageParts = {"[--exec-path", "[=<path>]]"};
// git's usage lies in its first few MiB (at 2.7 of 3.7 in git 2.39): a program is read no further
// than this.
constexpr std::size_t maximumProgramBytes = 64 * 1024 * 1024;

// Whether the program a process runs (open as process) is a build of git's; each program read
// once per look (seen, by identity).
bool builtAsGit(int process, std::map<std::pair<quint64, quint64>, bool>& seen) {
    const OwnedFd program(::openat(process, "exe", O_RDONLY | O_CLOEXEC));
    struct statx info{};
    if (!program.valid() ||
        ::statx(program.get(), "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO, &info) != 0)
        return false;
    const std::pair<quint64, quint64> id{quint64(makedev(info.stx_dev_major, info.stx_dev_minor)),
                                         quint64(info.stx_ino)};
    if (const auto at = seen.find(id); at != seen.end())
        return at->second;
    const std::string mark = std::string(gitUsageParts[0]) + std::string(gitUsageParts[1]);
    // Read in pieces, each beginning with the end of the one before, where the text may begin.
    constexpr std::size_t piece = 1024 * 1024;
    std::vector<char> buffer(mark.size() - 1 + piece);
    std::size_t kept = 0;
    std::size_t read = 0;
    bool found = false;
    while (!found && read < maximumProgramBytes) {
        const ssize_t n = ::read(program.get(), buffer.data() + kept, piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        read += std::size_t(n);
        const std::size_t filled = kept + std::size_t(n);
        found = ::memmem(buffer.data(), filled, mark.data(), mark.size()) != nullptr;
        kept = std::min(filled, mark.size() - 1);
        std::memmove(buffer.data(), buffer.data() + filled - kept, kept);
    }
    seen.emplace(id, found);
    return found;
}

// The git programs, by identity: a git run through a link under another name is still git.
std::set<std::pair<quint64, quint64>> gitPrograms() {
    std::vector<std::string> candidates;
    const QByteArray path = qgetenv("PATH");
    for (const QByteArray& folder : path.split(':'))
        if (folder.startsWith('/'))
            candidates.push_back(folder.toStdString() + "/git");
    for (const char* known :
         {"/usr/bin/git", "/usr/local/bin/git", "/usr/lib/git-core/git", "/usr/libexec/git-core/git"})
        candidates.emplace_back(known);
    std::set<std::pair<quint64, quint64>> programs;
    for (const std::string& candidate : candidates) {
        struct stat info{};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            programs.insert({quint64(info.st_dev), quint64(info.st_ino)});
    }
    return programs;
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
    const std::set<std::pair<quint64, quint64>> programs = gitPrograms();
    std::map<std::pair<quint64, quint64>, bool> programsRead;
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
        bool isGit = name && namedAsGit(*name);
        // Run by another name: its program is git's, by name or identity.
        if (!isGit) {
            std::string program = linkText(process.get(), "exe");
            constexpr std::string_view deleted = " (deleted)";
            if (program.ends_with(deleted))
                program.resize(program.size() - deleted.size());
            const std::size_t slash = program.find_last_of('/');
            isGit = !program.empty() &&
                    namedAsGit(std::string_view(program).substr(slash == std::string::npos ? 0 : slash + 1));
            const std::optional<quint64> device =
                isGit ? std::nullopt : identityOf(process.get(), "exe", STATX_INO, info);
            isGit = isGit || (device && programs.count({*device, quint64(info.stx_ino)}) > 0);
        }
        // Any other program is placed as a git would be, and counts as one where that finds it at
        // work here and its program is a build of git's (a copy under another name, one a tool
        // bundles), read only then. In a root or mount namespace of its own, a process's paths are
        // named from there.
        const bool sameRoot = identityOf(process.get(), "root", STATX_INO, info) &&
                              quint64(makedev(info.stx_dev_major, info.stx_dev_minor)) == self.rootDevice &&
                              info.stx_ino == self.rootInode;
        const bool sameMounts =
            identityOf(process.get(), "ns/mnt", STATX_INO, info) && info.stx_ino == self.mountNamespace;
        const bool comparable = sameRoot && sameMounts;
        bool holds = false;
        bool atWork = false;
        const auto judge = [&](int folder, const char* link) {
            if (comparable && insideAny(linkText(folder, link), folders))
                atWork = true;
            const std::optional<quint64> device = identityOf(folder, link, STATX_INO, info);
            if (!device)
                return;
            for (const File& file : files)
                if (file.device == *device && file.inode == info.stx_ino)
                    holds = true;
        };
        if (comparable)
            judge(process.get(), "cwd");
        else
            atWork = folderUnder(OwnedFd(::openat(process.get(), "cwd", O_PATH | O_DIRECTORY | O_CLOEXEC)),
                                 identities);
        const std::string cwd = linkText(process.get(), "cwd");
        // What its command line names: where its -C options led, and the folders it works in.
        std::optional<Named> named;
        if (const std::optional<std::string> commandLine =
                readSmall(process.get(), "cmdline", maximumCommandLineBytes))
            named = namedInCommandLine(*commandLine);
        const std::optional<std::string> changedTo = named ? named->changedTo : std::nullopt;
        // git's variables that name its folders.
        std::vector<std::pair<std::string_view, std::string>> variables;
        if (const std::optional<std::string> environment =
                readSmall(process.get(), "environ", maximumEnvironmentBytes)) {
            for (std::size_t at = 0; at < environment->size();) {
                std::size_t next = environment->find('\0', at);
                if (next == std::string::npos)
                    next = environment->size();
                const std::string_view variable(environment->data() + at, next - at);
                for (const std::string_view prefix : gitFolderVariables)
                    if (variable.starts_with(prefix) && variable.size() > prefix.size())
                        variables.emplace_back(prefix, std::string(variable.substr(prefix.size())));
                at = next + 1;
            }
        }
        // Where it started. git goes on into its work tree (at once where it started inside
        // it, else for a command that works there), having taken its relative names from
        // where it started: its working folder is then that work tree. So where it names one
        // (unless its absolute -C options say where it started), it started here, or where
        // the work tree's name leads back to from here; in an absolute one it is in, anywhere
        // in it or anywhere else.
        std::vector<Start> starts{Start{}};
        std::optional<std::string> workTree = named ? named->workTree : std::nullopt;
        for (const auto& [prefix, value] : variables)
            if (!workTree && prefix == "GIT_WORK_TREE=")
                workTree = value;
        if (!changedTo && workTree) {
            if (const int levels = levelsUp(*workTree); levels > 0) {
                starts = {Start{0, levels, false}};
            } else if (workTree->front() != '/') {
                starts.push_back(wentInto(*workTree, cwd));
            } else if (!comparable ||
                       realPath(QFile::decodeName(QByteArray::fromStdString(*workTree))) == cwd) {
                starts.push_back(Start{0, 0, false, true});
                starts.push_back(Start{0, 0, true});
            }
        }
        // A folder it names, by its options or git's variables (git reads both once its -C
        // options took it where they lead): a relative one from where it started. Compared by
        // path where its paths are ours, else opened from its own root or working folder.
        const auto namedFrom = [&](const Start& start, const std::string& folder) {
            std::string path = folder;
            if (path.front() != '/' && start.anywhere)
                return couldLeadInto(path, folders);
            if (path.front() != '/' && start.unknown > 0) {
                const std::optional<std::string> fromWorkTree = withoutLevelsUp(path, start.unknown);
                // Somewhere under the folder it started below, in folders its name does not tell.
                if (!fromWorkTree)
                    return comparable &&
                           std::any_of(folders.cbegin(), folders.cend(), [&](const std::string& mine) {
                               return insideAny(mine, {upFrom(cwd, start.up)});
                           });
                path = fromWorkTree->empty() ? std::string(".") : *fromWorkTree;
            }
            if (path.front() != '/')
                for (int up = 0; up < start.up; ++up)
                    path = "../" + path;
            if (comparable) {
                if (path.front() != '/')
                    path = changedTo.value_or(cwd) + '/' + path;
                const std::optional<std::string> real =
                    realPath(QFile::decodeName(QByteArray::fromStdString(path)));
                return insideAny(real.value_or(path), folders);
            }
            // Named from its own root, or from where it went: opened from there.
            if (path.front() != '/' && changedTo)
                path = *changedTo + '/' + path;
            const bool absolute = path.front() == '/';
            const OwnedFd from(
                ::openat(process.get(), absolute ? "root" : "cwd", O_PATH | O_DIRECTORY | O_CLOEXEC));
            const auto opened = [&](const std::string& name) {
                if (!absolute)
                    return ::openat(from.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                open_how how{};
                how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
                how.resolve = RESOLVE_IN_ROOT;
                return int(::syscall(SYS_openat2, from.get(), name.c_str(), &how, sizeof how));
            };
            if (!from.valid())
                return false;
            int at = opened(path);
            // A file (an index, a .git file) is placed by the folder holding it.
            if (at < 0 && errno == ENOTDIR) {
                const std::size_t slash = path.find_last_of('/');
                at = opened(slash == std::string::npos ? std::string(".")
                                                       : path.substr(0, std::max<std::size_t>(slash, 1)));
            }
            return folderUnder(OwnedFd(at), identities);
        };
        const auto names = [&](const std::string& folder) {
            return std::any_of(starts.cbegin(), starts.cend(), [&](const Start& start) {
                if (!start.below || folder.front() == '/')
                    return namedFrom(start, folder);
                // Started in its work tree, as many folders below it as the name's ".." steps or
                // fewer: the name is taken from each folder those steps then lead up to, and
                // resolved there as git resolves it, links and all (started deeper, it leads where
                // the name's folders say, which the start anywhere judges).
                const auto steps = stepsOf(folder);
                for (int unknown = 0; steps && unknown <= steps->first; ++unknown)
                    if (namedFrom(Start{0, unknown}, folder))
                        return true;
                return false;
            });
        };
        // A git started elsewhere and pointed at the repository by its options or variables.
        if (named)
            for (const std::string& folder : named->folders)
                if (names(folder))
                    atWork = true;
        for (const auto& [prefix, value] : variables)
            if (names(value))
                atWork = true;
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
        // A shell or an editor at work here is no git.
        if (atWork && !isGit)
            atWork = builtAsGit(process.get(), programsRead);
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
