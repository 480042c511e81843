#pragma once
// The weather choices of the resources section, in case order, each with its title and
// symbol, and the caption under the picker.
#include "core/weather/CruiseWeather.h"

#include <QList>
#include <QString>

namespace tallix::WeatherChoices {

struct Choice {
    CruiseWeather weather;
    QString title;  // "Automatic", "Sunny", ...
    QString symbol; // "sparkles", "sun.max.fill", ...
};

const QList<Choice>& all();
QString title(CruiseWeather weather);

// The automatic weather's status text when the stored text names no weather or automatic;
// else "Manual weather · " and the chosen weather's title.
QString caption(const QString& storedName, const QString& automaticStatus);

extern const QString help;

} // namespace tallix::WeatherChoices
