#pragma once
// Remembers a window's frame under a name in the user defaults, so it reopens where the
// user left it.
#include <QObject>
#include <QString>

class QWidget;

namespace tallix {

class WindowFrameAutosave : public QObject {
    Q_OBJECT
  public:
    // Saves the window's frame when it is closed or hidden.
    WindowFrameAutosave(QWidget* window, QString name);

    // Puts the window at the saved frame; false when nothing usable is saved.
    bool restore();
    // restore(), else centres the window on its screen.
    void restoreOrCenter();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void save();
    QString settingsKey() const;

    QWidget* m_window;
    QString m_name;
};

} // namespace tallix
