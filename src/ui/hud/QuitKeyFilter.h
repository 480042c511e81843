#pragma once
// Ctrl+Q anywhere in Tallix asks to quit. It watches key presses application-wide
// because the HUD panel never becomes the active window, so a window shortcut
// would not see the keys the window system delivers to it.
#include <QObject>

namespace tallix {

class QuitKeyFilter : public QObject {
    Q_OBJECT
  public:
    // Installs itself on the application.
    explicit QuitKeyFilter(QObject* parent = nullptr);

  signals:
    void quitRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tallix
