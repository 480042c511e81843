#pragma once
// A small glass tank of water showing how full the disk is now (the lighter back water) and
// after clearing (the darker front water), with a large percentage and a label. The waves
// move, and level changes ease over 1.1 s, only while the window is the active one and
// Reduce Motion is off; otherwise the water stands still and changes jump. At most one
// redraw every 0.05 s, none while still.
#include "core/appearance/AppearanceSource.h"
#include "core/cleanup/DiskTank.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace tallix {

class DiskTankView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int tickInterval = 50; // ms

    explicit DiskTankView(DiskTank tank, AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    const DiskTank& tank() const { return m_tank; }
    void setTank(const DiskTank& tank);

    // The window is active, the tank shown and motion allowed.
    bool isAnimating() const;
    bool isTicking() const { return m_timer.isActive(); }
    // The water heights drawn now (between two levels while easing).
    double shownLevel() const { return m_level.shown(); }
    double shownSecondaryLevel() const { return m_secondary.shown(); }
    // The wave's phase in radians: still at 0.6.
    double phase() const;
    QColor waterColour() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A level that eases from where it stood to its target.
    struct Level {
        double from = 0;
        double to = 0;
        QElapsedTimer since; // invalid: standing at to
        double shown() const;
        void set(double target, bool animated);
    };

    void updateTicking();
    void describe();

    DiskTank m_tank;
    AppearanceSource* m_appearance;
    Level m_level;
    Level m_secondary;
    QTimer m_timer;
};

} // namespace tallix
