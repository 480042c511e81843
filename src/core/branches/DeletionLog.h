#pragma once
// The deletion log: the records of cleared rows, newest first, from which they can be
// restored. Read strictly, because a log that does not decode is set aside rather than
// overwritten.
#include "core/git/DeletionRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace tallix::DeletionLog {

// Records beyond this many are dropped, oldest first, once they are old enough.
inline constexpr int cap = 50;
// A record this young is never dropped, whatever the cap says.
inline constexpr std::chrono::seconds keptAtLeast{14 * 24 * 3600};
// A bigger file is not read.
inline constexpr qint64 maximumFileBytes = 16 * 1024 * 1024;

// Nothing unless the bytes are one JSON array whose every element is a whole record.
std::optional<QList<DeletionRecord>> decoded(const QByteArray& bytes);
QByteArray encoded(const QList<DeletionRecord>& records);

// The record put in front; then, while more than cap remain, the oldest dropped as long as
// it was deleted at least keptAtLeast before now.
QList<DeletionRecord> inserted(QList<DeletionRecord> records, DeletionRecord record, const QDateTime& now);

// Where an unreadable log is moved before a new one is written: "<log>.unreadable-" and the
// UTC time, with "-2", "-3", … when that name is taken.
QString asideName(const QString& log, const QDateTime& now, int attempt = 1);

} // namespace tallix::DeletionLog
