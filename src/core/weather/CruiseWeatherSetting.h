#pragma once
// The weather choice under "tallyrig.cruise.weather.v1" as one observable value per defaults
// store: the HUD's weather menu and the main window's weather picker both read and write it
// here, so a choice made in one shows in the other at once. The stored text is read afresh
// each time; only writes made through this value are announced.
#include "core/weather/CruiseWeather.h"

#include <QObject>
#include <QString>

#include <memory>

class QSettings;

namespace tallix {

class CruiseWeatherSetting : public QObject {
    Q_OBJECT
  public:
    // The value of these defaults, made on first use as a child of the settings object, so
    // every view given the same defaults shares it. Main thread.
    static CruiseWeatherSetting* of(QSettings* defaults);
    static CruiseWeatherSetting* of(const std::shared_ptr<QSettings>& defaults) { return of(defaults.get()); }

    // The stored text; "automatic" when nothing is stored.
    QString rawValue() const;
    // The stored choice; automatic for a text that names no weather.
    CruiseWeather weather() const;
    // Writes the case name; announces the change when the stored text differs.
    void setWeather(CruiseWeather weather);

  signals:
    void changed();

  private:
    explicit CruiseWeatherSetting(QSettings* defaults);

    QSettings* m_defaults;
};

} // namespace tallix
