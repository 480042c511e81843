#include "core/update/UpdateInstaller.h"

#include "core/async/ChildEnvironment.h"
#include "core/async/ChildProcess.h"
#include "core/async/RunOnPool.h"
#include "core/files/MountId.h"
#include "core/files/OutsideFile.h"
#include "core/files/OwnedFd.h"
#include "core/git/clearing/FolderRemoval.h"
#include "core/system/AppPaths.h"
#include "core/update/ApplicationBundle.h"
#include "core/update/FolderExchange.h"
#include "core/update/UpdateError.h"
#include "core/update/UpdateSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStringDecoder>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix {

namespace {

using namespace std::chrono_literals;

const QString applicationName = QStringLiteral("Tallix.app");
const QString workFolderPrefix = QStringLiteral("update-");
// Beside the installed app: the updater's copy, an earlier updater's backup, a swap check.
const QString incomingSuffix = QStringLiteral(".update");
const QString backupSuffix = QStringLiteral(".backup");
const QString swapCheckSuffix = QStringLiteral(".swap-check-");
constexpr qint64 maximumFailureNoteBytes = 16 * 1024;
const QString tarProgram = QStringLiteral("/usr/bin/tar");
const QString copyProgram = QStringLiteral("/usr/bin/cp");
const QString setsidProgram = QStringLiteral("/usr/bin/setsid");
const QString shellProgram = QStringLiteral("/bin/bash");
// Unpacking or copying a large app on a slow disk still ends well within this.
constexpr auto toolTimeout = 10min;

[[noreturn]] void fail(UpdateError::Case c) {
    throw UpdateError(c);
}

void removeFolder(const QString& path) {
    // Links inside are removed, not followed.
    QDir(path).removeRecursively();
}

bool isRealFolder(const QString& path) {
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Runs one of the unpacking tools to its end and returns its standard output.
QCoro::Task<QByteArray> run(QString program, QStringList arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    // Options from the environment would change what the listing says and where members go.
    environment.remove(QStringLiteral("TAR_OPTIONS"));
    ProcessRequest request;
    request.program = program;
    request.arguments = std::move(arguments);
    request.environment = environment;
    request.timeout = toolTimeout;
    const ProcessResult result = co_await runProcess(std::move(request));
    if (result.failedToStart || result.crashed || result.timedOut || result.cancelled ||
        result.outputTruncated)
        throw std::runtime_error(QStringLiteral("%1 did not complete").arg(program).toStdString());
    if (result.exitCode != 0) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString output = decoder(result.standardError);
        throw UpdateError::commandFailed(decoder.hasError() ? QStringLiteral("Update preparation failed.")
                                                            : output);
    }
    co_return result.standardOutput;
}

// A member name of the archive that unpacks inside "Tallix.app/": relative, its first
// component "Tallix.app", no "..". (tar -t prints unusual characters escaped, so a name is
// one line.)
bool isInsideApplication(QStringView name) {
    if (name.isEmpty() || name.startsWith(u'/'))
        return false;
    const QList<QStringView> components = name.split(u'/', Qt::SkipEmptyParts);
    if (components.isEmpty() || components.first() != applicationName)
        return false;
    return std::none_of(components.begin(), components.end(), [](QStringView c) { return c == u".."; });
}

// A program of the app (its executable, its swap tool): a regular file (not a link) we may run.
bool isUsableTool(const QString& path) {
    struct stat info{};
    const QByteArray encoded = QFile::encodeName(path);
    return ::lstat(encoded.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(encoded.constData(), X_OK) == 0;
}

// The bundle's executable: named by a plain file name, a regular file (not a link) in a real
// "bin" folder, executable by us.
void validateExecutable(const QString& bundlePath) {
    const std::optional<QString> executable = ApplicationBundle::at(bundlePath).executablePath();
    if (!executable || !isRealFolder(QDir(bundlePath).filePath(QStringLiteral("bin"))) ||
        !isUsableTool(*executable))
        fail(UpdateError::Case::invalidApplication);
}

// Field 22 of /proc/<pid>/stat: when the process started, in clock ticks since boot. With the
// pid it names one process, not a later one that reuses the number.
QString processStartTime(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the running process cannot be read");
    const QByteArray stat = file.readAll();
    // The name in parentheses may hold spaces; the fields after it do not.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 1).simplified().split(' ');
    // Field 3 (the state) comes first.
    if (fields.size() < 20)
        throw std::runtime_error("the running process cannot be read");
    return QString::fromLatin1(fields[19]);
}

bool isWritableFolderLive(const QString& path) {
    return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

// Whether the folder at path is mounted on its own: another mount than its holder's.
bool isMountPoint(const QString& path) {
    const auto mountOf = [](const QString& folder) -> std::optional<quint64> {
        const OwnedFd fd(
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        return fd.valid() ? MountId::of(fd.get()) : std::nullopt;
    };
    const std::optional<quint64> mount = mountOf(path);
    const std::optional<quint64> holder = mountOf(QFileInfo(path).absolutePath());
    return mount && holder && *mount != *holder;
}

// Two empty folders made beside the app are exchanged, then removed: the file system answers
// for itself (ext4, xfs, btrfs and tmpfs can; NFS, FAT and some FUSE file systems can't).
int exchangeCheckLive(const QString& application) {
    const QString target = QDir::cleanPath(QFileInfo(application).absoluteFilePath());
    // An app that is a mount point (of another file system, or a folder bound there) cannot
    // trade places with the updater's copy beside it.
    if (isMountPoint(target))
        return EXDEV;
    QByteArray check = QFile::encodeName(target + swapCheckSuffix) + "XXXXXX";
    if (!::mkdtemp(check.data()))
        return errno;
    const QByteArray first = check + "/a", second = check + "/b";
    int error = 0;
    if (::mkdir(first.constData(), 0700) != 0 || ::mkdir(second.constData(), 0700) != 0)
        error = errno;
    else
        error = FolderExchange::exchange(first.constData(), second.constData());
    ::rmdir(first.constData());
    ::rmdir(second.constData());
    ::rmdir(check.constData());
    return error;
}

// Every argument of every process this user can read: a running updater names its work folder.
QSet<QString> runningArgumentsLive() {
    QSet<QString> arguments;
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : processes) {
        bool isNumber = false;
        pid.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        QFile file(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Bounded: a command line is at most a few hundred kilobytes. Read in pieces: most are
        // short, and a buffer of the bound for each process costs more than the whole scan.
        QByteArray line;
        while (line.size() < 4 * 1024 * 1024) {
            const QByteArray piece = file.read(64 * 1024);
            if (piece.isEmpty())
                break;
            line += piece;
        }
        for (const QByteArray& argument : line.split('\0'))
            if (!argument.isEmpty())
                arguments.insert(QFile::decodeName(argument));
    }
    return arguments;
}

} // namespace

UpdateInstaller::UpdateInstaller()
    : UpdateInstaller(Dependencies{[] { return AppPaths::ensureCachesDirectory(); }, isWritableFolderLive,
                                   [] { return QCoreApplication::applicationPid(); }}) {}

UpdateInstaller::UpdateInstaller(Dependencies dependencies) : m_dependencies(std::move(dependencies)) {
    if (!m_dependencies.runningArguments)
        m_dependencies.runningArguments = runningArgumentsLive;
    if (!m_dependencies.exchangeCheck)
        m_dependencies.exchangeCheck = exchangeCheckLive;
}

void UpdateInstaller::sweepLeftovers(const QString& applicationPath) const {
    std::optional<QSet<QString>> inUse;
    const auto isInUse = [&](const QString& path) {
        if (!inUse)
            inUse = m_dependencies.runningArguments();
        return inUse->contains(path);
    };
    if (const std::optional<QString> root = m_dependencies.workRoot()) {
        const QStringList names = QDir(*root).entryList({workFolderPrefix + u'*'},
                                                        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& name : names) {
            const QString folder = QDir(*root).filePath(name);
            // A link is not ours to follow; a folder a running updater names is its own.
            if (isRealFolder(folder) && !isInUse(folder))
                removeFolder(folder);
        }
    }

    if (!ApplicationBundle::hasApplicationExtension(applicationPath))
        return;
    const QString target = QDir::cleanPath(QFileInfo(applicationPath).absoluteFilePath());
    // Only beside the app this process runs from: a backup beside a missing app would be the
    // only build left.
    if (!isRealFolder(target))
        return;
    const QDir holder(QFileInfo(target).absolutePath());
    const QString name = QFileInfo(target).fileName();
    QStringList leftovers{name + incomingSuffix, name + backupSuffix};
    leftovers += holder.entryList({name + swapCheckSuffix + u'*'},
                                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& leftover : std::as_const(leftovers)) {
        const QString path = holder.filePath(leftover);
        const PathState state = PathState::of(path);
        if (state.kind == PathKind::missing || !state.failure.isEmpty())
            continue;
        // An updater or install.sh still at work names the app or its copy.
        if (isInUse(target) || isInUse(path))
            return;
        if (state.kind == PathKind::folder)
            FolderRemoval::deleteTree(path, state.inode);
        else
            QFile::remove(path); // a link goes, never what it leads to
    }
}

std::optional<UpdateInstaller::ReplacementFailure> UpdateInstaller::takeReplacementFailure() const {
    const std::optional<QString> root = m_dependencies.workRoot();
    if (!root)
        return std::nullopt;
    const QString note = QDir(*root).filePath(replacementFailureNote);
    struct stat info{};
    if (::lstat(QFile::encodeName(note).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const std::optional<QString> text = OutsideFile::readText(note, maximumFailureNoteBytes);
    // Shown once: the next start has nothing to say.
    QFile::remove(note);
    if (!text)
        return ReplacementFailure{};
    return ReplacementFailure{text->section(u'\n', 0, 0).trimmed(), text->section(u'\n', 1, 1).trimmed()};
}

void UpdateInstaller::checkReplaceable(const QString& currentApplicationPath) const {
    if (!ApplicationBundle::hasApplicationExtension(currentApplicationPath))
        fail(UpdateError::Case::notPackagedApplication);
    const QString target = QFileInfo(QDir::cleanPath(currentApplicationPath)).absoluteFilePath();
    const QString folder = QFileInfo(target).absolutePath();
    if (!m_dependencies.isWritableFolder(folder))
        throw UpdateError::applicationNotWritable(folder);
    if (FolderExchange::isUnsupported(m_dependencies.exchangeCheck(target)))
        throw UpdateError::exchangeUnsupported(folder);
}

QCoro::Task<QString> UpdateInstaller::download(UpdateManifest manifest, UpdateSession& session,
                                               CancelToken token) {
    const std::optional<QString> root = m_dependencies.workRoot();
    if (!root)
        throw std::runtime_error("the caches folder cannot be made");
    // Our own caches, not the shared /tmp: nobody else can put a file where we expect ours.
    const QString workFolder =
        QDir(*root).filePath(workFolderPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (::mkdir(QFile::encodeName(workFolder).constData(), 0700) != 0)
        throw std::runtime_error(std::strerror(errno));
    const QString archive =
        QDir(workFolder).filePath(QStringLiteral("Tallix-") + manifest.version + ".tar.gz");

    const UpdateSessionReply reply = co_await session.download(manifest.downloadURL, archive, token);
    if (!reply.isOK()) {
        removeFolder(workFolder);
        fail(UpdateError::Case::downloadFailed);
    }
    QString digest;
    try {
        digest = co_await runOnPool([archive] { return sha256(archive); });
    } catch (...) {
        removeFolder(workFolder);
        throw;
    }
    if (digest.compare(manifest.sha256, Qt::CaseInsensitive) != 0) {
        removeFolder(workFolder);
        fail(UpdateError::Case::checksumMismatch);
    }
    co_return archive;
}

QCoro::Task<void> UpdateInstaller::prepareAndLaunchReplacement(QString archivePath, UpdateManifest manifest,
                                                               QString currentApplicationPath) {
    const QString workFolder = QFileInfo(archivePath).absolutePath();
    // The archive (up to a gigabyte) goes with its work folder whenever this fails; the
    // updater, once it runs, owns the folder.
    const std::optional<QString> root = m_dependencies.workRoot();
    const bool ownsFolder = root && QFileInfo(workFolder).fileName().startsWith(workFolderPrefix) &&
                            QDir::cleanPath(QFileInfo(workFolder).absolutePath()) == QDir::cleanPath(*root);
    try {
        co_await prepareAndLaunch(archivePath, std::move(manifest), currentApplicationPath);
    } catch (...) {
        if (ownsFolder)
            removeFolder(workFolder);
        throw;
    }
}

QCoro::Task<void> UpdateInstaller::prepareAndLaunch(QString archivePath, UpdateManifest manifest,
                                                    QString currentApplicationPath) {
    checkReplaceable(currentApplicationPath);
    const QString workFolder = QFileInfo(archivePath).absolutePath();
    const QString target = QFileInfo(QDir::cleanPath(currentApplicationPath)).absoluteFilePath();

    const QByteArray listing = co_await run(tarProgram, {QStringLiteral("-tzf"), archivePath});
    for (const QByteArray& line : listing.split('\n')) {
        if (!line.isEmpty() && !isInsideApplication(QString::fromUtf8(line)))
            fail(UpdateError::Case::invalidApplication);
    }

    // Like a mounted image, the unpacked copy goes whichever way this ends.
    const QString unpacked = QDir(workFolder).filePath(QStringLiteral("unpacked"));
    if (::mkdir(QFile::encodeName(unpacked).constData(), 0700) != 0)
        throw std::runtime_error(std::strerror(errno));
    struct RemoveUnpacked {
        QString path;
        ~RemoveUnpacked() { removeFolder(path); }
    } removeUnpacked{unpacked};

    co_await run(tarProgram, {QStringLiteral("-xzf"), archivePath, QStringLiteral("-C"), unpacked,
                              QStringLiteral("--no-same-owner")});

    const QString candidate = QDir(unpacked).filePath(applicationName);
    if (!isRealFolder(candidate))
        fail(UpdateError::Case::invalidApplication);
    const ApplicationBundle bundle = ApplicationBundle::at(candidate);
    if (bundle.string(ApplicationBundle::identifierKey) != ApplicationBundle::bundleIdentifier ||
        bundle.buildNumber() != manifest.build ||
        bundle.string(ApplicationBundle::versionKey) != manifest.version)
        fail(UpdateError::Case::invalidApplication);
    validateExecutable(candidate);

    const QString staged = QDir(workFolder).filePath(applicationName);
    co_await run(copyProgram, {QStringLiteral("-a"), QStringLiteral("--"), candidate, staged});
    validateExecutable(staged);
    const QString executableName = QFileInfo(*ApplicationBundle::at(staged).executablePath()).fileName();
    // The running build's own tool swaps: it goes with the script that calls it.
    const QString exchangeTool = ApplicationBundle::at(target).exchangeToolPath();
    if (!isUsableTool(exchangeTool))
        fail(UpdateError::Case::notPackagedApplication);

    const std::optional<QString> root = m_dependencies.workRoot();
    const qint64 pid = m_dependencies.processID();
    // Detached and in a session of its own, without the death signal: it must outlive Tallix.
    // The paths go in as positional parameters, never into the script's text.
    QProcess updater;
    updater.setProgram(setsidProgram);
    updater.setArguments({shellProgram, QStringLiteral("-c"), updaterScript(),
                          QStringLiteral("tallix-updater"), QString::number(pid), processStartTime(pid),
                          staged, target, workFolder, executableName, exchangeTool,
                          root ? QDir(*root).filePath(replacementFailureNote) : QString()});
    updater.setWorkingDirectory(QStringLiteral("/"));
    updater.setStandardInputFile(QProcess::nullDevice());
    updater.setStandardOutputFile(QProcess::nullDevice());
    updater.setStandardErrorFile(QProcess::nullDevice());
    // The build it starts again must not take what this run set for itself for the user's.
    ChildEnvironment::applyTo(updater);
    if (!updater.startDetached())
        throw std::runtime_error("the updater could not be started");
}

QString UpdateInstaller::sha256(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(std::strerror(errno));
    if (sodium_init() < 0) {
        ::close(fd);
        throw std::runtime_error("libsodium cannot start");
    }
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw std::runtime_error(std::strerror(error));
        }
        if (n == 0)
            break;
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.constData()),
                                  static_cast<unsigned long long>(n));
    }
    ::close(fd);
    QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char*>(digest.data()));
    return QString::fromLatin1(digest.toHex());
}

QString UpdateInstaller::updaterScript() {
    // Waits (at most 60 s, or the ninth argument's seconds) for the process of that pid and start time to
    // end, copies the staged app beside the target and exchanges the two folders in one step with the swap
    // tool, which first writes the copy to the disk: the target path holds a whole build at every instant,
    // however the script ends. The old build is kept as ".previous" and the new one started. When the copy
    // or the swap fails nothing was replaced: the old build starts again, told why by the failure note, and
    // the script exits 1. Tools are named by absolute path: the inherited PATH is passed on to the app
    // unchanged.
    return QStringLiteral(R"sh(set -uo pipefail
pid=$1 start_time=$2 source_app=$3 target_app=$4 work_dir=$5 executable=$6 swap_tool=$7 failure_note=$8
wait_seconds=${9:-60}
incoming=$target_app.update
previous=$target_app.previous

# The start time while the process runs; nothing once it has ended (a zombie has ended).
running_since() {
    local stat fields
    { read -r stat <"/proc/$pid/stat"; } 2>/dev/null || return 0
    read -r -a fields <<<"${stat##*) }"
    case ${fields[0]-} in Z | X | '') return 0 ;; esac
    printf '%s' "${fields[19]-}"
}

# A deadline, not a count of passes: each pass costs more than its sleep.
deadline=$((SECONDS + wait_seconds))
while [ "$(running_since)" = "$start_time" ]; do
    # Still running at the deadline: give up, change nothing and leave nothing behind.
    if [ "$SECONDS" -ge "$deadline" ]; then
        /usr/bin/rm -rf -- "$work_dir"
        exit 1
    fi
    /usr/bin/sleep 0.2
done

start_app() {
    /usr/bin/setsid -f "$target_app/bin/$executable" </dev/null >/dev/null 2>&1 || true
}

# Nothing was replaced: the copy goes (freeing the room it took), and the installed build starts
# again and finds in the note the step that failed ($1) and the first line its tool wrote ($2).
give_up() {
    /usr/bin/rm -rf -- "$incoming" "$work_dir"
    if [ -n "$failure_note" ] && printf '%s\n%s\n' "$1" "${2%%$'\n'*}" 2>/dev/null >"$failure_note.new"; then
        /usr/bin/mv -f -- "$failure_note.new" "$failure_note"
    fi
    /usr/bin/rm -f -- "$failure_note.new"
    start_app
    exit 1
}

# A copy an updater cut short left.
/usr/bin/rm -rf -- "$incoming"
if ! output=$(/usr/bin/cp -a -- "$source_app" "$incoming" 2>&1 >/dev/null); then
    give_up copy "$output"
fi
if ! output=$("$swap_tool" "$incoming" "$target_app" 2>&1 >/dev/null); then
    give_up swap "$output"
fi

# The new build is in place and the old one at incoming; what follows only tidies up.
/usr/bin/rm -rf -- "$previous"
/usr/bin/mv -T -- "$incoming" "$previous" 2>/dev/null || /usr/bin/rm -rf -- "$incoming"
/usr/bin/rm -rf -- "$work_dir"
start_app
)sh");
}

} // namespace tallix
