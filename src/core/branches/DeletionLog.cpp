#include "core/branches/DeletionLog.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tallix::DeletionLog {

std::optional<QList<DeletionRecord>> decoded(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    QList<DeletionRecord> records;
    records.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            return std::nullopt;
        std::optional<DeletionRecord> record = DeletionRecord::fromJson(value.toObject());
        if (!record)
            return std::nullopt;
        records.append(std::move(*record));
    }
    return records;
}

QByteArray encoded(const QList<DeletionRecord>& records) {
    QJsonArray array;
    for (const DeletionRecord& record : records)
        array.append(record.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<DeletionRecord> inserted(QList<DeletionRecord> records, DeletionRecord record, const QDateTime& now) {
    records.prepend(std::move(record));
    const qint64 minimumAge = qint64(std::chrono::milliseconds(keptAtLeast).count());
    while (records.size() > cap) {
        const QDateTime& oldest = records.constLast().deletedAt;
        // A date in the future is young too: a clock set back must not cost a record.
        if (!oldest.isValid() || oldest.msecsTo(now) < minimumAge)
            break;
        records.removeLast();
    }
    return records;
}

QString asideName(const QString& log, const QDateTime& now, int attempt) {
    QString name =
        log + QStringLiteral(".unreadable-") + now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    if (attempt > 1)
        name += u'-' + QString::number(attempt);
    return name;
}

} // namespace tallix::DeletionLog
