#include "core/branches/DeletionLog.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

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
    return encodedReusing(records, nullptr).bytes;
}

Written encodedReusing(QList<DeletionRecord> records, const Written* earlier) {
    // A compact array is its compact elements between brackets, a comma apart: each record's
    // bytes stand alone.
    QHash<QUuid, qsizetype> earlierAt;
    if (earlier) {
        earlierAt.reserve(earlier->records.size());
        for (qsizetype at = earlier->records.size() - 1; at >= 0; --at)
            earlierAt.insert(earlier->records.at(at).id, at);
    }
    Written written;
    written.places.reserve(records.size());
    qsizetype encodings = 0;
    QByteArray& bytes = written.bytes;
    bytes.reserve(earlier ? earlier->bytes.size() + 1024 : 2);
    bytes.append('[');
    for (const DeletionRecord& record : std::as_const(records)) {
        if (!written.places.isEmpty())
            bytes.append(',');
        const qint64 offset = bytes.size();
        const auto same = earlierAt.constFind(record.id);
        if (same != earlierAt.cend() && earlier->records.at(*same) == record) {
            const Elements::Place& place = earlier->places.at(*same);
            bytes.append(QByteArrayView(earlier->bytes).sliced(place.offset, place.size));
        } else {
            bytes.append(QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact));
            ++encodings;
        }
        written.places.append({offset, bytes.size() - offset});
    }
    bytes.append(']');
    written.records = std::move(records);
    coded(0, encodings);
    return written;
}

