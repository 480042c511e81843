#include "core/domain/QuotaWindowSnapshot.h"

#include "core/domain/RecordCoding.h"

namespace tallix {

QString QuotaWindowSnapshot::typeTag() const {
    if (!windowDurationMinutes || *windowDurationMinutes < 1)
        return QStringLiteral("LIMIT");
    const int minutes = *windowDurationMinutes;
    if (minutes % 1440 == 0)
        return QString::number(minutes / 1440) + QLatin1Char('D');
    if (minutes % 60 == 0)
        return QString::number(minutes / 60) + QLatin1Char('H');
    return QString::number(minutes) + QLatin1Char('M');
}

QJsonObject QuotaWindowSnapshot::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("usedPercent"), usedPercent);
    o.insert(QStringLiteral("remainingPercent"), remainingPercent);
    RecordCoding::putDate(o, QStringLiteral("resetAt"), resetAt);
    RecordCoding::putInt(o, QStringLiteral("windowDurationMinutes"), windowDurationMinutes);
    return o;
}

std::optional<QuotaWindowSnapshot> QuotaWindowSnapshot::fromJson(const QJsonObject& o) {
    RecordCoding::Reader r(o);
    QuotaWindowSnapshot w;
    w.usedPercent = r.requiredDouble(QStringLiteral("usedPercent"));
    w.remainingPercent = r.requiredDouble(QStringLiteral("remainingPercent"));
    w.resetAt = r.optionalDate(QStringLiteral("resetAt"));
    w.windowDurationMinutes = r.optionalInt(QStringLiteral("windowDurationMinutes"));
    if (!r.ok())
        return std::nullopt;
    return w;
}

} // namespace tallix
