#pragma once
// The Codex usage provider's memory of its limits: pushed updates are merged into it, and
// a polled list is reconciled with pushes that arrived while the poll was in flight.
#include "core/domain/QuotaSnapshot.h"
#include "core/json/JSONValue.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <map>

namespace tallix {

class CodexRateLimitMemory {
  public:
    struct MergeResult {
        QList<QuotaSnapshot> snapshots; // every known limit, sorted by id
        bool needsRefresh = false;      // the push decoded to nothing, or reset credits dropped
    };

    // Merges the params of one "account/rateLimits/updated" notification.
    MergeResult mergeUpdate(const JSONValue& params, const QDateTime& now);

    // Pushes merged so far; taken just before a poll is sent.
    qint64 mergeCount() const { return m_mergeCount; }

    // The list a full read returns: a limit pushed after requestTimeCount keeps its pushed
    // value. The memory then holds exactly that list; limits missing from the poll are gone.
    QList<QuotaSnapshot> reconcilePoll(const QList<QuotaSnapshot>& polled, qint64 requestTimeCount);

    // Forgets the snapshots; the counters keep growing, so late polls still lose to pushes.
    void forgetSnapshots() { m_snapshotsByID.clear(); }

    QList<QuotaSnapshot> snapshots() const;

  private:
    std::map<QString, QuotaSnapshot> m_snapshotsByID;
    qint64 m_mergeCount = 0;
    QHash<QString, qint64> m_mergedAtCount;
};

} // namespace tallix
