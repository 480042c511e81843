#include "core/claude/ClaudeAppUsageHistory.h"

#include "core/claude/ClaudeDesktopUsageCache.h"
#include "core/claude/ClaudeSampleAge.h"
#include "core/claude/UUIDText.h"
#include "core/files/OutsideFile.h"

#include <cmath>

namespace tallix {

namespace {

bool isNonEmptyObject(const JSONValue& value) {
    return value.asObject() && !value.asObject()->empty();
}

std::optional<double> lenient(const JSONValue& object, const QString& key) {
    const JSONValue* member = object.member(key);
    return member ? member->lenientNumber() : std::nullopt;
}

std::optional<QString> organizationOf(const JSONValue& entry) {
    const JSONValue* org = entry.member(QStringLiteral("org"));
    const QString* text = org ? org->asString() : nullptr;
    return text ? UUIDText::canonical(*text) : std::nullopt;
}

// "t" counts milliseconds since 1970. Times no date can hold are pinned far out, so they
// still read as in the future or long past.
QDateTime dateFromMilliseconds(double milliseconds) {
    constexpr double limit = 8.64e15; // about 273,000 years either way
    const double pinned = std::clamp(milliseconds, -limit, limit);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(pinned)), Qt::UTC);
}

// The entries that count as candidates: non-empty objects with a finite "t".
struct Candidate {
    const JSONValue* entry;
    double t;
};

std::optional<JSONValue::Array> samplesOf(const QByteArray& bytes) {
    const auto document = JSONValue::parse(bytes);
    const JSONValue* samples = document ? document->member(QStringLiteral("samples")) : nullptr;
    if (!samples || !samples->asArray())
        return std::nullopt;
    return *samples->asArray();
}

std::optional<double> timeOf(const JSONValue& entry) {
    if (!isNonEmptyObject(entry))
        return std::nullopt;
    return lenient(entry, QStringLiteral("t"));
}

} // namespace

ClaudeAppUsageHistory::ClaudeAppUsageHistory(const QString& claudeAppDirectory,
                                             ReadCachedUsage readCachedUsage, Now now)
    : m_fileURL(claudeAppDirectory + QStringLiteral("/plan-usage-history.json")),
      m_readCachedUsage(std::move(readCachedUsage)), m_now(std::move(now)) {
    if (!m_readCachedUsage) {
        const ClaudeDesktopUsageCache cache(claudeAppDirectory + QStringLiteral("/Cache/Cache_Data"));
        m_readCachedUsage = [cache](const QString& organizationID, const QDateTime& at) {
            return cache.latestUsage(organizationID, at);
        };
    }
    if (!m_now)
        m_now = [] { return QDateTime::currentDateTimeUtc(); };
}

std::optional<QByteArray> ClaudeAppUsageHistory::readFile(const QString& path) {
    return OutsideFile::read(path, fileLimit);
}

std::optional<ClaudeAppUsageSample> ClaudeAppUsageHistory::latestSample(const QByteArray& bytes) {
    const auto samples = samplesOf(bytes);
    if (!samples)
        return std::nullopt;

    // The newest entry decides the organization; on equal times the later element.
    std::optional<Candidate> newest;
    for (const JSONValue& entry : *samples) {
        if (const auto t = timeOf(entry); t && (!newest || *t >= newest->t))
            newest = Candidate{&entry, *t};
    }
    const std::optional<QString> target = newest ? organizationOf(*newest->entry) : std::nullopt;

    std::optional<ClaudeAppUsageSample> kept;
    for (const JSONValue& entry : *samples) {
        if (target && organizationOf(entry) != target)
            continue;
        const auto t = timeOf(entry);
        const JSONValue* usage = entry.member(QStringLiteral("u"));
        if (!t || !usage || !usage->asObject())
            continue;
        const auto session = lenient(*usage, QStringLiteral("fh"));
        const auto weekly = lenient(*usage, QStringLiteral("sd"));
        if (!session && !weekly)
            continue;
        ClaudeAppUsageSample sample;
        sample.recordedAt = dateFromMilliseconds(*t);
        sample.sessionPercent = session;
        sample.weeklyPercent = weekly;
        sample.organizationID = target;
        sample.origin = ClaudeAppUsageSample::Origin::desktop;
        if (!kept || sample.recordedAt >= kept->recordedAt)
            kept = std::move(sample);
    }
    return kept;
}

std::optional<std::pair<QString, QDateTime>>
ClaudeAppUsageHistory::latestOrganization(const QByteArray& bytes) {
    const auto samples = samplesOf(bytes);
    if (!samples)
        return std::nullopt;
    std::optional<std::pair<QString, double>> newest;
    for (const JSONValue& entry : *samples) {
        const auto t = timeOf(entry);
        const auto organization = t ? organizationOf(entry) : std::nullopt;
        if (organization && (!newest || *t >= newest->second))
            newest = std::pair(*organization, *t);
    }
    if (!newest)
        return std::nullopt;
    return std::pair(newest->first, dateFromMilliseconds(newest->second));
}

std::pair<std::optional<double>, std::optional<double>>
ClaudeAppUsageHistory::percentages(const JSONValue& payload) {
    if (!isNonEmptyObject(payload))
        return {};
    const JSONValue* limits = payload.member(QStringLiteral("limits"));
    if (limits && limits->asArray() && !limits->asArray()->isEmpty()) {
        const auto firstOfKind = [&](const QString& kind) -> std::optional<double> {
            for (const JSONValue& limit : *limits->asArray()) {
                const JSONValue* k = isNonEmptyObject(limit) ? limit.member(QStringLiteral("kind")) : nullptr;
                if (k && k->asString() && *k->asString() == kind)
                    return lenient(limit, QStringLiteral("percent"));
            }
            return std::nullopt;
        };
        return {firstOfKind(QStringLiteral("session")), firstOfKind(QStringLiteral("weekly_all"))};
    }
    const auto utilization = [&](const QString& key) -> std::optional<double> {
        const JSONValue* window = payload.member(key);
        if (!window || !isNonEmptyObject(*window))
            return std::nullopt;
        return lenient(*window, QStringLiteral("utilization"));
    };
    return {utilization(QStringLiteral("five_hour")), utilization(QStringLiteral("seven_day"))};
}

std::optional<ClaudeAppUsageSample> ClaudeAppUsageHistory::latestSample() const {
    const auto bytes = readFile(m_fileURL);
    if (!bytes)
        return std::nullopt;
    auto sample = latestSample(*bytes);
    if (!sample)
        return std::nullopt;
    const QDateTime now = m_now();
    if (sample->recordedAt > now)
        return std::nullopt;
    if (!sample->organizationID)
        return sample;
    const auto cached = m_readCachedUsage(*sample->organizationID, now);
    if (!cached || !ClaudeSampleAge::isFresh(cached->recordedAt, now))
        return sample;

    const auto [session, weekly] = percentages(cached->payload);
    if (cached->recordedAt < sample->recordedAt) {
        // An older response is attached only when it says what the sample says.
        const bool agrees = (!sample->sessionPercent || session == sample->sessionPercent) &&
                            (!sample->weeklyPercent || weekly == sample->weeklyPercent);
        if (agrees)
            sample->cachedUsage = cached;
        return sample;
    }
    ClaudeAppUsageSample newer;
    newer.recordedAt = cached->recordedAt;
    newer.sessionPercent = session;
    newer.weeklyPercent = weekly;
    newer.organizationID = sample->organizationID;
    newer.cachedUsage = cached;
    newer.origin = ClaudeAppUsageSample::Origin::desktop;
    return newer;
}

} // namespace tallix
