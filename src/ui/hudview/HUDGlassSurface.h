#pragma once
// The glass of the HUD panel over the weather background: a thin translucent material in
// the panel's rounded outline, faintly tinted with the colour of the worst limit. It shows
// while active and fades with the panel's hover.
#include "core/appearance/AppearanceSource.h"
#include "core/usage/QuotaSeverity.h"

#include <QColor>
#include <QWidget>

namespace tallix {

class HUDGlassSurface : public QWidget {
    Q_OBJECT
  public:
    static constexpr double cornerRadius = 18;

    explicit HUDGlassSurface(AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    void setSeverity(QuotaSeverity severity);
    QuotaSeverity severity() const { return m_severity; }
    // 0 shows nothing, 1 the whole glass.
    void setVisibility(double visibility);
    double visibility() const { return m_visibility; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    AppearanceSource* m_appearance;
    QuotaSeverity m_severity = QuotaSeverity::abundant;
    double m_visibility = 0;
};

} // namespace tallix
