#include "core/usage/ResetRemainingText.h"

#include <cmath>

namespace tallix::ResetRemainingText {

namespace {

const QString nowText = QStringLiteral("NOW");

QString roundedUp(double seconds, double unit, int atLeast, QChar suffix) {
    const auto count = std::max<qint64>(static_cast<qint64>(std::ceil(seconds / unit)), atLeast);
    return QString::number(count) + suffix;
}

} // namespace

QString compact(const std::optional<QDateTime>& until, const QDateTime& now) {
    if (!until || !until->isValid())
        return QString(QChar(0x2014));
    const double interval = now.msecsTo(*until) / 1000.0;
    if (!(interval > 0))
        return nowText;
    if (interval >= 86400)
        return roundedUp(interval, 86400, 1, QLatin1Char('D'));
    if (interval >= 3600)
        return roundedUp(interval, 3600, 1, QLatin1Char('H'));
    return roundedUp(interval, 60, 1, QLatin1Char('M'));
}

QString accessibilityLabel(const std::optional<QDateTime>& until, const QDateTime& now) {
    if (!until || !until->isValid())
        return QStringLiteral("Reset time unavailable");
    const QString text = compact(until, now);
    if (text == nowText)
        return QStringLiteral("Resetting now");
    return QStringLiteral("Resets in ") + text;
}

} // namespace tallix::ResetRemainingText
