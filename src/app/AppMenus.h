#pragma once
// The menu commands of Tallix: in the main window's menu bar, and in a tray icon's menu
// where the desktop has a tray. Shortcuts use Ctrl.
#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;
class QSystemTrayIcon;

namespace tallix {

class AppMenus : public QObject {
    Q_OBJECT
  public:
    struct Commands {
        std::function<void()> openMain;
        std::function<void()> showSettings;
        std::function<void()> refresh;
        std::function<void()> showWorktrees;
        std::function<void()> showMemory;
        std::function<void()> showStorage;
        std::function<void()> showWhatsNew;
        std::function<void()> quit;
        // A click on the tray icon itself.
        std::function<void()> reopen;
    };

    explicit AppMenus(Commands commands, QObject* parent = nullptr);
    ~AppMenus() override;

    // A new menu bar with every command, for a window to take over.
    QMenuBar* makeMenuBar() const;

    // Shows the tray icon, now or once the desktop has a tray; false while it has none.
    bool showTrayIcon();
    QSystemTrayIcon* trayIcon() const { return m_trayIcon.get(); }
    QMenu* trayMenu() const { return m_trayMenu.get(); }

    // Every command, by its menu title.
    QList<QAction*> actions() const;

  private:
    QAction* add(const QString& title, const QString& shortcut, const std::function<void()>& command);

    Commands m_commands;
    QAction* m_openMain = nullptr;
    QAction* m_newMain = nullptr;
    QAction* m_whatsNew = nullptr;
    QAction* m_settings = nullptr;
    QAction* m_quit = nullptr;
    QAction* m_refresh = nullptr;
    QAction* m_worktrees = nullptr;
    QAction* m_memory = nullptr;
    QAction* m_storage = nullptr;
    std::unique_ptr<QMenu> m_trayMenu;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
};

} // namespace tallix
