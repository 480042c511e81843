#pragma once
// Owns the What's New window, made once and then only hidden and shown: its content follows
// the update controller live and is read again each time the window is shown. The window's
// frame is kept under "WhatsNewWindow".
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <memory>

class QWidget;

namespace tallix {

class UpdateController;
class WhatsNewView;
class WindowFrameAutosave;

class WhatsNewWindowController : public QObject {
    Q_OBJECT
  public:
    // Other windows are told apart from this one by it.
    static inline const QString windowIdentifier = QStringLiteral("Tallix.whatsNew");
    static constexpr QSize minimumSize{520, 520};
    static constexpr QSize idealSize{560, 600};

    // The window is made here but not shown.
    explicit WhatsNewWindowController(UpdateController* updateController, QObject* parent = nullptr);
    ~WhatsNewWindowController() override;

    QWidget* window() const { return m_window.get(); }
    WhatsNewView* view() const { return m_view; }
    WindowFrameAutosave* frame() const { return m_frame; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();

    QPointer<UpdateController> m_updateController;
    std::unique_ptr<QWidget> m_window;
    WhatsNewView* m_view = nullptr;
    WindowFrameAutosave* m_frame = nullptr;
    bool m_opened = false;
};

} // namespace tallix
