#include "core/claude/ClaudeUsageDecoding.h"

#include "core/domain/RateLimitBucket.h"
#include "core/tools/LocalToolDates.h"
#include "core/tools/LocalToolText.h"

#include <QSet>
#include <QStringList>

#include <map>

namespace tallix::ClaudeUsageDecoding {

namespace {

constexpr int sessionMinutes = 300;
constexpr int weeklyMinutes = 10080;
constexpr int extraUsageMinutes = 43200;

struct Window {
    double usedPercent = 0; // clamped
    std::optional<double> resetsAt;
};

struct KnownModelWindow {
    const char* key;
    const char* id;
    const char* name;
};
constexpr KnownModelWindow knownModelWindows[] = {
    {"seven_day_opus", "claude_opus", "Opus"},
    {"seven_day_sonnet", "claude_sonnet", "Sonnet"},
    {"seven_day_oauth_apps", "claude_oauth_apps", "OAuth apps"},
};

struct WindowPrefix {
    const char* prefix;
    int minutes;
};
constexpr WindowPrefix windowPrefixes[] = {{"seven_day_", weeklyMinutes}, {"five_hour_", sessionMinutes}};

double clamped(double percent) {
    return percent < 0 ? 0 : percent > 100 ? 100 : percent;
}

bool isNonEmptyObject(const JSONValue* value) {
    return value && value->asObject() && !value->asObject()->empty();
}

std::optional<double> number(const JSONValue& object, const char* key) {
    const JSONValue* member = object.member(QString::fromLatin1(key));
    return member ? member->lenientNumber() : std::nullopt;
}

const QString* text(const JSONValue* object, const char* key) {
    const JSONValue* member = object ? object->member(QString::fromLatin1(key)) : nullptr;
    return member ? member->asString() : nullptr;
}

// Reset times count only as ISO 8601 text; a number is ignored.
std::optional<double> resetTime(const JSONValue& object) {
    const QString* value = text(&object, "resets_at");
    if (!value)
        return std::nullopt;
    const auto date = LocalToolDates::parse(*value);
    if (!date)
        return std::nullopt;
    return static_cast<double>(date->toMSecsSinceEpoch()) / 1000.0;
}

std::optional<Window> window(const JSONValue* value) {
    if (!isNonEmptyObject(value))
        return std::nullopt;
    const auto utilization = number(*value, "utilization");
    if (!utilization)
        return std::nullopt;
    return Window{clamped(*utilization), resetTime(*value)};
}

std::optional<RateLimitBucket> mainBucket(const std::optional<Window>& session,
                                          const std::optional<Window>& weekly,
                                          const std::optional<QString>& planType) {
    if (!session && !weekly)
        return std::nullopt;
    RateLimitBucket bucket;
    bucket.limitID = QStringLiteral("claude");
    bucket.limitName = QStringLiteral("All models");
    bucket.planType = planType;
    const Window& primary = session ? *session : *weekly;
    bucket.usedPercent = primary.usedPercent;
    bucket.resetsAt = primary.resetsAt;
    bucket.windowDurationMinutes = session ? sessionMinutes : weeklyMinutes;
    if (session && weekly) {
        bucket.secondaryUsedPercent = weekly->usedPercent;
        bucket.secondaryResetsAt = weekly->resetsAt;
        bucket.secondaryWindowDurationMinutes = weeklyMinutes;
    }
    return bucket;
}

std::optional<int> groupMinutes(const JSONValue& limit) {
    const QString* group = text(&limit, "group");
    if (!group)
        return std::nullopt;
    if (*group == u"session")
        return sessionMinutes;
    if (*group == u"daily")
        return 1440;
    if (*group == u"weekly")
        return weeklyMinutes;
    if (*group == u"monthly")
        return extraUsageMinutes;
    return std::nullopt;
}

const QString* objectText(const JSONValue* value, const char* key) {
    return value && value->asObject() ? text(value, key) : nullptr;
}

QList<RateLimitBucket> limitBuckets(const JSONValue::Array& limits, const std::optional<QString>& planType) {
    std::optional<Window> session;
    std::optional<Window> weekly;
    QSet<QString> usedIDs;
    QList<RateLimitBucket> extras;
    for (const JSONValue& limit : limits) {
        if (!isNonEmptyObject(&limit))
            continue;
        const QString* kind = text(&limit, "kind");
        const auto percent = number(limit, "percent");
        if (!kind || !percent)
            continue;
        const Window current{clamped(*percent), resetTime(limit)};
        if (*kind == u"session") {
            if (!session)
                session = current;
            continue;
        }
        if (*kind == u"weekly_all") {
            if (!weekly)
                weekly = current;
            continue;
        }

        const JSONValue* scope = limit.member(QStringLiteral("scope"));
        const JSONValue* model =
            scope && scope->asObject() ? scope->member(QStringLiteral("model")) : nullptr;
        const JSONValue* surface =
            scope && scope->asObject() ? scope->member(QStringLiteral("surface")) : nullptr;
        QString label = *kind;
        if (const QString* s = objectText(model, "display_name"))
            label = *s;
        else if (const QString* s = objectText(model, "id"))
            label = *s;
        else if (const QString* s = surface ? surface->asString() : nullptr)
            label = *s;
        else if (const QString* s = objectText(surface, "display_name"))
            label = *s;
        else if (const QString* s = objectText(surface, "id"))
            label = *s;

        const QString base = QStringLiteral("claude_") + slug(label);
        QString id = base;
        for (int n = 2; usedIDs.contains(id); ++n)
            id = base + u'_' + QString::number(n);
        usedIDs.insert(id);

        RateLimitBucket bucket;
        bucket.limitID = id;
        if (const QString* s = objectText(model, "display_name"))
            bucket.limitName = *s;
        else if (const QString* s = objectText(surface, "display_name"))
            bucket.limitName = *s;
        else
            bucket.limitName = LocalToolText::humanized(label, false);
        bucket.usedPercent = current.usedPercent;
        bucket.resetsAt = current.resetsAt;
        bucket.windowDurationMinutes = groupMinutes(limit);
        bucket.planType = planType;
        extras.append(bucket);
    }
    QList<RateLimitBucket> buckets;
    if (auto main = mainBucket(session, weekly, planType))
        buckets.append(*main);
    buckets.append(extras);
    return buckets;
}

RateLimitBucket windowBucket(const QString& id, const QString& name, const Window& w, int minutes,
                             const std::optional<QString>& planType) {
    RateLimitBucket bucket;
    bucket.limitID = id;
    bucket.limitName = name;
    bucket.usedPercent = w.usedPercent;
    bucket.resetsAt = w.resetsAt;
    bucket.windowDurationMinutes = minutes;
    bucket.planType = planType;
    return bucket;
}

QList<RateLimitBucket> windowBuckets(const JSONValue::Object& object, const JSONValue& payload,
                                     const std::optional<QString>& planType) {
    QList<RateLimitBucket> buckets;
    if (auto main = mainBucket(window(payload.member(QStringLiteral("five_hour"))),
                               window(payload.member(QStringLiteral("seven_day"))), planType))
        buckets.append(*main);

    QSet<QString> handled{QStringLiteral("five_hour"), QStringLiteral("seven_day")};
    for (const KnownModelWindow& row : knownModelWindows) {
        const QString key = QString::fromLatin1(row.key);
        handled.insert(key);
        if (auto w = window(payload.member(key)))
            buckets.append(windowBucket(QString::fromLatin1(row.id), QString::fromLatin1(row.name), *w,
                                        weeklyMinutes, planType));
    }

    // std::map keeps the keys in ascending order.
    for (const auto& [key, value] : object) {
        if (handled.contains(key))
            continue;
        for (const WindowPrefix& prefix : windowPrefixes) {
            const QLatin1StringView start(prefix.prefix);
            if (!key.startsWith(start))
                continue;
            if (auto w = window(&value)) {
                const QString rest = key.sliced(start.size());
                buckets.append(windowBucket(QStringLiteral("claude_") + rest,
                                            LocalToolText::humanized(rest, false), *w, prefix.minutes,
                                            planType));
            }
            break;
        }
    }
    return buckets;
}

std::optional<RateLimitBucket> extraUsageBucket(const JSONValue& payload,
                                                const std::optional<QString>& planType) {
    const JSONValue* extra = payload.member(QStringLiteral("extra_usage"));
    if (!isNonEmptyObject(extra))
        return std::nullopt;
    const JSONValue* enabled = extra->member(QStringLiteral("is_enabled"));
    if (!enabled || enabled->asBool() != std::optional<bool>(true))
        return std::nullopt;
    std::optional<double> percent = number(*extra, "utilization");
    if (!percent) {
        const auto used = number(*extra, "used_credits");
        const auto limit = number(*extra, "monthly_limit");
        if (used && limit && *limit > 0)
            percent = *used / *limit * 100;
    }
    if (!percent)
        return std::nullopt;
    RateLimitBucket bucket;
    bucket.limitID = QStringLiteral("claude_extra");
    bucket.limitName = QStringLiteral("Extra usage");
    bucket.usedPercent = *percent; // clamped by QuotaSnapshot::make
    bucket.windowDurationMinutes = extraUsageMinutes;
    bucket.resetsAt = resetTime(*extra);
    bucket.planType = planType;
    return bucket;
}

QuotaSnapshot claudeSnapshot(const RateLimitBucket& bucket, const QDateTime& updatedAt) {
    QuotaSnapshot snapshot = QuotaSnapshot::make(bucket, updatedAt);
    snapshot.toolID = AIToolID::claude();
    return snapshot;
}

} // namespace

QString slug(const QString& label) {
    const QString lower = label.toLower();
    QStringList pieces;
    QString piece;
    for (qsizetype i = 0; i < lower.size();) {
        char32_t codePoint = lower.at(i).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(codePoint) && i + 1 < lower.size() && lower.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(lower.at(i), lower.at(i + 1));
            width = 2;
        }
        // A combining mark stays with the letter it belongs to, as one character.
        const QChar::Category category = QChar::category(codePoint);
        const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
                          category == QChar::Mark_Enclosing;
        if (QChar::isLetterOrNumber(codePoint) || (mark && !piece.isEmpty())) {
            piece += lower.sliced(i, width);
        } else if (!piece.isEmpty()) {
            pieces.append(piece);
            piece.clear();
        }
        i += width;
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    if (pieces.size() > 1 && pieces.first() == u"claude")
        pieces.removeFirst();
    return pieces.isEmpty() ? QStringLiteral("limit") : pieces.join(u'_');
}

QList<QuotaSnapshot> snapshots(const JSONValue& payload, const std::optional<QString>& planType,
                               const QDateTime& updatedAt) {
    const JSONValue::Object* object = payload.asObject();
    if (!object)
        return {};
    const JSONValue* limits = payload.member(QStringLiteral("limits"));
    QList<RateLimitBucket> buckets;
    if (limits && limits->asArray() && !limits->asArray()->isEmpty())
        buckets = limitBuckets(*limits->asArray(), planType);
    else
        buckets = windowBuckets(*object, payload, planType);
    if (auto extra = extraUsageBucket(payload, planType))
        buckets.append(*extra);

    QList<QuotaSnapshot> rows;
    rows.reserve(buckets.size());
    for (const RateLimitBucket& bucket : buckets)
        rows.append(claudeSnapshot(bucket, updatedAt));
    return rows;
}

QList<QuotaSnapshot> snapshotsFromClaudeApp(std::optional<double> sessionPercent,
                                            std::optional<double> weeklyPercent,
                                            const std::optional<QString>& planType,
                                            const QDateTime& recordedAt) {
    std::optional<Window> session;
    std::optional<Window> weekly;
    if (sessionPercent)
        session = Window{clamped(*sessionPercent), std::nullopt};
    if (weeklyPercent)
        weekly = Window{clamped(*weeklyPercent), std::nullopt};
    const auto bucket = mainBucket(session, weekly, planType);
    if (!bucket)
        return {};
    return {claudeSnapshot(*bucket, recordedAt)};
}

} // namespace tallix::ClaudeUsageDecoding
