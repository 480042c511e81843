#include "core/update/UpdateInstaller.h"

#include "core/async/ChildProcess.h"
#include "core/async/RunOnPool.h"
#include "core/system/AppPaths.h"
#include "core/update/ApplicationBundle.h"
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

// The bundle's executable: named by a plain file name, a regular file (not a link) in a real
// "bin" folder, executable by us.
void validateExecutable(const QString& bundlePath) {
    const std::optional<QString> executable = ApplicationBundle::at(bundlePath).executablePath();
    if (!executable || !isRealFolder(QDir(bundlePath).filePath(QStringLiteral("bin"))))
        fail(UpdateError::Case::invalidApplication);
    struct stat info{};
    const QByteArray path = QFile::encodeName(*executable);
    if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::access(path.constData(), X_OK) != 0)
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
        // Bounded: a command line is at most a few hundred kilobytes.
        for (const QByteArray& argument : file.read(4 * 1024 * 1024).split('\0'))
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
}

void UpdateInstaller::sweepLeftovers() const {
    const std::optional<QString> root = m_dependencies.workRoot();
    if (!root)
        return;
    const QStringList names =
        QDir(*root).entryList({workFolderPrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    if (names.isEmpty())
        return;
    const QSet<QString> inUse = m_dependencies.runningArguments();
    for (const QString& name : names) {
        const QString folder = QDir(*root).filePath(name);
        // A link is not ours to follow; a folder a running updater names is its own.
        if (isRealFolder(folder) && !inUse.contains(folder))
            removeFolder(folder);
    }
}

void UpdateInstaller::checkReplaceable(const QString& currentApplicationPath) const {
    if (!ApplicationBundle::hasApplicationExtension(currentApplicationPath))
        fail(UpdateError::Case::notPackagedApplication);
    const QString folder = QFileInfo(QDir::cleanPath(currentApplicationPath)).absolutePath();
    if (!m_dependencies.isWritableFolder(folder))
        fail(UpdateError::Case::applicationNotWritable);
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

    const qint64 pid = m_dependencies.processID();
    // Detached and in a session of its own, without the death signal: it must outlive Tallix.
    // The paths go in as positional parameters, never into the script's text.
    QProcess updater;
    updater.setProgram(setsidProgram);
    updater.setArguments({shellProgram, QStringLiteral("-c"), updaterScript(),
                          QStringLiteral("tallix-updater"), QString::number(pid), processStartTime(pid),
                          staged, target, workFolder, executableName});
    updater.setWorkingDirectory(QStringLiteral("/"));
    updater.setStandardInputFile(QProcess::nullDevice());
    updater.setStandardOutputFile(QProcess::nullDevice());
    updater.setStandardErrorFile(QProcess::nullDevice());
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
    // Waits (at most 60 s, or the seventh argument's seconds) for the process of that pid and start time to
    // end, copies the staged app beside the target, swaps the two with mv -T, keeps the old build as
    // ".previous" and starts the new one. Any failure before the new build is in place puts the old one back,
    // starts it and exits 1, so the user is never left without Tallix. Tools are named by
    // absolute path: the inherited PATH is passed on to the app unchanged.
    return QStringLiteral(R"sh(set -euo pipefail
pid=$1 start_time=$2 source_app=$3 target_app=$4 work_dir=$5 executable=$6 wait_seconds=${7:-60}
incoming=$target_app.update
backup=$target_app.backup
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
    /usr/bin/setsid -f "$1/bin/$executable" </dev/null >/dev/null 2>&1 || true
}

restore() {
    trap - ERR
    set +e
    if [ ! -e "$target_app" ] && [ -e "$backup" ]; then
        /usr/bin/mv -T -- "$backup" "$target_app"
    fi
    /usr/bin/rm -rf -- "$incoming" "$work_dir"
    start_app "$target_app"
    exit 1
}
trap restore ERR

/usr/bin/rm -rf -- "$incoming" "$backup"
/usr/bin/cp -a -- "$source_app" "$incoming"
if [ -e "$target_app" ]; then
    /usr/bin/mv -T -- "$target_app" "$backup"
fi
/usr/bin/mv -T -- "$incoming" "$target_app"

# The new build is in place; what follows only tidies up.
trap - ERR
set +e
/usr/bin/rm -rf -- "$previous"
[ ! -e "$backup" ] || /usr/bin/mv -T -- "$backup" "$previous"
/usr/bin/rm -rf -- "$work_dir"
start_app "$target_app"
)sh");
}

} // namespace tallix
