#pragma once
// The row under the rail's limits: refresh button, a status indicator, settings button.
// While the rail shows limits it fades in with the panel's hover and takes clicks only then.
#include "core/appearance/AppearanceSource.h"
#include "core/async/Clock.h"

#include <QWidget>

namespace tallix {

class ProgressSpinner;
class RailIconButton;

enum class FooterStatus {
    current,    // the usage state is current
    stale,      // the latest refresh failed; the last limits are shown
    connecting, // no refresh has finished yet
};

class RailFooter : public QWidget {
    Q_OBJECT
  public:
    static constexpr int height = 24;

    RailFooter(FooterStatus status, RailIconButton* refreshButton, RailIconButton* settingsButton,
               AppearanceSource* appearance, std::shared_ptr<Clock> clock, QWidget* parent = nullptr);

    FooterStatus status() const { return m_status; }
    void setStatus(FooterStatus status);
    // How much of the footer shows; it takes clicks only when interactive.
    void setFade(double opacity, bool interactive);
    double fade() const { return m_fade; }
    bool isInteractive() const { return m_interactive; }

    // The indicator's help text and accessible name.
    QString statusText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

  private:
    QRect indicatorRect() const;

    FooterStatus m_status;
    RailIconButton* m_refreshButton;
    RailIconButton* m_settingsButton;
    AppearanceSource* m_appearance;
    ProgressSpinner* m_spinner;
    double m_fade = 1;
    bool m_interactive = true;
};

} // namespace tallix
