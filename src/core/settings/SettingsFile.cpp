#include "core/settings/SettingsFile.h"

#include "core/files/FileLock.h"
#include "core/files/OutsideFile.h"
#include "core/files/OwnedFd.h"
#include "core/files/SystemError.h"
#include "core/files/WholeFile.h"
#include "core/system/AppPaths.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QSettings>
#include <QVariant>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tallix::SettingsFile {

namespace {

// Set on the defaults kept in memory: why their file was left alone.
constexpr const char* leftAloneProperty = "tallixSettingsLeftAlone";
// Below this the copy's disk is taken as full: a settings file is a few kilobytes, written whole
// beside the old one.
constexpr quint64 leastFreeBytes = 64 * 1024;
// Far beyond any settings file of ours.
constexpr qint64 maximumFileBytes = 16 * 1024 * 1024;
// Saves run on the main thread: another Tallix holds the lock for the few milliseconds of its
// own save, and one that holds it longer (stopped) costs a change no more than this.
constexpr std::chrono::milliseconds longestLockWait{250};

using Values = QMap<QString, QVariant>;

// The path that is there but is no regular file; nothing when all is well.
std::optional<QString> notRegular(const QStringList& paths) {
    for (const QString& path : paths) {
        struct stat info{};
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode))
            return path;
    }
    return std::nullopt;
}

bool firstWarningFor(const QString& file) {
    static QMutex lock;
    static QSet<QString> warned;
    const QMutexLocker guard(&lock);
    if (warned.contains(file))
        return false;
    warned.insert(file);
    return true;
}

// The file's bytes; none when there is no file; nothing when it cannot be read whole.
std::optional<QByteArray> readFile(const QString& file) {
    struct stat info{};
    if (::lstat(QFile::encodeName(file).constData(), &info) != 0 && errno == ENOENT)
        return QByteArray();
    return OutsideFile::read(file, maximumFileBytes, OutsideFile::Links::refuse);
}

