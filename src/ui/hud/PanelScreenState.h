#pragma once
// The visible height of the HUD panel's display, which bounds the rail's height.
#include <QObject>

class QScreen;

namespace tallix {

class PanelScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(double visibleHeight READ visibleHeight NOTIFY visibleHeightChanged)
  public:
    static constexpr double fallbackHeight = 900;

    explicit PanelScreenState(double visibleHeight, QObject* parent = nullptr);

    double visibleHeight() const { return m_visibleHeight; }

    // The given screen's available height, else the primary screen's, else the fallback.
    void update(const QScreen* screen);
    // Publishes only changes above half a pixel.
    void updateHeight(double height);

  signals:
    void visibleHeightChanged(double height);

  private:
    double m_visibleHeight;
};

} // namespace tallix
