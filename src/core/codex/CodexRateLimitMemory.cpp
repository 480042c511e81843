#include "core/codex/CodexRateLimitMemory.h"

#include "core/codex/CodexRateLimitDecoding.h"

namespace tallix {

QList<QuotaSnapshot> CodexRateLimitMemory::snapshots() const {
    QList<QuotaSnapshot> list;
    list.reserve(static_cast<qsizetype>(m_snapshotsByID.size()));
    for (const auto& [id, snapshot] : m_snapshotsByID)
        list.append(snapshot);
    return list;
}

CodexRateLimitMemory::MergeResult CodexRateLimitMemory::mergeUpdate(const JSONValue& params,
                                                                    const QDateTime& now) {
    const bool isPayload = params.member(QStringLiteral("rateLimits")) ||
                           params.member(QStringLiteral("rateLimitsByLimitId")) ||
                           params.member(QStringLiteral("rateLimitResetCredits"));
    // A bare bucket is the single-limit form.
    const JSONValue payload =
        isPayload ? params : JSONValue(JSONValue::Object{{QStringLiteral("rateLimits"), params}});

    std::optional<int> previousCount;
    for (const auto& [id, stored] : m_snapshotsByID) {
        if (stored.availableResetCount) {
            previousCount = stored.availableResetCount;
            break;
        }
    }

    const auto summary = CodexRateLimitDecoding::resetCreditSummary(payload);
    const QList<QuotaSnapshot> decoded = CodexRateLimitDecoding::decodeSnapshots(payload, now);
    ++m_mergeCount;
    const bool creditsDropped = previousCount && summary && summary->availableCount < *previousCount;

    const auto firstStored = [this](auto field) {
        for (const auto& [id, stored] : m_snapshotsByID) {
            if (auto value = field(stored))
                return value;
        }
        return decltype(field(std::declval<const QuotaSnapshot&>())){};
    };

    for (QuotaSnapshot snapshot : decoded) {
        if (!summary) {
            // A push without credits says nothing about them: keep what is known.
            const auto same = m_snapshotsByID.find(snapshot.id);
            const bool hasSame = same != m_snapshotsByID.end();
            snapshot.availableResetCount =
                hasSame && same->second.availableResetCount
                    ? same->second.availableResetCount
                    : firstStored([](const QuotaSnapshot& s) { return s.availableResetCount; });
            snapshot.resetCreditExpiresAt =
                hasSame && same->second.resetCreditExpiresAt
                    ? same->second.resetCreditExpiresAt
                    : firstStored([](const QuotaSnapshot& s) { return s.resetCreditExpiresAt; });
        }
        const QString id = snapshot.id;
        m_snapshotsByID.insert_or_assign(id, std::move(snapshot));
        m_mergedAtCount.insert(id, m_mergeCount);
    }

    if (summary) {
        for (auto& [id, stored] : m_snapshotsByID) {
            stored.availableResetCount = summary->availableCount;
            stored.resetCreditExpiresAt = summary->earliestExpiration;
        }
    }

    return MergeResult{snapshots(), decoded.isEmpty() || creditsDropped};
}

QList<QuotaSnapshot> CodexRateLimitMemory::reconcilePoll(const QList<QuotaSnapshot>& polled,
                                                         qint64 requestTimeCount) {
    QList<QuotaSnapshot> result;
    std::map<QString, QuotaSnapshot> byID;
    for (const QuotaSnapshot& snapshot : polled) {
        // Two buckets naming the same limit id: the first one is kept, so the list and the
        // memory agree on one row per id.
        if (byID.count(snapshot.id))
            continue;
        const auto stored = m_snapshotsByID.find(snapshot.id);
        const bool pushedSince = requestTimeCount < m_mergedAtCount.value(snapshot.id, 0);
        const QuotaSnapshot& chosen =
            pushedSince && stored != m_snapshotsByID.end() ? stored->second : snapshot;
        result.append(chosen);
        byID.insert_or_assign(snapshot.id, chosen);
    }
    m_snapshotsByID = std::move(byID);
    return result;
}

} // namespace tallix
