#include "core/cleanup/ClearReviewText.h"

#include "core/branches/BoardText.h"
#include "core/cleanup/CleanupState.h"
#include "core/format/Formatting.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace tallix::ClearReviewText {

const QString note =
    QStringLiteral("Each one is checked again just before it goes, and left alone if anything "
                   "changed. Cache and build folders such as node_modules go whatever changed inside "
                   "them; every other ignored file is compared with what you reviewed. Nothing on "
                   "GitHub or any other remote is touched.");
const QString footer = QStringLiteral("Undo brings back branches and folders, not caches or ignored files.");
const QString sheetName = QStringLiteral("Review and Clear");
const QString clearWaiting = QStringLiteral("Clear");

namespace {

qint64 measured(const WorkItem& item) {
    return item.size ? item.size->totalBytes : 0;
}

} // namespace

QString headline(qint64 bytes, qsizetype ticked) {
    if (bytes >= 1)
        return QStringLiteral("Free about ") + Formatting::fileCount(bytes);
    if (ticked >= 1)
        return QStringLiteral("Tidy ") + CleanupText::items(ticked);
    return QStringLiteral("Nothing ticked yet");
}

std::optional<QString> diskLine(const std::optional<DiskSpace>& disk, qint64 bytes) {
    if (!disk)
        return std::nullopt;
    qint64 after = 0;
    if (__builtin_add_overflow(disk->availableBytes, bytes, &after))
        after = std::numeric_limits<qint64>::max();
    return Formatting::fileCount(disk->availableBytes) + QStringLiteral(" free now, about ") +
           Formatting::fileCount(after) + QStringLiteral(" after.");
}

QString clearButton(qsizetype ticked) {
    if (ticked == 1)
        return QStringLiteral("Clear 1 Item");
    return QStringLiteral("Clear ") + QString::number(ticked) + QStringLiteral(" Items");
}

QString listing(qsizetype items) {
    return QStringLiteral("Listing ") + CleanupText::items(items) + QStringLiteral("\u2026");
}

WorkRows groupItems(const WorkRows& items, ClearGroup group, const QDateTime& now) {
    WorkRows kept;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (clearGroup(items.at(i), now) == group)
            kept.append(items, i);
    return kept;
}

WorkRows listingOrder(const WorkRows& items) {
    std::vector<qsizetype> places(size_t(items.size()));
    for (size_t i = 0; i < places.size(); ++i)
        places[i] = qsizetype(i);
    WorkRows ordered;
    ordered.reserve(items.size());
    for (const qsizetype place : listingOrder(items, std::move(places)))
        ordered.append(items, place);
    return ordered;
}

std::vector<qsizetype> listingOrder(const WorkRows& rows, std::vector<qsizetype> places, QStringList* ids) {
    // Ordered by what each row is sorted on, read once into one list: a sort of thousands compares
    // them a few dozen times each, and never looks a row up again.
    struct Key {
        qint64 bytes;
        const QString* id;
        qsizetype place;
    };
    std::vector<Key> keys;
    keys.reserve(places.size());
    for (const qsizetype place : places) {
        const WorkItem& item = rows.at(place);
        keys.push_back({measured(item), &item.id, place});
    }
    // Ids are unique in a snapshot, so this order is total and needs no stable sort.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.bytes != b.bytes)
            return a.bytes > b.bytes;
        return *a.id < *b.id;
    });
    if (ids) {
        ids->clear();
        ids->reserve(qsizetype(keys.size()));
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        places[i] = keys[i].place;
        if (ids)
            ids->append(*keys[i].id);
    }
    return places;
}

qint64 groupTotal(const WorkRows& items) {
    qint64 total = 0;
    for (const WorkItem& item : items) {
        if (!item.size || item.size->totalBytes <= 0)
            continue;
        if (__builtin_add_overflow(total, item.size->totalBytes, &total))
            return std::numeric_limits<qint64>::max();
    }
    return total;
}

QString groupTitleLine(ClearGroup group, qsizetype count) {
    return ClearGroupText::cardTitle(group, count);
}

QString groupSize(qint64 total) {
    return total >= 1 ? Formatting::fileCount(total) : QStringLiteral("No space");
}

QString foldLabel(bool open, qsizetype count) {
    return (open ? QStringLiteral("Hide the ") : QStringLiteral("Show the ")) + QString::number(count);
}

QString removalText(const WorkItem& item, const QDateTime& now) {
    QStringList parts{item.branch.value_or(QStringLiteral("No branch")),
                      QStringLiteral("removes ") + Formatting::list(item.whatDeleteRemoves())};
    if (item.size && item.size->totalBytes > 0)
        parts.append((item.size->isPartial ? QStringLiteral("at least ") : QString()) +
                     Formatting::fileCount(item.size->totalBytes));
    if (const std::optional<QDateTime> used = item.lastUsedAt())
        parts.append(QStringLiteral("used ") + BoardText::age(*used, now));
    return parts.join(QStringLiteral(" \u00b7 "));
}

} // namespace tallix::ClearReviewText
