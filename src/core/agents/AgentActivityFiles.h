#pragma once
// Reading the logs and records other AI tools keep writing (session transcripts, session
// records, unified logs) without ever reading a whole, possibly huge, file: a cheap
// change key, the bounded end of a file, its lines, and the tools' time stamps.
// Stateless; safe on any thread. The file functions block: call them on the thread pool.
#include "core/files/OutsideFileHandle.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tallix::AgentActivityFiles {

// Earlier than any real time: 0001-01-01T00:00:00Z. Stands for a time nobody reported.
QDateTime distantPast();

// What decides whether a file changed since it was last read.
struct Attributes {
    static constexpr qint64 distantPastSeconds = -62'135'596'800;

    quint64 size = 0;
    // Kept to the nanosecond: a rewrite within one millisecond is still a change.
    qint64 modifiedSeconds = distantPastSeconds;
    qint32 modifiedNanoseconds = 0;

    // To the millisecond.
    QDateTime modifiedAt() const;

    friend bool operator==(const Attributes&, const Attributes&) = default;
};

struct Tail {
    QByteArray data;
    bool startsMidLine = false; // the read began inside the file
};

// Size and modification time of the item itself (a link reports its own); nothing when it
// cannot be examined. A size or time the file system does not report reads as 0 or the
// distant past.
std::optional<Attributes> attributes(const QString& path);

// Whether anything is at the path, links followed.
bool exists(const QString& path);

// How much of what is appended while a tail is read is read on. A kernel file reached
// through a link reports size 0 and reads on for gigabytes.
inline constexpr qint64 maximumGrowthBytes = 16 * 1024 * 1024;

// The last maximumBytes of the file (links followed), plus whatever was appended while
// reading, up to maximumGrowthBytes. Nothing when it cannot be opened or read, or is no
// regular file: a FIFO would block the reader, a device never end.
std::optional<Tail> tail(const QString& path, qint64 maximumBytes);
// The same from a file already open; its end is where it stood at open.
std::optional<Tail> tail(const OutsideFileHandle& file, qint64 maximumBytes);

// The non-empty lines, without their line feeds (a carriage return stays). When the bytes
// start mid-line, the first line is dropped: it may be the cut end of a longer one, and
// is dropped even when the cut fell on a line start.
QList<QByteArray> lines(const QByteArray& bytes, bool startsMidLine);
// The same lines as views into bytes, for readers that skip most of them unparsed.
QList<QByteArrayView> lineViews(QByteArrayView bytes, bool startsMidLine);

// An internet date-time ("2026-05-01T09:30:00Z", "…00.123456+02:00") as the tools write
// them: a fraction of any length, cut to milliseconds; nothing looser. Result in UTC.
std::optional<QDateTime> timestamp(const std::optional<QString>& text);

} // namespace tallix::AgentActivityFiles
