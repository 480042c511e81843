#pragma once
// The weather of the sailing scenes, chosen by the user or left to the automatic cycle.
// Stored by case name under "tallyrig.cruise.weather.v1".
#include "core/weather/CruiseSeaProfile.h"

#include <QList>
#include <QString>

#include <optional>

namespace tallix {

enum class CruiseWeather { automatic, sunny, cloudy, rain, thunder, storm, typhoon, snow, night };

namespace CruiseWeatherCoding {

inline constexpr const char* defaultsKey = "tallyrig.cruise.weather.v1";

// Every case in case order.
const QList<CruiseWeather>& all();
QString rawValue(CruiseWeather weather);
// Nothing for a text that names no case.
std::optional<CruiseWeather> fromRawValue(const QString& raw);
// What every weather picker shows: "Sunny" with the symbol "sun.max.fill".
QString title(CruiseWeather weather);
QString systemImage(CruiseWeather weather);
// The weather's index in the mix and the shader's condition number; automatic counts as night.
int slot(CruiseWeather weather);
// The fixed wave parameters of the weather.
CruiseSeaProfile seaProfile(CruiseWeather weather);

} // namespace CruiseWeatherCoding

} // namespace tallix
