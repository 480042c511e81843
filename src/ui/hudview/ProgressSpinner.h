#pragma once
// An indeterminate progress spinner: twelve spokes, the bright one going round. It turns
// only while on screen and without Reduce Motion; otherwise it shows one still frame.
#include "core/appearance/AppearanceSource.h"
#include "core/async/Clock.h"
#include "ui/rail/AnimationTimeline.h"

#include <QWidget>

namespace tallix {

class ProgressSpinner : public QWidget {
    Q_OBJECT
  public:
    // diameter: 10 for the mini spinner, 16 for the small one.
    ProgressSpinner(double diameter, AppearanceSource* appearance, std::shared_ptr<Clock> clock,
                    QWidget* parent = nullptr);

    bool isAnimating() const { return m_timeline.isRunning(); }
    // Painting opacity, for a spinner inside a fading footer.
    void setPaintOpacity(double opacity);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void updateTimeline();

    double m_diameter;
    AppearanceSource* m_appearance;
    std::shared_ptr<Clock> m_clock;
    AnimationTimeline m_timeline;
    double m_opacity = 1;
    bool m_onScreen = false;
};

} // namespace tallix
