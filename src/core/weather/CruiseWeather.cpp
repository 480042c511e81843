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

namespace tallix::CruiseWeatherCoding {

namespace {

struct Row {
    const char* title;
    const char* symbol;
    int slot;
    CruiseSeaProfile sea;
};

const Row& row(CruiseWeather weather) {
    // In case order; automatic shares the night's slot and sea.
    static const Row rows[] = {
        {"Automatic", "sparkles", 5, {0.12f, 0.5f, 0.18f, 0}},
        {"Sunny", "sun.max.fill", 0, {0.18f, 0.7f, 0.25f, 0}},
        {"Cloudy", "cloud.fill", 1, {0.38f, 0.9f, 0.32f, 0.08f}},
        {"Rain", "cloud.rain.fill", 2, {0.6f, 1.05f, 0.37f, 0.16f}},
        {"Thunder", "cloud.bolt.fill", 6, {0.78f, 1.15f, 0.45f, 0.3f}},
        {"Storm", "cloud.bolt.rain.fill", 3, {1.1f, 1.45f, 0.58f, 1}},
        {"Typhoon", "hurricane", 7, {1.75f, 1.9f, 0.76f, 1.2f}},
        {"Snow", "cloud.snow.fill", 4, {0.08f, 0.4f, 0.16f, 0}},
        {"Night", "moon.stars.fill", 5, {0.12f, 0.5f, 0.18f, 0}},
    };
    const int index = int(weather);
    return rows[index >= 0 && index < 9 ? index : 0];
}

} // namespace

QString title(CruiseWeather weather) {
    return QString::fromLatin1(row(weather).title);
}

QString systemImage(CruiseWeather weather) {
    return QString::fromLatin1(row(weather).symbol);
}

int slot(CruiseWeather weather) {
    return row(weather).slot;
}

CruiseSeaProfile seaProfile(CruiseWeather weather) {
    return row(weather).sea;
}

} // namespace tallix::CruiseWeatherCoding
