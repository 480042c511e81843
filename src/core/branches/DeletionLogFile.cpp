#include "core/branches/DeletionLogFile.h"

#include "core/files/FileLock.h"
#include "core/files/OwnedFd.h"
#include "core/files/ProcessMark.h"
#include "core/files/SystemError.h"
#include "core/files/UnreadableFile.h"
#include "core/files/WholeFile.h"
#include "core/format/Formatting.h"
#include "core/system/AppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <mutex>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix::DeletionLogFile {

QString marksFolder(const QString& file) {
    return QFileInfo(file).path() + QStringLiteral("/running");
}

QString fullFor(const QString& file, const DeletionLog::Shortage& shortage) {
    QString text = QStringLiteral("Tallix's record of cleared rows is full: it needs %1 more room for this.")
                       .arg(Formatting::fileCount(shortage.bytes));
    if (shortage.restores == 1)
        text += QStringLiteral(" Restoring a row from Recently Deleted makes that room.");
    else if (shortage.restores)
        text += QStringLiteral(" Restoring any %1 rows from Recently Deleted makes that room.")
                    .arg(QLocale().toString(*shortage.restores));
    if (shortage.roomBy)
        text +=
            QStringLiteral(" Rows leave the record %1 days after they were cleared, beyond the newest %2, "
                           "which makes that room by %3.")
                .arg(std::chrono::duration_cast<std::chrono::days>(DeletionLog::keptAtLeast).count())
                .arg(DeletionLog::cap)
                .arg(QLocale().toString(shortage.roomBy->toLocalTime().date(), QLocale::LongFormat));
    return text +
           QStringLiteral(" Moving %1 aside makes room at once, after which the rows it holds can't be "
                          "restored.")
               .arg(file);
}

namespace {

// What processes killed midway left goes, once per process: the writes of the log cut short,
// under the log's lock (the caller's, or one taken now when no one holds it), also before any
// log was ever written whole; and the marks of ended processes.
void tidy(const QString& file, bool lockHeld) {
    WholeFile::removeLeftoversOnce(file, FileLock::besideFile(file), lockHeld);
    ProcessMark::removeEndedOnce(marksFolder(file));
}

} // namespace

