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

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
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

} // namespace

// What a save wrote, told to the one watching (tests and benchmarks count with it, and declare
// it themselves, in tests/support/SettingsWrites.h): a copy made by QSettings' writer, or the
// file itself.
enum class Write { copy, file };
void watchWrites(std::function<void(Write)> watching);

namespace {

// Tells the one watching what a save wrote.
void tell(Write write);

// A value, or why there is none.
template <typename T> struct Outcome {
    std::optional<T> value;
    QString failure;
};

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

// The values bytes in QSettings' format hold, as QSettings reads them back, or why they could
// not be read. They are read from memory, where no full disk can cut them short.
Outcome<Values> parsed(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return {Values(), {}};
    const OwnedFd fd(::memfd_create("tallix-settings", MFD_CLOEXEC));
    if (!fd.valid())
        return {std::nullopt, SystemError::text(errno)};
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.constData() + offset, size_t(bytes.size() - offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {std::nullopt, SystemError::text(n < 0 ? errno : ENOSPC)};
        offset += n;
    }
    // QSettings keeps what it read of a path for as long as the file's size and time stay the
    // same, and the descriptor's number comes back: each read gets a time of its own.
    static std::atomic<qint64> reads{0};
    const timespec times[2] = {{0, UTIME_OMIT}, {++reads, 0}};
    if (::futimens(fd.get(), times) != 0)
        return {std::nullopt, SystemError::text(errno)};
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd.get());
    // QSettings takes a file it cannot find for an empty one.
    if (QFileInfo(path).size() != bytes.size())
        return {std::nullopt, QStringLiteral("Tallix could not read its settings in memory")};
    const QSettings reader(path, QSettings::IniFormat);
    if (reader.status() == QSettings::AccessError)
        return {std::nullopt, QStringLiteral("Tallix could not read its settings in memory")};
    Values values;
    for (const QString& key : reader.allKeys())
        values.insert(key, reader.value(key));
    return {std::move(values), {}};
}

// Whether `read`, an item read back from the file, is `held`: numbers and flags are written as
// their text, everything else reads back as itself.
bool sameItem(const QVariant& read, const QVariant& held) {
    if (read.metaType() == held.metaType())
        return read == held;
    return read.typeId() == QMetaType::QString && held.canConvert<QString>() &&
           read.toString() == held.toString();
}

// Whether `read`, a value read back from the file, is `held`. A list is written as its items'
// texts: none reads back as no value, one as that item alone.
bool readsBackAs(const QVariant& read, const QVariant& held) {
    const bool writtenAsItems = held.typeId() == QMetaType::QStringList ||
                                (held.typeId() == QMetaType::QVariantList && held.toList().size() != 1);
    if (!writtenAsItems)
        return sameItem(read, held);
    const QVariantList items = held.toList();
    if (items.isEmpty())
        return !read.isValid();
    if (items.size() == 1)
        return sameItem(read, items.first());
    if (read.typeId() != QMetaType::QStringList && read.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList readItems = read.toList();
    if (readItems.size() != items.size())
        return false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!sameItem(readItems[i], items[i]))
            return false;
    }
    return true;
}

