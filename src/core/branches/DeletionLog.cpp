#include "core/branches/DeletionLog.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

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

QList<DeletionRecord> capped(QList<DeletionRecord> records, const QDateTime& now) {
    const auto finished = [](const DeletionRecord& record) { return !record.underWay && !record.restoring; };
    qsizetype count = std::count_if(records.cbegin(), records.cend(), finished);
    const qint64 minimumAge = qint64(std::chrono::milliseconds(keptAtLeast).count());
    for (qsizetype at = records.size() - 1; at >= 0 && count > cap; --at) {
        if (!finished(records[at]))
            continue;
        const QDateTime& oldest = records[at].deletedAt;
        // A date in the future is young too: a clock set back must not cost a record.
        if (!oldest.isValid() || oldest.msecsTo(now) < minimumAge)
            break;
        records.removeAt(at);
        --count;
    }
    return records;
}

QList<DeletionRecord> applied(QList<DeletionRecord> records, const QList<Change>& changes,
                              const QDateTime& now, const IsLive& isLive,
                              QList<DeletionRecord>* claimedOver) {
    for (const Change& change : changes) {
        const auto at = std::find_if(records.begin(), records.end(),
                                     [&](const DeletionRecord& kept) { return kept.id == change.record.id; });
        const bool there = at != records.end();
        switch (change.kind) {
        case Change::Kind::begun:
            if (!there)
                records.prepend(change.record);
            break;
        case Change::Kind::finished:
            if (there)
                *at = change.record;
            else
                records.prepend(change.record);
            break;
        case Change::Kind::replaced:
            if (there)
                *at = change.record;
            break;
        case Change::Kind::settled:
            if (!there || !change.seen || *at != *change.seen)
                break;
            if (change.dropsIt)
                records.erase(at);
            else
                *at = change.record;
            break;
        case Change::Kind::dropped:
            if (there)
                records.erase(at);
            break;
        case Change::Kind::claimed:
            if (there && !at->underWay) {
                const bool heldElsewhere = at->restoring && at->heldBy &&
                                           at->heldBy != change.record.heldBy &&
                                           (!isLive || isLive(*at->heldBy));
                if (!heldElsewhere && *at != change.record) {
                    if (claimedOver)
                        claimedOver->append(*at);
                    *at = change.record;
                }
            }
            break;
        }
    }
    return capped(std::move(records), now);
}

} // namespace tallix::DeletionLog
