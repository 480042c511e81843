#include "core/cleanup/WeatherChoices.h"

namespace tallix::WeatherChoices {

const QString help = QStringLiteral(
    "Automatic weather follows this resource\u2019s condition. Choose a weather condition to keep it.");

const QList<Choice>& all() {
    static const QList<Choice> choices{
        {CruiseWeather::automatic, QStringLiteral("Automatic"), QStringLiteral("sparkles")},
        {CruiseWeather::sunny, QStringLiteral("Sunny"), QStringLiteral("sun.max.fill")},
        {CruiseWeather::cloudy, QStringLiteral("Cloudy"), QStringLiteral("cloud.fill")},
        {CruiseWeather::rain, QStringLiteral("Rain"), QStringLiteral("cloud.rain.fill")},
        {CruiseWeather::thunder, QStringLiteral("Thunder"), QStringLiteral("cloud.bolt.fill")},
        {CruiseWeather::storm, QStringLiteral("Storm"), QStringLiteral("cloud.bolt.rain.fill")},
        {CruiseWeather::typhoon, QStringLiteral("Typhoon"), QStringLiteral("hurricane")},
        {CruiseWeather::snow, QStringLiteral("Snow"), QStringLiteral("cloud.snow.fill")},
        {CruiseWeather::night, QStringLiteral("Night"), QStringLiteral("moon.stars.fill")},
    };
    return choices;
}

QString title(CruiseWeather weather) {
    for (const Choice& choice : all())
        if (choice.weather == weather)
            return choice.title;
    return QString();
}

QString caption(const QString& storedName, const QString& automaticStatus) {
    const std::optional<CruiseWeather> chosen = CruiseWeatherCoding::fromRawValue(storedName);
    if (!chosen || *chosen == CruiseWeather::automatic)
        return automaticStatus;
    return QStringLiteral("Manual weather \u00b7 ") + title(*chosen);
}

} // namespace tallix::WeatherChoices
