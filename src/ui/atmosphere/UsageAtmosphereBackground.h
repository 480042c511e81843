#pragma once
// The weather scene behind the HUD rail: the chosen weather (or the shared automatic cycle),
// the storage ship sailing, and a sea shaken on command, clipped to the rail's outline. Clicks
// pass through to the controls above it. Colour scheme and Reduce Motion come from the
// appearance source.
#include "core/appearance/AppearanceSource.h"
#include "core/weather/CruiseWeather.h"
#include "core/weather/PaperweightSceneCommand.h"
#include "ui/atmosphere/UsageAtmosphereView.h"

#include <QString>

#include <functional>
#include <optional>

namespace tallix {

class UsageAtmosphereBackground : public UsageAtmosphereView {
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
        // The host holds the scene still.
        bool frozen = false;
        // The panel is slid out of sight (only a sliver shows): no clock.
        bool outOfSight = false;

        friend bool operator==(const Configuration&, const Configuration&) = default;
    };

    explicit UsageAtmosphereBackground(AppearanceSource* appearance = nullptr, QWidget* parent = nullptr,
                                       Dependencies dependencies = Dependencies::live());
    ~UsageAtmosphereBackground() override;

    void setConfiguration(const Configuration& configuration);
    const Configuration& configuration() const { return m_configuration; }
    // The id of the last command applied (0: none yet).
    int appliedCommandID() const { return lastCommandID().value_or(0); }
    bool isAnimating() const { return isClockRunning(); }
    // Someone beneath the widgets above this one draws the picture (paintScene) and is told
    // when it changes; this widget then paints nothing, so a tick repaints only the weather.
    // None: the widget paints itself.
    void setDrawnElsewhere(std::function<void()> repaint);
    bool isDrawnElsewhere() const { return static_cast<bool>(m_repaintElsewhere); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void repaintScene() override;

  private:
    void apply();

    AppearanceSource* m_appearance;
    Configuration m_configuration;
    std::function<void()> m_repaintElsewhere;
};

} // namespace tallix
