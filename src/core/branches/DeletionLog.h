#pragma once
// The deletion log: the records of cleared rows, newest first, from which they can be
// restored. Read strictly, because a log that does not decode is set aside rather than
// overwritten.
#include "core/git/clearing/DeletionRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace tallix::DeletionLog {

// Finished records beyond this many are dropped, oldest first, once they are old enough. A
// record under way or restoring neither counts nor goes.
inline constexpr int cap = 50;
// A record this young is never dropped, whatever the cap says.
inline constexpr std::chrono::seconds keptAtLeast{14 * 24 * 3600};
// The most a log holds: no more is written, and a reader keeps no more of one. Tests give a
// smaller bound, the same way, to every reader and writer of their log.
inline constexpr qint64 maximumFileBytes = 16 * 1024 * 1024;
// What a clearing's records leave free of the bound: a Restore's claim (its holder), its steps'
// notes and the reason it could not finish grow a record already there, and find room.
inline constexpr qint64 roomForRestores(qint64 bound) {
    return bound / 64;
}
// What a reader keeps of a log, and what a Restore's changes may fill: the bound and that room
// once more above it, so that a log an earlier build filled to the bound (it kept no room) still
// lets each of its records be restored, which makes room for more.
inline constexpr qint64 keptBytes(qint64 bound) {
    return bound + roomForRestores(bound);
}

// Nothing unless the bytes are one JSON array whose every element is a whole record.
std::optional<QList<DeletionRecord>> decoded(const QByteArray& bytes);
QByteArray encoded(const QList<DeletionRecord>& records);

// Called with how many records a read of the log decoded, or a write of it encoded, where a test
// counts them; none otherwise.
inline std::atomic<void (*)(qsizetype decoded, qsizetype encoded)> codingWatch{nullptr};
inline void coded(qsizetype decoded, qsizetype encoded) {
    if (const auto watch = codingWatch.load(std::memory_order_relaxed))
        watch(decoded, encoded);
}

// Called with the size of each whole write of the log, where a test or a bench counts them; none
// otherwise.
inline std::atomic<void (*)(qint64 bytes)> writeWatch{nullptr};
inline void wrote(qint64 bytes) {
    if (const auto watch = writeWatch.load(std::memory_order_relaxed))
        watch(bytes);
}

// The places of a JSON array's elements in bytes fed to it piece by piece, none of them held: a
// log whose one record can't be read (too big, malformed) still gives the others. The elements'
// own syntax is left to their decoding.
class Elements {
  public:
    struct Place {
        qint64 offset = 0;
        qint64 size = 0;
        friend bool operator==(const Place&, const Place&) = default;
    };
    // The next bytes; false from the first byte on that can't belong to one array.
    bool feed(QByteArrayView bytes);
    // The array has closed, with only white space after it so far.
    bool ended() const { return m_phase == Phase::afterArray; }
    // The elements found whole since the last call, in order.
    QList<Place> take() { return std::exchange(m_found, {}); }

  private:
    enum class Phase { beforeArray, beforeElement, inElement, afterElement, afterArray, broken };
    bool step(char c);
    Phase m_phase = Phase::beforeArray;
    bool m_mayClose = false; // right after "["
    char m_opening = 0;      // the element's first byte
    int m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
    qint64 m_at = 0;
    qint64 m_start = 0;
    QList<Place> m_found;
};

// A log as encoded: its bytes, its records, and where each of them lies in the bytes. Encoding a
// list again takes a record's bytes from an earlier encoding holding that very record, so a change
// to one record of thousands encodes one.
struct Written {
    QList<DeletionRecord> records;
    QByteArray bytes;
    QList<Elements::Place> places; // one per record
};
Written encodedReusing(QList<DeletionRecord> records, const Written* earlier);

// While more than cap finished records remain, the oldest finished one dropped as long as it
// was deleted at least keptAtLeast before now.
QList<DeletionRecord> capped(QList<DeletionRecord> records, const QDateTime& now);

