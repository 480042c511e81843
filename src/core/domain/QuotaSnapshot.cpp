#include "core/domain/QuotaSnapshot.h"

#include "core/domain/RecordCoding.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace tallix {

namespace {

double clampedPercent(double value) {
    if (!(value >= 0)) // also NaN
        return 0;
    return value > 100 ? 100 : value;
}

// Seconds since 1970 to a date; a value no calendar can hold (NaN, infinite, beyond year
// 9999) gives no date rather than an undefined conversion.
std::optional<QDateTime> dateFromEpochSeconds(std::optional<double> seconds) {
    constexpr double limit = 253402300799.0; // 9999-12-31T23:59:59Z
    if (!seconds || !std::isfinite(*seconds) || std::fabs(*seconds) > limit)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(*seconds * 1000.0)), Qt::UTC);
}

QString displayNameFor(const RateLimitBucket& bucket) {
    if (bucket.limitName && !bucket.limitName->isEmpty())
        return *bucket.limitName;
    QStringList words;
    for (const QString& piece : bucket.limitID.split(QLatin1Char('_'), Qt::SkipEmptyParts)) {
        // The first character, not the first UTF-16 unit: a surrogate pair is upper-cased whole.
        const qsizetype head =
            piece.size() > 1 && piece.at(0).isHighSurrogate() && piece.at(1).isLowSurrogate() ? 2 : 1;
        words.append(piece.left(head).toUpper() + piece.mid(head));
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

QuotaSnapshot QuotaSnapshot::make(const RateLimitBucket& bucket, const QDateTime& updatedAt) {
    QuotaSnapshot s;
    s.id = bucket.limitID;
    s.toolID = AIToolID::chatGPT();
    s.displayName = displayNameFor(bucket);
    s.usedPercent = clampedPercent(bucket.usedPercent);
    s.remainingPercent = 100 - s.usedPercent;
    s.resetAt = dateFromEpochSeconds(bucket.resetsAt);
    s.windowDurationMinutes = bucket.windowDurationMinutes;
    s.planType = bucket.planType;
    s.updatedAt = updatedAt;
    if (bucket.secondaryUsedPercent) {
        QuotaWindowSnapshot w;
        w.usedPercent = clampedPercent(*bucket.secondaryUsedPercent);
        w.remainingPercent = 100 - w.usedPercent;
        w.resetAt = dateFromEpochSeconds(bucket.secondaryResetsAt);
        w.windowDurationMinutes = bucket.secondaryWindowDurationMinutes;
        s.secondaryWindow = w;
    }
    return s;
}

QuotaWindowSnapshot QuotaSnapshot::primaryWindow() const {
    return QuotaWindowSnapshot{usedPercent, remainingPercent, resetAt, windowDurationMinutes};
}

QString QuotaSnapshot::combinedTypeTag() const {
    QString tag = primaryWindow().typeTag();
    if (secondaryWindow)
        tag += QStringLiteral(" + ") + secondaryWindow->typeTag();
    return tag;
}

QJsonObject QuotaSnapshot::toJson() const {
    using namespace RecordCoding;
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("toolID"), toolID.toJson());
    putString(o, QStringLiteral("toolName"), toolName);
    putURL(o, QStringLiteral("toolWebURL"), toolWebURL);
    putString(o, QStringLiteral("toolSystemImage"), toolSystemImage);
    o.insert(QStringLiteral("displayName"), displayName);
    o.insert(QStringLiteral("usedPercent"), usedPercent);
    o.insert(QStringLiteral("remainingPercent"), remainingPercent);
    putDate(o, QStringLiteral("resetAt"), resetAt);
    putInt(o, QStringLiteral("windowDurationMinutes"), windowDurationMinutes);
    putString(o, QStringLiteral("planType"), planType);
    o.insert(QStringLiteral("updatedAt"), encodeDate(updatedAt));
    putInt(o, QStringLiteral("availableResetCount"), availableResetCount);
    putDate(o, QStringLiteral("resetCreditExpiresAt"), resetCreditExpiresAt);
    if (secondaryWindow)
        o.insert(QStringLiteral("secondaryWindow"), secondaryWindow->toJson());
    return o;
}

std::optional<QuotaSnapshot> QuotaSnapshot::fromJson(const QJsonObject& o) {
    RecordCoding::Reader r(o);
    QuotaSnapshot s;
    s.id = r.requiredString(QStringLiteral("id"));
    s.toolID = AIToolID(r.requiredString(QStringLiteral("toolID")));
    s.toolName = r.optionalString(QStringLiteral("toolName"));
    s.toolWebURL = r.optionalURL(QStringLiteral("toolWebURL"));
    s.toolSystemImage = r.optionalString(QStringLiteral("toolSystemImage"));
    s.displayName = r.requiredString(QStringLiteral("displayName"));
    s.usedPercent = r.requiredDouble(QStringLiteral("usedPercent"));
    s.remainingPercent = r.requiredDouble(QStringLiteral("remainingPercent"));
    s.resetAt = r.optionalDate(QStringLiteral("resetAt"));
    s.windowDurationMinutes = r.optionalInt(QStringLiteral("windowDurationMinutes"));
    s.planType = r.optionalString(QStringLiteral("planType"));
    s.updatedAt = r.requiredDate(QStringLiteral("updatedAt"));
    s.availableResetCount = r.optionalInt(QStringLiteral("availableResetCount"));
    s.resetCreditExpiresAt = r.optionalDate(QStringLiteral("resetCreditExpiresAt"));
    if (auto window = r.optionalObject(QStringLiteral("secondaryWindow"))) {
        s.secondaryWindow = QuotaWindowSnapshot::fromJson(*window);
        if (!s.secondaryWindow)
            r.fail();
    }
    if (!r.ok())
        return std::nullopt;
    return s;
}

bool QuotaSnapshot::readsSameAs(const QuotaSnapshot& other) const {
    QuotaSnapshot renewed = other;
    renewed.updatedAt = updatedAt;
    return renewed == *this;
}

bool QuotaSnapshot::readSame(const QList<QuotaSnapshot>& a, const QList<QuotaSnapshot>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const QuotaSnapshot& x, const QuotaSnapshot& y) { return x.readsSameAs(y); });
}

} // namespace tallix
