#pragma once
// Stand-in for the What's New window until release notes are built: the window with the
// running version and nothing more.
#include <QObject>
#include <QString>

#include <memory>

class QWidget;

namespace tallix {

class UpdateController;
class WindowFrameAutosave;

class WhatsNewWindowController : public QObject {
    Q_OBJECT
  public:
    static inline const QString windowIdentifier = QStringLiteral("Tallix.whatsNew");

    explicit WhatsNewWindowController(UpdateController* updateController, QObject* parent = nullptr);
    ~WhatsNewWindowController() override;

    QWidget* window() const { return m_window.get(); }
    WindowFrameAutosave* frame() const { return m_frame; }

  private:
    std::unique_ptr<QWidget> m_window;
    WindowFrameAutosave* m_frame = nullptr;
};

} // namespace tallix