QList<DeletionRecord> capped(QList<DeletionRecord> records, const QDateTime& now) {
    const auto finished = [](const DeletionRecord& record) { return !record.underWay && !record.restoring; };
    qsizetype count = std::count_if(records.cbegin(), records.cend(), finished);
    const qint64 minimumAge = qint64(std::chrono::milliseconds(keptAtLeast).count());
    // Read through a const view: a list shared with the log as read is copied only to drop one.
    for (qsizetype at = records.size() - 1; at >= 0 && count > cap; --at) {
        if (!finished(records.at(at)))
            continue;
        const QDateTime& oldest = records.at(at).deletedAt;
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
    if (changes.isEmpty())
        return capped(std::move(records), now);
    // Records are found by id through an index, never by a search of the log: a clearing hands
    // thousands of changes at once to a log of thousands of records. What goes in front is
    // gathered apart and what leaves is only marked, so that no change moves the rest.
    struct Place {
        bool inFront = false;
        qsizetype at = 0;
    };
    QHash<QUuid, Place> places;              // the first record of each id changes name
    QHash<qsizetype, qsizetype> sameIdAfter; // a log holding an id twice: where the next one is
    for (const Change& change : changes)
        places.insert(change.record.id, {false, -1});
    QHash<QUuid, qsizetype> lastOf;
    for (qsizetype at = 0; at < records.size(); ++at) {
        const QUuid& id = records.at(at).id;
        const auto named = places.find(id);
        if (named == places.end())
            continue;
        if (named->at < 0)
            named->at = at;
        else
            sameIdAfter.insert(lastOf.value(id), at);
        lastOf.insert(id, at);
    }
    QList<DeletionRecord> front; // oldest first
    QList<bool> gone(records.size(), false), goneInFront;
    // The log's records a change takes, by place: the rest are never written to, so a log shared
    // with what was read is copied once, as the result is made, rather than taken apart.
    QHash<qsizetype, DeletionRecord> changedAt;
    const auto inLog = [&](qsizetype at) {
        auto changed = changedAt.find(at);
        if (changed == changedAt.end())
            changed = changedAt.insert(at, records.at(at));
        return &*changed;
    };
    for (const Change& change : changes) {
        looked(1);
        Place& place = places[change.record.id];
        const bool there = place.at >= 0;
        DeletionRecord* const at = !there ? nullptr : place.inFront ? &front[place.at] : inLog(place.at);
        const auto prepend = [&] {
            front.append(change.record);
            goneInFront.append(false);
            place = {true, front.size() - 1};
        };
        const auto erase = [&] {
            if (place.inFront) {
                goneInFront[place.at] = true;
                place.at = -1;
            } else {
                gone[place.at] = true;
                place.at = sameIdAfter.value(place.at, -1);
            }
        };
        switch (change.kind) {
        case Change::Kind::begun:
            if (!there)
                prepend();
            break;
        case Change::Kind::finished:
            if (there)
                *at = change.record;
            else
                prepend();
            break;
        case Change::Kind::replaced:
            if (there)
                *at = change.record;
            break;
        case Change::Kind::settled:
            if (!there || !change.seen || *at != *change.seen)
                break;
            if (change.dropsIt)
                erase();
            else
                *at = change.record;
            break;
        case Change::Kind::dropped:
            if (there)
                erase();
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
    QList<DeletionRecord> result;
    result.reserve(front.size() + records.size());
    for (qsizetype at = front.size() - 1; at >= 0; --at)
        if (!goneInFront[at])
            result.append(std::move(front[at]));
    for (qsizetype at = 0; at < records.size(); ++at) {
        if (gone.at(at))
            continue;
        const auto changed = changedAt.find(at);
        result.append(changed != changedAt.end() ? std::move(*changed) : records.at(at));
    }
    return capped(std::move(result), now);
}

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

bool Elements::feed(QByteArrayView bytes) {
    for (const char c : bytes) {
        if (!step(c)) {
            m_phase = Phase::broken;
            return false;
        }
        ++m_at;
    }
    return m_phase != Phase::broken;
}

bool Elements::step(char c) {
    switch (m_phase) {
    case Phase::broken:
        return false;
    case Phase::beforeArray:
        if (blank(c))
            return true;
        m_phase = Phase::beforeElement;
        m_mayClose = true;
        return c == '[';
    case Phase::beforeElement:
        if (blank(c))
            return true;
        if (c == ']' && m_mayClose) {
            m_phase = Phase::afterArray;
            return true;
        }
        if (c == ',' || c == ']')
            return false;
        m_phase = Phase::inElement;
        m_mayClose = false;
        m_start = m_at;
        m_opening = c;
        m_depth = c == '{' || c == '[' ? 1 : 0;
        m_inString = c == '"';
        m_escaped = false;
        return true;
    case Phase::inElement:
        if (m_inString) {
            if (m_escaped)
                m_escaped = false;
            else if (c == '\\')
                m_escaped = true;
            else if (c == '"')
                m_inString = false;
            if (!m_inString && m_opening == '"') {
                m_found.append({m_start, m_at + 1 - m_start});
                m_phase = Phase::afterElement;
            }
            return true;
        }
        if (m_depth == 0) {
            // A number or a word ends where the array goes on.
            if (!blank(c) && c != ',' && c != ']')
                return true;
            m_found.append({m_start, m_at - m_start});
            m_phase = Phase::afterElement;
            return step(c);
        }
        if (c == '"')
            m_inString = true;
        else if (c == '{' || c == '[')
            ++m_depth;
        else if ((c == '}' || c == ']') && --m_depth == 0) {
            m_found.append({m_start, m_at + 1 - m_start});
            m_phase = Phase::afterElement;
        }
        return true;
    case Phase::afterElement:
        if (blank(c))
            return true;
        if (c == ',') {
            m_phase = Phase::beforeElement;
            return true;
        }
        if (c == ']') {
            m_phase = Phase::afterArray;
            return true;
        }
        return false;
    case Phase::afterArray:
        return blank(c);
    }
    return false;
}

namespace {

// The records a clearing's changes begin or finish.
QSet<QUuid> clearedBy(const QList<Change>& changes) {
    QSet<QUuid> cleared;
    for (const Change& change : changes)
        if (change.kind == Change::Kind::begun || change.kind == Change::Kind::finished)
            cleared.insert(change.record.id);
    return cleared;
}

// The cleared records without their worktree's own files, named among those not kept.
void dropFilesOf(QList<DeletionRecord>& records, const QSet<QUuid>& cleared) {
    for (DeletionRecord& record : records) {
        if (!cleared.contains(record.id) || !record.worktreeFiles || record.worktreeFiles->isEmpty())
            continue;
        for (auto it = record.worktreeFiles->constBegin(); it != record.worktreeFiles->constEnd(); ++it)
            if (!record.worktreeFilesNotKept.contains(it.key()))
                record.worktreeFilesNotKept.append(it.key());
        record.worktreeFiles->clear();
    }
}

bool isFinished(const DeletionRecord& record) {
    return !record.underWay && !record.restoring;
}

} // namespace

std::optional<Fitted> fitted(QList<DeletionRecord> records, const QList<Change>& changes, qint64 bound,
                             const Written* earlier) {
    const QSet<QUuid> cleared = clearedBy(changes);
    const qint64 limit = cleared.isEmpty() ? keptBytes(bound) : bound - roomForRestores(bound);
    Written written = encodedReusing(records, earlier);
    if (written.bytes.size() <= limit)
        return written;
    if (cleared.isEmpty())
        return std::nullopt;
    dropFilesOf(records, cleared);
    written = encodedReusing(std::move(records), earlier);
    if (written.bytes.size() > limit)
        return std::nullopt;
    return written;
}

Shortage shortage(QList<DeletionRecord> records, const QList<Change>& changes, qint64 bound) {
    const QSet<QUuid> cleared = clearedBy(changes);
    dropFilesOf(records, cleared);
    const Written written = encodedReusing(std::move(records), nullptr);
    Shortage found;
    found.bytes = std::max<qint64>(0, written.bytes.size() - (bound - roomForRestores(bound)));
    // What a record's leaving frees: its bytes and a comma.
    const auto freed = [&written](qsizetype at) { return written.places.at(at).size + 1; };
    QList<qint64> restorable;
    for (qsizetype at = 0; at < written.records.size(); ++at)
        if (isFinished(written.records.at(at)) && !cleared.contains(written.records.at(at).id))
            restorable.append(freed(at));
    // Whichever rows are restored, the smallest records free the least.
    std::sort(restorable.begin(), restorable.end());
    qint64 sum = 0;
    for (qsizetype count = 0; count < restorable.size() && !found.restores; ++count) {
        sum += restorable.at(count);
        if (sum >= found.bytes)
            found.restores = count + 1;
    }
    // The cap drops the oldest finished records first, each once it is old enough, while more
    // than cap stay.
    qsizetype finished = std::count_if(written.records.cbegin(), written.records.cend(), isFinished);
    qint64 dropped = 0;
    QDateTime by;
    for (qsizetype at = written.records.size() - 1; at >= 0 && finished > cap && dropped < found.bytes;
         --at) {
        const DeletionRecord& record = written.records.at(at);
        if (!isFinished(record))
            continue;
        if (!record.deletedAt.isValid())
            break;
        const QDateTime old = record.deletedAt.addMSecs(std::chrono::milliseconds(keptAtLeast).count());
        by = by.isValid() ? std::max(by, old) : old;
        dropped += freed(at);
        --finished;
    }
    if (dropped >= found.bytes && by.isValid())
        found.roomBy = by;
    return found;
}

} // namespace tallix::DeletionLog
