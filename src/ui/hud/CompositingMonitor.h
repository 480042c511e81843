#pragma once
// Whether a compositing manager draws the desktop, so that translucent windows
// show what lies behind them; without one their clear pixels turn black. The base
// class only holds the answer: tests and window systems that always composite set
// it by hand; X11CompositingMonitor watches the X server.
#include <memory>

#include <QObject>

namespace tallix {

class CompositingMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isCompositing READ isCompositing NOTIFY compositingChanged)
  public:
    explicit CompositingMonitor(bool isCompositing, QObject* parent = nullptr);

    // The live check for the application's window system: the X11 monitor on X11;
    // elsewhere (Wayland, offscreen) the window system composites by itself.
    static std::unique_ptr<CompositingMonitor> forApplication(QObject* parent = nullptr);

    bool isCompositing() const { return m_isCompositing; }
    // Tells compositingChanged only on a change.
    void setCompositing(bool isCompositing);

  signals:
    void compositingChanged(bool isCompositing);

  private:
    bool m_isCompositing;
};

} // namespace tallix