namespace {

// The log's records, and where those that can't be read lie in it: runs of elements side by side.
struct Scan {
    Reading reading;
    QList<DeletionLog::Elements::Place> unread;
    // The whole file, where it was read whole, with where each record lies in it.
    std::optional<DeletionLog::Written> whole;
    // Its records' bytes are what this process encoded for them (it wrote the file as it is).
    bool encodedHere = false;
};

Scan unreadable() {
    return {{State::unreadable, {}, 0}, {}, {}, false};
}

// What this process last read or wrote of a log: the file whole, with its records. While the file
// holds those very bytes (another Tallix may have replaced it since, under the lock), a read takes
// the records without decoding them, and a write takes the bytes of each record it did not change.
struct Known {
    QString file;
    qint64 bound = 0;
    DeletionLog::Written log;
    bool encodedHere = false;
};

std::mutex knownLock;

// A few logs (tests use many), the last used last.
QList<Known>& knownLogs() {
    static QList<Known> logs;
    return logs;
}

std::optional<Known> knownFor(const QString& file, qint64 bound) {
    const std::lock_guard guard(knownLock);
    for (const Known& known : std::as_const(knownLogs()))
        if (known.file == file && known.bound == bound)
            return known;
    return std::nullopt;
}

void forget(const QString& file) {
    const std::lock_guard guard(knownLock);
    knownLogs().removeIf([&file](const Known& known) { return known.file == file; });
}

void remember(Known known) {
    const std::lock_guard guard(knownLock);
    QList<Known>& logs = knownLogs();
    logs.removeIf([&known](const Known& other) { return other.file == known.file; });
    if (logs.size() >= 4)
        logs.removeFirst();
    logs.append(std::move(known));
}

// Our own file, but in a folder the user can write: no links, only the user's.
int openLog(const QString& file) {
    const int fd =
        ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    struct stat info{};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
                    info.st_size > maximumScannedBytes)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<QByteArray> readAt(int fd, qint64 offset, qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < size) {
        const ssize_t n = ::pread(fd, bytes.data() + filled, size_t(size - filled), off_t(offset + filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        filled += n;
    }
    return bytes;
}

// The file whole, when it is no bigger than a log a reader keeps (and does not grow while read).
std::optional<QByteArray> readWhole(int fd, qint64 bound) {
    struct stat info{};
    if (::fstat(fd, &info) != 0 || info.st_size > bound + 1024)
        return std::nullopt;
    const qint64 size = info.st_size;
    // One byte past the size it had: a file grown since is no whole read.
    std::optional<QByteArray> bytes = WholeFile::readAt(fd, 0, size + 1);
    if (bytes && bytes->size() > size)
        return std::nullopt;
    return bytes;
}

Scan scanned(int fd, qint64 bound) {
    Scan scan;
    scan.reading.state = State::read;
    // A log a reader keeps whole is read at once and kept whole, so that the next look at it, and
    // the next write, need only compare it.
    std::optional<QByteArray> whole = readWhole(fd, bound);
    if (whole) {
        scan.whole.emplace();
        scan.whole->bytes = *whole;
    }
    DeletionLog::Elements elements;
    qint64 kept = 2; // the brackets
    bool afterUnread = false;
    qsizetype decodings = 0;
    // A record the reader would not keep, past the bound or not one, goes into the run before it.
    const auto unread = [&](const DeletionLog::Elements::Place& place) {
        ++scan.reading.unreadableRecords;
        if (afterUnread)
            scan.unread.last().size = place.offset + place.size - scan.unread.last().offset;
        else
            scan.unread.append(place);
        afterUnread = true;
    };
    // False when the file can't be read.
    const auto take = [&](QByteArrayView bytes) {
        if (!elements.feed(bytes))
            return false;
        for (const DeletionLog::Elements::Place& place : elements.take()) {
            const qint64 separator = scan.reading.records.isEmpty() ? 0 : 1;
            if (kept + separator + place.size > bound) {
                unread(place);
                continue;
            }
            const std::optional<QByteArray> element =
                whole ? std::optional(whole->sliced(place.offset, place.size))
                      : readAt(fd, place.offset, place.size);
            if (!element)
                return false;
            ++decodings;
            const QJsonDocument document = QJsonDocument::fromJson(*element);
            std::optional<DeletionRecord> record =
                document.isObject() ? DeletionRecord::fromJson(document.object()) : std::nullopt;
            if (!record) {
                unread(place);
                continue;
            }
            // Written back, a record takes no more than it does here: compact, and only the keys
            // it reads.
            kept += separator + place.size;
            scan.reading.records.append(std::move(*record));
            if (scan.whole)
                scan.whole->places.append(place);
            afterUnread = false;
        }
        return true;
    };
    const auto decoded = qScopeGuard([&decodings] { DeletionLog::coded(decodings, 0); });
    if (whole) {
        if (!take(*whole))
            return unreadable();
    } else {
        QByteArray buffer(64 * 1024, Qt::Uninitialized);
        qint64 total = 0;
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), size_t(buffer.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return unreadable();
            if (n == 0)
                break;
            total += n;
            if (total > maximumScannedBytes || !take(QByteArrayView(buffer.constData(), n)))
                return unreadable();
        }
    }
    if (!elements.ended())
        return unreadable();
    if (scan.whole)
        scan.whole->records = scan.reading.records;
    return scan;
}

Scan scanFile(const QString& file, OwnedFd& fd, qint64 bound) {
    struct stat info{};
    if (::lstat(QFile::encodeName(file).constData(), &info) != 0 && errno == ENOENT)
        return {};
    fd.reset(openLog(file));
    if (!fd.valid())
        return unreadable();
    // The very bytes read or written last: their records, as they were then. (The look reads at
    // positions: the scan below still starts at the file's start.)
    if (const std::optional<Known> known = knownFor(file, bound)) {
        struct stat opened{};
        if (::fstat(fd.get(), &opened) == 0 && opened.st_size == known->log.bytes.size())
            if (const std::optional<QByteArray> bytes = readWhole(fd.get(), bound);
                bytes && *bytes == known->log.bytes) {
                Scan scan;
                scan.reading = {State::read, known->log.records, 0};
                scan.whole = known->log;
                scan.encodedHere = known->encodedHere;
                return scan;
            }
    }
    Scan scan = scanned(fd.get(), bound);
    if (scan.reading.state == State::read && scan.unread.isEmpty() && scan.whole)
        remember({file, bound, *scan.whole, false});
    else
        forget(file);
    return scan;
}

// The runs as one array, a piece at a time.
std::optional<QString> copyRuns(int from, const QList<DeletionLog::Elements::Place>& runs, int into) {
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (std::optional<QString> failure = WholeFile::writeAll(into, i == 0 ? "[" : ","))
            return failure;
        for (qint64 done = 0; done < runs[i].size;) {
            const ssize_t n =
                ::pread(from, buffer.data(), size_t(std::min<qint64>(buffer.size(), runs[i].size - done)),
                        off_t(runs[i].offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return SystemError::text(n < 0 ? errno : EIO);
            if (std::optional<QString> failure =
                    WholeFile::writeAll(into, QByteArrayView(buffer.constData(), n)))
                return failure;
            done += n;
        }
    }
    return WholeFile::writeAll(into, "]");
}

} // namespace

Reading read(const QString& file, qint64 bound) {
    if (file.isEmpty())
        return {};
    // The first read of a run tidies, when no one holds the lock; else the first change does.
    tidy(file, false);
    OwnedFd fd(-1);
    return scanFile(file, fd, DeletionLog::keptBytes(bound)).reading;
}

Changed change(const QString& file, const QList<DeletionLog::Change>& changes, const QDateTime& now,
               bool writeAlways, qint64 bound) {
    Changed result;
    if (file.isEmpty()) {
        result.records = DeletionLog::applied({}, changes, now);
        result.failure = QStringLiteral("Tallix has no place for its record.");
        return result;
    }
    const QString folder = QFileInfo(file).path();
    const bool writes = writeAlways || !changes.isEmpty();
    if (writes && !AppPaths::ensurePrivateDirectory(folder)) {
        result.records = DeletionLog::applied(read(file, bound).records, changes, now);
        result.failure = QStringLiteral("Tallix couldn't make the folder %1.").arg(folder);
        return result;
    }
    const FileLock::Taken lock = FileLock::take(FileLock::besideFile(file));
    // Without the lock another process may be writing: what this one would write could drop
    // its records.
    if (!lock.lock && (writes || QFileInfo::exists(folder))) {
        result.failure =
            lock.busy
                ? FileLock::busyMessage()
                : QStringLiteral("Tallix couldn't take the lock on %1.").arg(FileLock::besideFile(file));
        const Reading reading = read(file, bound);
        if (reading.state != State::unreadable)
            result.records = DeletionLog::applied(reading.records, changes, now);
        return result;
    }
    if (lock.lock)
        tidy(file, true);
    OwnedFd fd(-1);
    Scan scan = scanFile(file, fd, DeletionLog::keptBytes(bound));
    bool rewrites = writes;
    if (scan.reading.state == State::unreadable) {
        const UnreadableFile::SetAside aside = UnreadableFile::setAside(file, now);
        result.setAside = aside.keptAs;
        if (!aside.cleared) {
            result.failure = QStringLiteral("Tallix couldn't set aside %1, which it can't read.").arg(file);
            return result;
        }
        scan = {};
    } else if (!scan.unread.isEmpty()) {
        // Kept on their own before the log is written without them.
        const UnreadableFile::SetAside aside = UnreadableFile::keepApart(
            file, now, [&](int into) { return copyRuns(fd.get(), scan.unread, into); });
        if (!aside.cleared) {
            result.failure =
                QStringLiteral("Tallix couldn't set aside the records in %1 it can't read.").arg(file);
            return result;
        }
        result.setAside = aside.keptAs;
        result.unreadableRecords = scan.reading.unreadableRecords;
        rewrites = true;
    }
    // Under the lock, whether a restorer still runs is asked as the change is applied.
    result.records = DeletionLog::applied(
        std::move(scan.reading.records), changes, now,
        [marks = marksFolder(file)](const QUuid& mark) { return ProcessMark::isLive(marks, mark); },
        &result.claimedOver);
    if (!rewrites)
        return result;
    // The records this process encoded last, where the log still holds them as it wrote them.
    const DeletionLog::Written* const earlier = scan.encodedHere && scan.whole ? &*scan.whole : nullptr;
    std::optional<DeletionLog::Fitted> fitted = DeletionLog::fitted(*result.records, changes, bound, earlier);
    if (!fitted) {
        const bool clears =
            std::any_of(changes.cbegin(), changes.cend(), [](const DeletionLog::Change& change) {
                return change.kind == DeletionLog::Change::Kind::begun ||
                       change.kind == DeletionLog::Change::Kind::finished;
            });
        result.failure = clears ? fullFor(file, DeletionLog::shortage(*result.records, changes, bound))
                                : QStringLiteral("Tallix's record of cleared rows has no room for it.");
        return result;
    }
    result.failure = WholeFile::write(file, fitted->bytes);
    if (result.failure) {
        forget(file);
    } else {
        DeletionLog::wrote(fitted->bytes.size());
        remember({file, DeletionLog::keptBytes(bound), *fitted, true});
    }
    result.records = std::move(fitted->records);
    return result;
}

} // namespace tallix::DeletionLogFile
