#pragma once
// Tells which program the user is looking at: when another application's window becomes
// the active one, and on every left-button press the user makes outside Tallix's own
// windows. The base class never reports on its own: tests emit seen() by hand;
// X11FrontmostApplicationSource is the live one.
#include <QObject>
#include <QString>

namespace tallix {

class FrontmostApplicationSource : public QObject {
    Q_OBJECT
  public:
    explicit FrontmostApplicationSource(QObject* parent = nullptr) : QObject(parent) {}

    // False when the window system offers no way to watch (then nothing is ever reported).
    virtual bool start() { return false; }
    virtual void stop() {}

  signals:
    // The executable of the process that owns the active window.
    void seen(const QString& executablePath);
};

} // namespace tallix
