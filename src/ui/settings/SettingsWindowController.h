#pragma once
// The settings in a window of their own: the settings pages, 520 wide and as tall as the page
// on show, or, on a desktop that draws no translucent windows, the one-page settings at 520 by
// 580. Made once and reused; closing only hides it.
#include "ui/settings/SettingsContext.h"

#include <QObject>
#include <QString>

#include <memory>

class QWidget;

namespace tallix {

class HUDSettingsRootView;
class LegacyHUDSettingsRootView;

class SettingsWindowController : public QObject {
    Q_OBJECT
  public:
    enum class Form {
        pages,   // the settings pages beside the full rail
        onePage, // the one-page settings beside the simple rail
    };

    static inline const QString windowIdentifier = QStringLiteral("Tallix.settingsWindow");

    SettingsWindowController(SettingsContext context, Form form, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    Form form() const { return m_form; }
    QWidget* window() const { return m_window.get(); }
    // One of these, by form.
    HUDSettingsRootView* pages() const;
    LegacyHUDSettingsRootView* onePage() const;

    // Shows the window in front (centred on the first show).
    void present();

  private:
    Form m_form;
    std::unique_ptr<QWidget> m_window;
    bool m_hasBeenShown = false;
};

} // namespace tallix