// A folder of this process's own for QSettings' copies, in the runtime folder (memory, the
// user's alone) where there is one. A lock on it says the process runs: the folders of
// processes that ended are removed before a new one is made.
std::optional<QString> makeCopiesFolder() {
    QString root = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (root.isEmpty() || !QFileInfo(root).isDir())
        root = QDir::tempPath();
    const QString prefix = QStringLiteral("tallix-settings-");
    const QStringList names =
        QDir(root).entryList({prefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QString path = root + u'/' + name;
        const OwnedFd fd(
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info{};
        if (fd.valid() && ::fstat(fd.get(), &info) == 0 && info.st_uid == ::geteuid() &&
            ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            QDir(path).removeRecursively();
    }
    QByteArray pattern = QFile::encodeName(root + u'/' + prefix + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return std::nullopt;
    // Held until the process ends.
    const int fd = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return std::nullopt;
    return QFile::decodeName(pattern);
}

const std::optional<QString>& copiesFolder() {
    static const std::optional<QString> folder = makeCopiesFolder();
    return folder;
}

// One user's file and the copy QSettings writes in its stead.
struct Copy {
    QString file;
    QString copy;
    // The file's bytes as last read or written here: what differs from them now, another Tallix
    // wrote.
    QByteArray base;
    bool tidied = false; // what writes cut short left beside the file is gone
};

// Saves (and opens) one at a time: a QSettings may go on any thread that held it last.
std::recursive_mutex& copiesLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Lives until the process ends, as QSettings objects may go after every static.
std::map<QString, Copy>& copiesByPath() {
    static auto* copies = new std::map<QString, Copy>();
    return *copies;
}

Copy* copyOfCopyPath(const QString& copy) {
    for (auto& [file, entry] : copiesByPath())
        if (entry.copy == copy)
            return &entry;
    return nullptr;
}

// The values bytes in QSettings' format hold, as QSettings reads them back.
Values parsed(const QByteArray& bytes) {
    static int made = 0;
    // A path never read before: QSettings keeps what it read of a path, and would give that.
    const QString path = *copiesFolder() + QStringLiteral("/read-") + QString::number(++made) + u'.' +
                         QString::number(::getpid());
    Values values;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return values;
    }
    {
        const QSettings reader(path, QSettings::IniFormat);
        for (const QString& key : reader.allKeys())
            values.insert(key, reader.value(key));
    }
    QFile::remove(path);
    return values;
}

// What QSettings holds for copy, written to it: its bytes, or nothing when it could not be.
std::optional<QByteArray> written(const QString& copy) {
    // Objects on one file share what is not written yet: a new one writes it and says how that
    // went, where another would still report its first error.
    QSettings check(copy, QSettings::IniFormat);
    check.sync();
    if (check.status() != QSettings::NoError)
        return std::nullopt;
    return readFile(copy);
}

QString copyFailure(const QString& copy) {
    const QByteArray folder = QFile::encodeName(QFileInfo(copy).path());
    struct statvfs disk{};
    if (::statvfs(folder.constData(), &disk) == 0 &&
        quint64(disk.f_bavail) * disk.f_frsize < quint64(QFileInfo(copy).size()) + leastFreeBytes)
        return SystemError::text(ENOSPC);
    return QStringLiteral("%1 could not be written").arg(copy);
}

// Takes into settings what another Tallix changed in the file since entry.base, for each key
// this process left as it was there; then entry.base is current.
void takeTheirs(QSettings& settings, Copy& entry, const QByteArray& ours, const QByteArray& current) {
    const Values base = parsed(entry.base);
    const Values theirs = parsed(current);
    const Values mine = parsed(ours);
    QSet<QString> keys;
    for (const QString& key : base.keys() + theirs.keys())
        keys.insert(key);
    for (const QString& key : std::as_const(keys)) {
        if (theirs.value(key) == base.value(key) || mine.value(key) != base.value(key))
            continue;
        if (theirs.contains(key))
            settings.setValue(key, theirs.value(key));
        else
            settings.remove(key);
    }
    entry.base = current;
}

// QSettings on the copy: every change reaches the file at a save, at QSettings' own deferred
// write, and when the object goes.
class CopiedSettings : public QSettings {
  public:
    explicit CopiedSettings(const QString& copy) : QSettings(copy, QSettings::IniFormat) {}
    ~CopiedSettings() override { save(*this); }

  protected:
    bool event(QEvent* event) override {
        const bool handled = QSettings::event(event);
        if (event->type() == QEvent::UpdateRequest)
            save(*this);
        return handled;
    }
};

// Defaults that live in memory for the run, never written anywhere: below a character device
// that is always there, nothing can be read from that path, and the folder a save would make
// cannot be made. One path per file, as the defaults of one path are shared by every QSettings
// of the process. With `from`, they start as that file holds them.
std::shared_ptr<QSettings> inMemory(const QString& file, const QString& why, const QString& from = {}) {
    auto settings = std::make_shared<QSettings>(
        QStringLiteral("/dev/null") + QFileInfo(file).absoluteFilePath(), QSettings::IniFormat);
    settings->setProperty(leftAloneProperty, why);
    if (!from.isEmpty() && settings->allKeys().isEmpty()) {
        const QSettings reader(from, QSettings::IniFormat);
        for (const QString& key : reader.allKeys())
            settings->setValue(key, reader.value(key));
    }
    return settings;
}

// Under the file's lock: what writes cut short left beside it goes, once per run.
void tidy(Copy& entry) {
    if (std::exchange(entry.tidied, true))
        return;
    WholeFile::removeLeftovers(entry.file);
}

// A QSettings of someone else's writes its own file; all that can be done is ask how it went.
std::optional<QString> saveOwnFile(QSettings& settings) {
    QSettings check(settings.fileName(), settings.format());
    check.sync();
    if (check.status() == QSettings::NoError)
        return std::nullopt;
    const QString file = settings.fileName();
    const QByteArray folder = QFile::encodeName(QFileInfo(file).path());
    if (::access(folder.constData(), W_OK) != 0)
        return SystemError::text(errno);
    return QStringLiteral("%1 could not be written").arg(file);
}

} // namespace

QString standardPath() {
    return AppPaths::settingsDirectory() + QStringLiteral("/Tallix.conf");
}

std::shared_ptr<QSettings> open(const QString& file) {
    // Another QSettings takes its lock file beside the file and reads a lock file it finds there;
    // so do our writes.
    const std::optional<QString> odd = notRegular({file, FileLock::besideFile(file)});
    if (odd) {
        if (firstWarningFor(*odd))
            qWarning("Tallix: %s is not a regular file, so it was left alone; settings are kept for this run "
                     "only.",
                     qUtf8Printable(*odd));
        return inMemory(file, QStringLiteral("%1 is not a regular file").arg(*odd));
    }
    const QString path = QFileInfo(file).absoluteFilePath();
    const std::lock_guard guard(copiesLock());
    const std::optional<QByteArray> current = readFile(path);
    if (!current)
        return inMemory(file, QStringLiteral("%1 can't be read").arg(path));
    auto found = copiesByPath().find(path);
    if (found == copiesByPath().end()) {
        if (!copiesFolder())
            return inMemory(file, QStringLiteral("Tallix has no folder for its copy of the settings"), path);
        Copy entry{path,
                   *copiesFolder() + u'/' + QString::number(copiesByPath().size() + 1) + u'-' +
                       QFileInfo(path).fileName(),
                   *current};
        QFile copy(entry.copy);
        if (!copy.open(QIODevice::WriteOnly) || copy.write(*current) != current->size() || !copy.flush())
            return inMemory(file, copyFailure(entry.copy), path);
        found = copiesByPath().emplace(path, std::move(entry)).first;
    }
    Copy& entry = found->second;
    auto settings = std::make_shared<CopiedSettings>(entry.copy);
    if (*current != entry.base) {
        if (const std::optional<QByteArray> ours = written(entry.copy))
            takeTheirs(*settings, entry, *ours, *current);
    }
    if (!entry.tidied) {
        if (const FileLock::Taken lock = FileLock::take(FileLock::besideFile(path), FileLock::Wait::no);
            lock.lock)
            tidy(entry);
    }
    return settings;
}

std::optional<QString> save(QSettings& settings) {
    if (const QVariant leftAlone = settings.property(leftAloneProperty); leftAlone.isValid())
        return leftAlone.toString();
    const std::lock_guard guard(copiesLock());
    Copy* const entry = copyOfCopyPath(settings.fileName());
    if (!entry)
        return saveOwnFile(settings);
    std::optional<QByteArray> ours = written(entry->copy);
    if (!ours)
        return copyFailure(entry->copy);
    std::optional<QByteArray> current = readFile(entry->file);
    if (!current)
        return QStringLiteral("%1 can't be read").arg(entry->file);
    if (*ours == *current) {
        entry->base = *current;
        return std::nullopt;
    }
    const QString folder = QFileInfo(entry->file).path();
    if (!AppPaths::ensureOwnDirectory(folder))
        return QStringLiteral("%1 can't be made").arg(folder);
    const FileLock::Taken lock = FileLock::take(FileLock::besideFile(entry->file), longestLockWait);
    if (lock.busy)
        return QStringLiteral("another Tallix is saving its settings now");
    if (!lock.lock)
        return QStringLiteral("%1 can't be locked").arg(FileLock::besideFile(entry->file));
    tidy(*entry);
    // Read again under the lock: another Tallix may have saved since.
    current = readFile(entry->file);
    if (!current)
        return QStringLiteral("%1 can't be read").arg(entry->file);
    if (*current != entry->base) {
        takeTheirs(settings, *entry, *ours, *current);
        ours = written(entry->copy);
        if (!ours)
            return copyFailure(entry->copy);
    }
    if (*ours == *current)
        return std::nullopt;
    if (std::optional<QString> failure = WholeFile::write(entry->file, *ours))
        return failure;
    entry->base = *ours;
    return std::nullopt;
}

} // namespace tallix::SettingsFile
