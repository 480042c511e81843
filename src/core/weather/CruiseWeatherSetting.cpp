#include "core/weather/CruiseWeatherSetting.h"

#include <QSettings>

namespace tallix {

CruiseWeatherSetting::CruiseWeatherSetting(QSettings* defaults) : QObject(defaults), m_defaults(defaults) {}

CruiseWeatherSetting* CruiseWeatherSetting::of(QSettings* defaults) {
    if (auto* existing = defaults->findChild<CruiseWeatherSetting*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new CruiseWeatherSetting(defaults);
}

QString CruiseWeatherSetting::rawValue() const {
    return m_defaults->value(QLatin1String(CruiseWeatherCoding::defaultsKey), QStringLiteral("automatic"))
        .toString();
}

CruiseWeather CruiseWeatherSetting::weather() const {
    return CruiseWeatherCoding::fromRawValue(rawValue()).value_or(CruiseWeather::automatic);
}

void CruiseWeatherSetting::setWeather(CruiseWeather weather) {
    const QString raw = CruiseWeatherCoding::rawValue(weather);
    if (raw == rawValue() && m_defaults->contains(QLatin1String(CruiseWeatherCoding::defaultsKey)))
        return;
    m_defaults->setValue(QLatin1String(CruiseWeatherCoding::defaultsKey), raw);
    emit changed();
}

} // namespace tallix
