#pragma once
// Drawn over the whole rail: the hairline border (with the hover, or while a detail card
// of the rail is open) and the red inner glow of a critical limit under the pointer.
#include "core/appearance/AppearanceSource.h"

#include <QWidget>

namespace tallix {

class RailBorderOverlay : public QWidget {
    Q_OBJECT
  public:
    static constexpr double cornerRadius = 18;

    explicit RailBorderOverlay(AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    void setBorderOpacity(double opacity);
    double borderOpacity() const { return m_borderOpacity; }
    // 0 hides the glow.
    void setGlowOpacity(double opacity);
    double glowOpacity() const { return m_glowOpacity; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    AppearanceSource* m_appearance;
    double m_borderOpacity = 0;
    double m_glowOpacity = 0;
};

} // namespace tallix
