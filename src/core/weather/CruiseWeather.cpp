#include "core/weather/CruiseWeather.h"

namespace tallix::CruiseWeatherCoding {

const QList<CruiseWeather>& all() {
    static const QList<CruiseWeather> cases{
        CruiseWeather::automatic, CruiseWeather::sunny,   CruiseWeather::cloudy,
        CruiseWeather::rain,      CruiseWeather::thunder, CruiseWeather::storm,
        CruiseWeather::typhoon,   CruiseWeather::snow,    CruiseWeather::night};
    return cases;
}

QString rawValue(CruiseWeather weather) {
    switch (weather) {
    case CruiseWeather::automatic:
        return QStringLiteral("automatic");
    case CruiseWeather::sunny:
        return QStringLiteral("sunny");
    case CruiseWeather::cloudy:
        return QStringLiteral("cloudy");
    case CruiseWeather::rain:
        return QStringLiteral("rain");
    case CruiseWeather::thunder:
        return QStringLiteral("thunder");
    case CruiseWeather::storm:
        return QStringLiteral("storm");
    case CruiseWeather::typhoon:
        return QStringLiteral("typhoon");
    case CruiseWeather::snow:
        return QStringLiteral("snow");
    case CruiseWeather::night:
        return QStringLiteral("night");
    }
    return QStringLiteral("automatic");
}

std::optional<CruiseWeather> fromRawValue(const QString& raw) {
    for (CruiseWeather weather : all()) {
        if (rawValue(weather) == raw)
            return weather;
    }
    return std::nullopt;
}

} // namespace tallix::CruiseWeatherCoding
