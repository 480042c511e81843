#include "core/claude/ClaudeUsageBridgeSource.h"

#include "core/claude/ClaudeAppUsageHistory.h"
#include "core/claude/ClaudeDesktopUsageCache.h"
#include "core/claude/ClaudeSampleAge.h"
#include "core/claude/UUIDText.h"
#include "core/files/OutsideFile.h"
#include "core/tools/LocalToolDates.h"

namespace tallix {

namespace {

// A non-empty object with a lenient "schemaVersion" of 1.
std::optional<JSONValue> versionOneObject(const QByteArray& data) {
    auto value = JSONValue::parse(data);
    if (!value || !value->asObject() || value->asObject()->empty())
        return std::nullopt;
    const JSONValue* version = value->member(QStringLiteral("schemaVersion"));
    if (!version || version->lenientNumber() != std::optional<double>(1))
        return std::nullopt;
    return value;
}

std::optional<QDateTime> dateMember(const JSONValue& object, const QString& key) {
    const JSONValue* member = object.member(key);
    const QString* text = member ? member->asString() : nullptr;
    return text ? LocalToolDates::parse(*text) : std::nullopt;
}

std::optional<QString> organizationMember(const JSONValue& object) {
    const JSONValue* member = object.member(QStringLiteral("organizationID"));
    const QString* text = member ? member->asString() : nullptr;
    return text ? UUIDText::canonical(*text) : std::nullopt;
}

} // namespace

ClaudeUsageBridgeSource::ClaudeUsageBridgeSource(QString directory, QString historyURL, Now now,
                                                 ReadFile read)
    : m_directory(std::move(directory)), m_historyURL(std::move(historyURL)), m_now(std::move(now)),
      m_read(std::move(read)) {
    if (!m_now)
        m_now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_read)
        m_read = &ClaudeUsageBridgeSource::read;
}

std::optional<QByteArray> ClaudeUsageBridgeSource::read(const QString& path, qint64 limit) {
    return OutsideFile::read(path, limit, OutsideFile::Links::refuse, OutsideFile::Owner::currentUser);
}

std::optional<ClaudeAppUsageSample> ClaudeUsageBridgeSource::sample(const QByteArray& data,
                                                                    const QDateTime& now) {
    if (data.size() > responseLimit)
        return std::nullopt;
    const auto response = versionOneObject(data);
    if (!response)
        return std::nullopt;
    const auto observedAt = dateMember(*response, QStringLiteral("observedAt"));
    if (!observedAt)
        return std::nullopt;
    if (!ClaudeSampleAge::isFresh(*observedAt, now))
        return std::nullopt;
    const auto organization = organizationMember(*response);
    if (!organization)
        return std::nullopt;
    const JSONValue* usage = response->member(QStringLiteral("usage"));
    if (!usage)
        return std::nullopt;
    auto validated = ClaudeDesktopUsageCache::validatedPayload(*usage, now);
    if (!validated)
        return std::nullopt;

    const auto [session, weekly] = ClaudeAppUsageHistory::percentages(*validated);
    ClaudeAppUsageSample sample;
    sample.recordedAt = *observedAt;
    sample.sessionPercent = session;
    sample.weeklyPercent = weekly;
    sample.organizationID = organization;
    sample.cachedUsage = ClaudeDesktopCachedUsage{std::move(*validated), *observedAt};
    sample.origin = ClaudeAppUsageSample::Origin::bridge;
    return sample;
}

std::optional<ClaudeAppUsageSample> ClaudeUsageBridgeSource::latestSample() const {
    const QDateTime now = m_now();
    const QString responsePath = m_directory + QStringLiteral("/response.json");
    const auto first = m_read(responsePath, responseLimit);
    if (!first)
        return std::nullopt;
    auto result = sample(*first, now);
    if (!result)
        return std::nullopt;

    // A status counts only when it checked after the observation and not in the future.
    if (const auto statusBytes = m_read(m_directory + QStringLiteral("/status.json"), statusLimit)) {
        const auto status = versionOneObject(*statusBytes);
        const auto checkedAt = status ? dateMember(*status, QStringLiteral("checkedAt")) : std::nullopt;
        if (checkedAt && result->recordedAt <= *checkedAt && *checkedAt <= now) {
            const JSONValue* state = status->member(QStringLiteral("state"));
            if (state && state->asString() && *state->asString() == u"unavailable")
                return std::nullopt;
            const auto organization = organizationMember(*status);
            if (organization && result->organizationID != organization)
                return std::nullopt;
        }
    }

    // The Claude app seen with another organization since the observation withdraws it.
    if (const auto history = ClaudeAppUsageHistory::readFile(m_historyURL)) {
        const auto latest = ClaudeAppUsageHistory::latestOrganization(*history);
        if (latest && result->recordedAt < latest->second && latest->second <= now &&
            result->organizationID != latest->first)
            return std::nullopt;
    }

    // Rewritten meanwhile: what was checked may not be what is there.
    const auto second = m_read(responsePath, responseLimit);
    if (!second || *second != *first)
        return std::nullopt;
    return result;
}

} // namespace tallix
