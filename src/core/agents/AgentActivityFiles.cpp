#include "core/agents/AgentActivityFiles.h"

#include <QFile>
#include <QTime>

#include <fcntl.h>
#include <sys/stat.h>

namespace tallix::AgentActivityFiles {

namespace {

// Reads appended while the tail is read come in pieces of this size.
constexpr qint64 kGrowthChunk = 64 * 1024;

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The number written by the count digits at position, or -1.
int digits(QStringView text, qsizetype position, qsizetype count) {
    if (position + count > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = position; i < position + count; ++i) {
        if (!isDigit(text[i]))
            return -1;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return value;
}

bool isAt(QStringView text, qsizetype position, char16_t c) {
    return position < text.size() && text[position] == c;
}

} // namespace

QDateTime distantPast() {
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

QDateTime Attributes::modifiedAt() const {
    return QDateTime::fromMSecsSinceEpoch(modifiedSeconds * 1000 + modifiedNanoseconds / 1'000'000, Qt::UTC);
}

std::optional<Attributes> attributes(const QString& path) {
    struct statx info{};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                STATX_SIZE | STATX_MTIME, &info) != 0)
        return std::nullopt;
    Attributes result;
    if (info.stx_mask & STATX_SIZE)
        result.size = info.stx_size;
    if (info.stx_mask & STATX_MTIME) {
        result.modifiedSeconds = info.stx_mtime.tv_sec;
        result.modifiedNanoseconds = qint32(info.stx_mtime.tv_nsec);
    }
    return result;
}

std::optional<Tail> tail(const QString& path, qint64 maximumBytes) {
    const std::optional<OutsideFileHandle> file = OutsideFileHandle::open(path, OutsideFile::Links::follow);
    if (!file)
        return std::nullopt;
    return tail(*file, maximumBytes);
}

std::optional<Tail> tail(const OutsideFileHandle& file, qint64 maximumBytes) {
    const qint64 end = file.status().size;
    const qint64 bound = std::max<qint64>(maximumBytes, 0);
    const qint64 start = end > bound ? end - bound : 0;
    std::optional<QByteArray> data = file.read(start, end - start);
    if (!data)
        return std::nullopt;
    // Whatever the tool appended meanwhile belongs to the log too.
    const qint64 limit = data->size() + maximumGrowthBytes;
    while (data->size() < limit) {
        const std::optional<QByteArray> more =
            file.read(start + data->size(), std::min(kGrowthChunk, limit - data->size()));
        if (!more)
            return std::nullopt;
        if (more->isEmpty())
            break;
        data->append(*more);
    }
    return Tail{std::move(*data), end > bound};
}

QList<QByteArray> lines(const QByteArray& bytes, bool startsMidLine) {
    QList<QByteArray> result;
    for (const QByteArrayView line : lineViews(bytes, startsMidLine))
        result.append(line.toByteArray());
    return result;
}

QList<QByteArrayView> lineViews(QByteArrayView bytes, bool startsMidLine) {
    QList<QByteArrayView> result;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        if (end > start)
            result.append(bytes.sliced(start, end - start));
        start = end + 1;
    }
    if (startsMidLine && !result.isEmpty())
        result.removeFirst();
    return result;
}

std::optional<QDateTime> timestamp(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    const QStringView s(*text);
    // yyyy-MM-ddTHH:mm:ss
    const int year = digits(s, 0, 4);
    const int month = digits(s, 5, 2);
    const int day = digits(s, 8, 2);
    const int hour = digits(s, 11, 2);
    const int minute = digits(s, 14, 2);
    const int second = digits(s, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || !isAt(s, 4, u'-') ||
        !isAt(s, 7, u'-') || !isAt(s, 10, u'T') || !isAt(s, 13, u':') || !isAt(s, 16, u':'))
        return std::nullopt;
    qsizetype position = 19;

    int milliseconds = 0;
    if (isAt(s, position, u'.')) {
        ++position;
        const qsizetype first = position;
        while (position < s.size() && isDigit(s[position])) {
            // Digits past the third are cut, not rounded.
            if (position - first < 3)
                milliseconds = milliseconds * 10 + (s[position].unicode() - u'0');
            ++position;
        }
        const qsizetype count = position - first;
        if (count == 0)
            return std::nullopt;
        for (qsizetype i = count; i < 3; ++i)
            milliseconds *= 10;
    }

    int offsetSeconds = 0;
    if (isAt(s, position, u'Z')) {
        ++position;
    } else if (isAt(s, position, u'+') || isAt(s, position, u'-')) {
        const int sign = s[position] == u'-' ? -1 : 1;
        const int hours = digits(s, position + 1, 2);
        const int minutes = digits(s, position + 4, 2);
        if (hours < 0 || minutes < 0 || !isAt(s, position + 3, u':') || hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = sign * (hours * 3600 + minutes * 60);
        position += 6;
    } else {
        return std::nullopt;
    }
    if (position != s.size())
        return std::nullopt;

    const QDate date(year, month, day);
    const QTime time(hour, minute, second, milliseconds);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime result = QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

bool exists(const QString& path) {
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace tallix::AgentActivityFiles
