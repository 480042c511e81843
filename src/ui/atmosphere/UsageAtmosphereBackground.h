#pragma once
// The sky and sea behind the HUD rail and the usage pages: the chosen weather, the chosen
// ship sailing, and a sea shaken on command. This version is a stand-in until the weather
// scene exists: it draws a plain translucent fill in the rail's rounded outline and keeps
// the configuration it is given, so nothing animates.
#include "core/appearance/AppearanceSource.h"
#include "core/weather/CruiseWeather.h"
#include "core/weather/PaperweightSceneCommand.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace tallix {

class UsageAtmosphereBackground : public QWidget {
    Q_OBJECT
  public:
    struct Configuration {
        bool isActive = true;
        bool compact = false;
        CruiseWeather weather = CruiseWeather::automatic;
        // A ship kind's case name; a name that names no ship sails the galleon.
        QString ship = QStringLiteral("galleon");
        bool showsShip = true;
        std::optional<PaperweightSceneCommand> command;
        // The outline's corner radius; the scene is clipped to it.
        double cornerRadius = 18;

        friend bool operator==(const Configuration&, const Configuration&) = default;
    };

    explicit UsageAtmosphereBackground(AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    void setConfiguration(const Configuration& configuration);
    const Configuration& configuration() const { return m_configuration; }
    // The id of the last command applied (0: none yet).
    int appliedCommandID() const { return m_appliedCommandID; }
    bool isAnimating() const { return false; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    AppearanceSource* m_appearance;
    Configuration m_configuration;
    int m_appliedCommandID = 0;
};

} // namespace tallix
