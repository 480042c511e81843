#pragma once
// The weather of every ocean: a picker of the nine choices bound to the one stored weather
// value (the HUD's menu writes the same one, and each follows the other), and a caption: the
// automatic weather's status, or "Manual weather · " and the chosen weather.
#include "core/appearance/AppearanceSource.h"
#include "core/weather/CruiseWeatherSetting.h"

#include <QPointer>
#include <QWidget>

class QComboBox;

namespace tallix {

class PlainTextView;

class WeatherControls : public QWidget {
    Q_OBJECT
  public:
    WeatherControls(CruiseWeatherSetting* setting, AppearanceSource* appearance = nullptr,
                    QWidget* parent = nullptr);

    // The front resource's status, which the automatic weather follows.
    void setAutomaticStatus(const QString& status);

    QComboBox* picker() const { return m_picker; }
    QString caption() const;

  private:
    void refresh();

    QPointer<CruiseWeatherSetting> m_setting;
    AppearanceSource* m_appearance;
    QString m_status;
    QComboBox* m_picker = nullptr;
    PlainTextView* m_caption = nullptr;
};

} // namespace tallix
