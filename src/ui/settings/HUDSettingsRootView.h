#pragma once
// The settings, hosted twice: in a window of their own (layout window), 520 wide and as tall
// as the page on show within its screen, and as the main window's Settings pane (layout
// page), at most 780 wide and anchored at the top. Both hosts share the one route, so moving
// between pages in one moves the other.
#include "core/settingspages/SettingsWindowHeight.h"
#include "ui/settings/SettingsContext.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QScreen;

namespace tallix {

class HUDSettingsView;

class HUDSettingsRootView : public QWidget {
    Q_OBJECT
  public:
    using Dependencies = SettingsContext;

    explicit HUDSettingsRootView(Dependencies dependencies, QWidget* parent = nullptr);

    const Dependencies& dependencies() const { return m_dependencies; }
    HUDSettingsView* settingsView() const { return m_view; }
    // The window layout's height rule.
    const SettingsWindowHeight& windowHeight() const { return m_height; }

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    static constexpr int pageMaximumWidth = 780;

    void pageHeightChanged(int height);
    void watchScreen();
    void screenChanged(QScreen* screen);
    void applyWindowSize();

    Dependencies m_dependencies;
    HUDSettingsView* m_view = nullptr;
    // The page layout's row; none in the window layout.
    QHBoxLayout* m_pageRow = nullptr;
    SettingsWindowHeight m_height;
    QPointer<QScreen> m_screen;
    bool m_watchesWindow = false;
};

} // namespace tallix
