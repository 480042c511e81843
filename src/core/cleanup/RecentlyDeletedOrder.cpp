#include "core/cleanup/RecentlyDeletedOrder.h"

#include "core/format/NaturalOrder.h"

#include <QHash>
#include <QUuid>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace tallix::RecentlyDeletedOrder {

QList<qsizetype> order(const QList<DeletionRecord>& records) {
    struct Entry {
        qsizetype at = 0;
        qint64 time = 0;
        qsizetype group = 0;
        qsizetype rank = 0; // the place by time
        qsizetype key = 0;  // where the name's key starts in keys
        qsizetype keySize = 0;
    };
    std::vector<Entry> entries(std::size_t(records.size()));
    for (qsizetype at = 0; at < records.size(); ++at) {
        const QDateTime& deletedAt = records.at(at).deletedAt;
        Entry& entry = entries[std::size_t(at)];
        entry.at = at;
        entry.time = deletedAt.isValid() ? deletedAt.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    }
    // Ties kept as the log lists them (std::stable_sort trips a deprecation in this standard
    // library). The log lists its records newest first already, as a rule.
    const auto newerFirst = [](const Entry& a, const Entry& b) {
        return a.time != b.time ? a.time > b.time : a.at < b.at;
    };
    if (!std::is_sorted(entries.begin(), entries.end(), newerFirst))
        std::sort(entries.begin(), entries.end(), newerFirst);
    const qint64 gap = std::chrono::milliseconds(together).count();
    // Blocks numbered as their newest record comes: a run's by its id, the earlier builds' records
    // by their times among themselves alone.
    QHash<QUuid, qsizetype> runs;
    qsizetype blocks = 0;
    const Entry* earlier = nullptr; // the last record seen that names no run
    // The names' keys once each, in one buffer, as thousands of comparisons read them.
    QByteArray keys;
    keys.reserve(records.size() * 40);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& entry = entries[i];
        entry.rank = qsizetype(i);
        entry.key = keys.size();
        const DeletionRecord& record = records.at(entry.at);
        NaturalOrder::appendKey(record.displayName, keys);
        entry.keySize = keys.size() - entry.key;
        if (record.clearing) {
            auto run = runs.find(*record.clearing);
            if (run == runs.end())
                run = runs.insert(*record.clearing, blocks++);
            entry.group = *run;
            continue;
        }
        // Unsigned: the difference of any two times (an invalid one the least) fits.
        const bool apart = !earlier || quint64(earlier->time) - quint64(entry.time) > quint64(gap);
        entry.group = apart ? blocks++ : earlier->group;
        earlier = &entry;
    }
    const char* const bytes = keys.constData();
    std::sort(entries.begin(), entries.end(), [&records, bytes](const Entry& a, const Entry& b) {
        if (a.group != b.group)
            return a.group < b.group;
        const int byKey =
            std::memcmp(bytes + a.key, bytes + b.key, std::size_t(std::min(a.keySize, b.keySize)));
        if (byKey != 0)
            return byKey < 0;
        if (a.keySize != b.keySize)
            return a.keySize < b.keySize;
        const DeletionRecord& first = records.at(a.at);
        const DeletionRecord& second = records.at(b.at);
        if (const int exactly = first.displayName.compare(second.displayName); exactly != 0)
            return exactly < 0;
        if (const int byRepository = NaturalOrder::compare(first.repositoryName, second.repositoryName);
            byRepository != 0)
            return byRepository < 0;
        return a.rank < b.rank;
    });
    QList<qsizetype> places;
    places.reserve(records.size());
    for (const Entry& entry : entries)
        places.append(entry.at);
    return places;
}

} // namespace tallix::RecentlyDeletedOrder
