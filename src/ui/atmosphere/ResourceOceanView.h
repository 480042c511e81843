#pragma once
// The resources page's ocean: the atmosphere in ocean mode, its sea banded by the front
// paperweight's layers, each band labelled and clickable. The page passes its weather already
// resolved (never automatic); colour scheme and Reduce Motion come from the appearance source.
#include "core/appearance/AppearanceSource.h"
#include "ui/atmosphere/UsageAtmosphereView.h"

namespace tallix {

class ResourceOceanView : public UsageAtmosphereView {
    Q_OBJECT
  public:
    struct Fields {
        PaperweightConfiguration configuration;
        QString selectedLayerID;
        CruiseWeather weather = CruiseWeather::sunny;
        PaperweightShipKind ship = PaperweightShipKind::galleon;
        bool isActive = true;
        std::optional<PaperweightSceneCommand> command;
        std::function<void(const QString&)> onSelect;
    };

    explicit ResourceOceanView(AppearanceSource* appearance = nullptr, QWidget* parent = nullptr,
                               Dependencies dependencies = Dependencies::live());
    ~ResourceOceanView() override;

    // Every update of the page. Off screen the fields are only kept, and applied once when the
    // view is seen again.
    void display(const Fields& fields);

  protected:
    void showEvent(QShowEvent* event) override;
    void onScreenChanged(bool onScreen) override;

  private:
    void apply();
    void applyNow();

    AppearanceSource* m_appearance;
    Fields m_fields;
    bool m_hasFields = false;
    bool m_pendingApply = false;
    // On screen by the probe's last report.
    bool m_seen = false;
};

} // namespace tallix