// A folder of this process's own for QSettings' copies, in root. A lock on it says the process
// runs: the folders of processes that ended are removed before a new one is made, and one that
// another Tallix removed the moment before this one locked it is not taken.
class CopiesFolder {
  public:
    // The folder in root, made when there is none or it went; nothing and why when it can't be.
    Outcome<QString> in(const QString& root) {
        Made& made = m_made[root];
        if (made.fd && isStill(made))
            return {made.path, {}};
        made = {};
        sweep(root);
        QString failure;
        // Another Tallix may sweep a new folder before it is locked; the next one is not.
        for (int tries = 0; tries < 3; ++tries) {
            QByteArray pattern = QFile::encodeName(root + QStringLiteral("/tallix-settings-XXXXXX"));
            if (!::mkdtemp(pattern.data()))
                return {std::nullopt, QStringLiteral("%1: %2").arg(root, SystemError::text(errno))};
            auto fd = std::make_unique<OwnedFd>(
                ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            made.path = QFile::decodeName(pattern);
            if (fd->valid() && ::flock(fd->get(), LOCK_EX | LOCK_NB) == 0) {
                made.fd = std::move(fd);
                if (isStill(made))
                    return {made.path, {}};
            }
            failure = QStringLiteral("%1 was removed as it was made").arg(made.path);
            made = {};
        }
        return {std::nullopt, failure};
    }

  private:
    struct Made {
        QString path;
        // Held until the process ends.
        std::unique_ptr<OwnedFd> fd;
    };

    // The locked folder is still at its path.
    static bool isStill(const Made& made) {
        struct stat held{};
        struct stat there{};
        return ::fstat(made.fd->get(), &held) == 0 && held.st_nlink > 0 &&
               ::lstat(QFile::encodeName(made.path).constData(), &there) == 0 &&
               there.st_dev == held.st_dev && there.st_ino == held.st_ino;
    }

    static void sweep(const QString& root) {
        const QStringList names = QDir(root).entryList({QStringLiteral("tallix-settings-*")},
                                                       QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
        for (const QString& name : names) {
            const QString path = root + u'/' + name;
            const OwnedFd fd(
                ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat info{};
            if (fd.valid() && ::fstat(fd.get(), &info) == 0 && info.st_uid == ::geteuid() &&
                ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
                QDir(path).removeRecursively();
        }
    }

    std::map<QString, Made> m_made;
};

// Where the copies may be made, in order: the runtime folder (memory, the user's alone), then
// the temporary folder, which may be on a disk with room when the first is full.
QStringList copyRoots() {
    QStringList roots;
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        roots.append(runtime);
    const QString temporary = QDir::tempPath();
    if (!roots.contains(temporary))
        roots.append(temporary);
    return roots;
}

QString shortCopyFailure(const QString& copy, qint64 size) {
    struct statvfs disk{};
    if (::statvfs(QFile::encodeName(QFileInfo(copy).path()).constData(), &disk) == 0 &&
        quint64(disk.f_bavail) * disk.f_frsize < quint64(size) + leastFreeBytes)
        return SystemError::text(ENOSPC);
    return QStringLiteral("%1 could not be written whole").arg(copy);
}

// What held holds, in QSettings' own format, and the values those bytes read back as.
struct Formatted {
    QByteArray bytes;
    Values values;
    Values held;
};

// held written by QSettings in folder and read back: taken only when every key and value reads
// back as held, as Qt 6.4 calls a copy a full disk cut short written.
Outcome<Formatted> formattedIn(const QString& folder, const Values& held) {
    static std::atomic<int> made{0};
    // A path never used before: QSettings keeps what it wrote to a path.
    const QString copy = folder + QStringLiteral("/copy-%1.conf").arg(++made);
    std::optional<QByteArray> bytes;
    tell(Write::copy);
    {
        QSettings writer(copy, QSettings::IniFormat);
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            writer.setValue(it.key(), it.value());
        writer.sync();
        if (writer.status() == QSettings::NoError)
            bytes = readFile(copy);
    }
    QFile::remove(copy);
    const auto cutShort = [&] {
        return Outcome<Formatted>{std::nullopt, shortCopyFailure(copy, bytes ? bytes->size() : 0)};
    };
    if (!bytes)
        return cutShort();
    Outcome<Values> read = parsed(*bytes);
    if (!read.value)
        return {std::nullopt, read.failure};
    if (read.value->size() != held.size())
        return cutShort();
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        const auto found = read.value->constFind(it.key());
        if (found == read.value->cend() || !readsBackAs(*found, it.value()))
            return cutShort();
    }
    return {Formatted{std::move(*bytes), std::move(*read.value), held}, {}};
}

Values valuesOf(const QSettings& settings) {
    Values values;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

// One user's file and the values held for it in memory.
struct Held {
    QString file;
    // Where the QSettings on the values are: a path below a character device, where nothing
    // can be read or written, so QSettings keeps every value in memory and never reads back a
    // file it wrote (Qt 6.4 takes a copy a full disk cut short for all there is).
    QString memory;
    // Keeps the values while no other QSettings on them lives (never deleted).
    QSettings* keeper = nullptr;
    // The file's bytes as last read or written here: what differs from them now, another Tallix
    // wrote.
    QByteArray base;
    // The values held when the file last held them (read there, or written): while the values
    // held are these, a save has nothing to write.
    Values saved;
    // Keys set from a value other than the one held then (their holder read it before this
    // process took in another Tallix's save): what each was made from, until the next merge.
    Values madeFrom;
};

// Saves (and opens) one at a time: a QSettings may go on any thread that held it last.
std::recursive_mutex& heldLock() {
    static std::recursive_mutex lock;
    return lock;
}

// The merges keys of several settings registered, under heldLock().
std::map<QString, Merge>& merges() {
    static auto* registered = new std::map<QString, Merge>();
    return *registered;
}

// Under heldLock().
std::function<void(Write)>& watcher() {
    static auto* watching = new std::function<void(Write)>();
    return *watching;
}

void tell(Write write) {
    const std::lock_guard guard(heldLock());
    if (watcher())
        watcher()(write);
}

// Lives until the process ends, as QSettings objects may go after every static.
std::map<QString, Held>& heldByFile() {
    static auto* held = new std::map<QString, Held>();
    return *held;
}

CopiesFolder& copiesFolder() {
    static auto* folder = new CopiesFolder();
    return *folder;
}

Held* heldAt(const QString& memory) {
    for (auto& [file, entry] : heldByFile())
        if (entry.memory == memory)
            return &entry;
    return nullptr;
}

// What entry holds now, written and read back whole, or why not.
Outcome<Formatted> formatted(const Held& entry) {
    const Values held = valuesOf(*entry.keeper);
    QString failure;
    for (const QString& root : copyRoots()) {
        const Outcome<QString> folder = copiesFolder().in(root);
        Outcome<Formatted> made = folder.value ? formattedIn(*folder.value, held)
                                               : Outcome<Formatted>{std::nullopt, folder.failure};
        if (made.value)
            return made;
        if (failure.isEmpty())
            failure = made.failure;
    }
    return {std::nullopt, failure};
}

// Takes into settings what another Tallix changed in the file since entry.base, for each key
// whose value here (mine, as written) is as it was made from; a key with a merge of its own,
// which holds the settings of whole pages, through that merge where both changed it. Then
// entry.base is current. Nothing taken, and why, when either is not read whole: a key that is
// not there is no key removed.
std::optional<QString> takeTheirs(QSettings& settings, Held& entry, const Values& mine,
                                  const QByteArray& current) {
    const Outcome<Values> base = parsed(entry.base);
    const Outcome<Values> theirs = parsed(current);
    if (!base.value || !theirs.value)
        return !base.value ? base.failure : theirs.failure;
    QSet<QString> keys;
    for (const QString& key : base.value->keys() + theirs.value->keys() + entry.madeFrom.keys())
        keys.insert(key);
    for (const QString& key : std::as_const(keys)) {
        const QVariant was = entry.madeFrom.value(key, base.value->value(key));
        const QVariant their = theirs.value->value(key);
        if (their == was)
            continue;
        if (mine.value(key) == was) {
            if (theirs.value->contains(key))
                settings.setValue(key, their);
            else
                settings.remove(key);
            continue;
        }
        const auto merge = merges().find(key);
        if (merge != merges().end())
            settings.setValue(key, merge->second(was, mine.value(key), their));
    }
    entry.base = current;
    entry.madeFrom.clear();
    return std::nullopt;
}

// Whether entry holds what its file held when last read or written here.
bool unchanged(const Held& entry) {
    return valuesOf(*entry.keeper) == entry.saved;
}

// Takes in what another Tallix saved since entry.base (see takeTheirs), this process's values
// as the file would hold them made without a copy while nothing changed here.
std::optional<QString> takeTheirsIn(QSettings& settings, Held& entry, const QByteArray& current) {
    if (unchanged(entry)) {
        const Outcome<Values> mine = parsed(entry.base);
        if (!mine.value)
            return mine.failure;
        if (std::optional<QString> failure = takeTheirs(settings, entry, *mine.value, current))
            return failure;
        entry.saved = valuesOf(*entry.keeper);
        return std::nullopt;
    }
    const Outcome<Formatted> ours = formatted(entry);
    if (!ours.value)
        return ours.failure;
    return takeTheirs(settings, entry, ours.value->values, current);
}

// QSettings on the values held in memory: every change reaches the file at a save, at
// QSettings' own deferred write, and when the object goes.
class HeldSettings : public QSettings {
  public:
    explicit HeldSettings(const QString& memory) : QSettings(memory, QSettings::IniFormat) {}
    // A change that failed said so at its own save; what is held is written by the next save.
    ~HeldSettings() override { static_cast<void>(save(*this)); }

  protected:
    bool event(QEvent* event) override {
        const bool handled = QSettings::event(event);
        // As above: follows a change whose own save said how it went.
        if (event->type() == QEvent::UpdateRequest)
            static_cast<void>(save(*this));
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

void watchWrites(std::function<void(Write)> watching) {
    const std::lock_guard guard(heldLock());
    watcher() = std::move(watching);
}

void mergeKeyWith(const QString& key, Merge merge) {
    const std::lock_guard guard(heldLock());
    merges()[key] = std::move(merge);
}

void setValue(QSettings& settings, const QString& key, const QVariant& value, const QVariant& base) {
    const std::lock_guard guard(heldLock());
    const QVariant now = settings.value(key);
    Held* const entry = heldAt(settings.fileName());
    if (now == base || !now.isValid()) {
        settings.setValue(key, value);
        return;
    }
    // Changed since its holder read it: by another reader that took in another Tallix's save, or
    // another holder. Held values are merged with the file at the save, others here.
    if (entry) {
        if (!entry->madeFrom.contains(key))
            entry->madeFrom.insert(key, base);
        settings.setValue(key, value);
        return;
    }
    const auto merge = merges().find(key);
    settings.setValue(key, merge != merges().end() ? merge->second(base, value, now) : value);
}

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
    const std::lock_guard guard(heldLock());
    const std::optional<QByteArray> current = readFile(path);
    if (!current)
        return inMemory(file, QStringLiteral("%1 can't be read").arg(path));
    auto found = heldByFile().find(path);
    if (found == heldByFile().end()) {
        const Outcome<Values> stored = parsed(*current);
        if (!stored.value)
            return inMemory(file, stored.failure, path);
        Held entry{path, QStringLiteral("/dev/null/held") + path, nullptr, *current, *stored.value};
        entry.keeper = new QSettings(entry.memory, QSettings::IniFormat);
        for (auto it = stored.value->cbegin(); it != stored.value->cend(); ++it)
            entry.keeper->setValue(it.key(), it.value());
        found = heldByFile().emplace(path, std::move(entry)).first;
    }
    Held& entry = found->second;
    auto settings = std::make_shared<HeldSettings>(entry.memory);
    // Another Tallix saved since: taken in now when it can be, else at the next save.
    if (*current != entry.base)
        static_cast<void>(takeTheirsIn(*settings, entry, *current));
    // What writes cut short left beside the file goes under its lock, once per run.
    WholeFile::removeLeftoversOnce(path, FileLock::besideFile(path));
    return settings;
}

std::optional<QString> save(QSettings& settings) {
    if (const QVariant leftAlone = settings.property(leftAloneProperty); leftAlone.isValid())
        return leftAlone.toString();
    const std::lock_guard guard(heldLock());
    Held* const entry = heldAt(settings.fileName());
    if (!entry)
        return saveOwnFile(settings);
    std::optional<QByteArray> current;
    // Nothing to write: what another Tallix saved meanwhile is taken in all the same.
    if (unchanged(*entry)) {
        current = readFile(entry->file);
        if (!current)
            return QStringLiteral("%1 can't be read").arg(entry->file);
        entry->madeFrom.clear();
        return *current == entry->base ? std::nullopt : takeTheirsIn(settings, *entry, *current);
    }
    Outcome<Formatted> ours = formatted(*entry);
    if (!ours.value)
        return ours.failure;
    current = readFile(entry->file);
    if (!current)
        return QStringLiteral("%1 can't be read").arg(entry->file);
    if (ours.value->bytes == *current) {
        entry->base = *current;
        entry->saved = ours.value->held;
        entry->madeFrom.clear();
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
    WholeFile::removeLeftoversOnce(entry->file, FileLock::besideFile(entry->file), true);
    // Read again under the lock: another Tallix may have saved since.
    current = readFile(entry->file);
    if (!current)
        return QStringLiteral("%1 can't be read").arg(entry->file);
    if (*current != entry->base || !entry->madeFrom.empty()) {
        if (std::optional<QString> failure = takeTheirs(settings, *entry, ours.value->values, *current))
            return failure;
        ours = formatted(*entry);
        if (!ours.value)
            return ours.failure;
    }
    if (ours.value->bytes == *current) {
        entry->saved = ours.value->held;
        return std::nullopt;
    }
    tell(Write::file);
    if (std::optional<QString> failure = WholeFile::write(entry->file, ours.value->bytes))
        return failure;
    entry->base = ours.value->bytes;
    entry->saved = ours.value->held;
    return std::nullopt;
}

std::optional<QString> saveHeld() {
    const std::lock_guard guard(heldLock());
    std::optional<QString> failure;
    for (auto& [file, entry] : heldByFile())
        if (std::optional<QString> reason = save(*entry.keeper); reason && !failure)
            failure = std::move(reason);
    return failure;
}

} // namespace tallix::SettingsFile