// One change to the log, applied to it as read under its lock, so that a change never drops
// what another scanner or process wrote meanwhile. Applying one twice changes nothing more.
struct Change {
    enum class Kind {
        begun,    // a record under way goes in front, unless its id is there already
        finished, // the record takes the place of the one of its id, or goes in front
        replaced, // the record takes the place of the one of its id, if that one is there
        settled,  // the record, or nothing, takes the place of `seen` while the log holds exactly that
        dropped,  // the record of that id leaves
        claimed,  // the record, restoring and held by its process, takes the place of the one of its
                  // id unless that one is under way or another live process restores it: of two
                  // processes only one ever starts a restore of it. A record gone from the log
                  // (restored elsewhere) is never brought back by it
    };
    Kind kind = Kind::finished;
    DeletionRecord record; // for dropped, only its id counts
    std::optional<DeletionRecord> seen;
    bool dropsIt = false; // settled to nothing

    static Change begun(DeletionRecord record) { return {Kind::begun, std::move(record), {}, false}; }
    static Change finished(DeletionRecord record) { return {Kind::finished, std::move(record), {}, false}; }
    static Change replaced(DeletionRecord record) { return {Kind::replaced, std::move(record), {}, false}; }
    static Change settled(DeletionRecord seen, std::optional<DeletionRecord> record) {
        const bool drops = !record;
        DeletionRecord kept = record ? std::move(*record) : seen;
        return {Kind::settled, std::move(kept), std::move(seen), drops};
    }
    static Change dropped(const QUuid& id) {
        DeletionRecord record;
        record.id = id;
        return {Kind::dropped, std::move(record), {}, true};
    }
    static Change claimed(DeletionRecord record) { return {Kind::claimed, std::move(record), {}, false}; }

    friend bool operator==(const Change&, const Change&) = default;
};

// Called with how many records one look for a record went through, where a test counts them;
// none otherwise.
inline std::atomic<void (*)(qsizetype)> lookWatch{nullptr};
inline void looked(qsizetype records) {
    if (const auto watch = lookWatch.load(std::memory_order_relaxed))
        watch(records);
}

// Whether the process of a mark (DeletionRecord::heldBy) still runs.
using IsLive = std::function<bool(const QUuid& mark)>;

// The changes applied in order, then the cap. Without isLive every holder counts as running.
// claimedOver, when given, gets each record a claim took the place of, as the log held it (a
// claim applied again over itself gives none).
QList<DeletionRecord> applied(QList<DeletionRecord> records, const QList<Change>& changes,
                              const QDateTime& now, const IsLive& isLive = {},
                              QList<DeletionRecord>* claimedOver = nullptr);

// The log as written under bound, or nothing when it does not fit. A clearing's records (begun,
// finished) keep their worktree's own files out, named among those not kept, when the log would
// pass the bound less roomForRestores with them. Any other change (a Restore's claim, its notes,
// its end, a start's settling) may fill the log up to keptBytes, and drops no record's files to
// make room: one that does not fit is not written. Only what is written this way is ever read
// back whole.
// earlier: the log as last written, whose records' bytes are taken again where unchanged.
using Fitted = Written;
std::optional<Fitted> fitted(QList<DeletionRecord> records, const QList<Change>& changes,
                             qint64 bound = maximumFileBytes, const Written* earlier = nullptr);

// How far a log is from room for a clearing's records that fitted refused, and what makes it.
struct Shortage {
    qint64 bytes = 0; // more than the bound less roomForRestores lets the log hold with them
    // The fewest rows of Recently Deleted (finished records) whose Restores make that room,
    // whichever rows they are; none when restoring every one would not.
    std::optional<qsizetype> restores;
    // When the cap, dropping the oldest records as they turn keptAtLeast old, has made that
    // room; none when the records it keeps never leave it.
    std::optional<QDateTime> roomBy;

    friend bool operator==(const Shortage&, const Shortage&) = default;
};
// records: the log with the changes applied, as fitted was given it.
Shortage shortage(QList<DeletionRecord> records, const QList<Change>& changes,
                  qint64 bound = maximumFileBytes);

} // namespace tallix::DeletionLog
