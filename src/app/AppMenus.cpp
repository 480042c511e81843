#include "app/AppMenus.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QSystemTrayIcon>

namespace tallix {

namespace {

// The application's own icon; a small rail of three limit bars where it has none.
QIcon trayIconImage() {
    if (const QIcon icon = QGuiApplication::windowIcon(); !icon.isNull())
        return icon;
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(24, 26, 30));
    painter.drawRoundedRect(QRectF(2, 2, 28, 28), 7, 7);
    const QColor colours[] = {QColor(52, 199, 89), QColor(255, 204, 0), QColor(255, 149, 0)};
    const double lengths[] = {18, 13, 8};
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(colours[i]);
        painter.drawRoundedRect(QRectF(7, 8.5 + i * 6, lengths[i], 3.5), 1.75, 1.75);
    }
    return QIcon(pixmap);
}

// The application's style, with an em of the menu's font more between an entry's title and
// its shortcut: Fusion keeps a fixed few pixels there, which at a large desktop font read as one
// phrase ("Open Tallix Ctrl+N").
class MenuBarStyle : public QProxyStyle {
  public:
    MenuBarStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            type == CT_MenuItem && item && item->text.contains(u'\t'))
            result.rwidth() += QFontMetrics(item->font).horizontalAdvance(QLatin1Char('M'));
        return result;
    }
};

} // namespace

AppMenus::AppMenus(Commands commands, QObject* parent) : QObject(parent), m_commands(std::move(commands)) {
    m_openMain = add(QStringLiteral("Open Tallix"), QStringLiteral("Ctrl+0"), m_commands.openMain);
    m_newMain = add(QStringLiteral("Open Tallix"), QStringLiteral("Ctrl+N"), m_commands.openMain);
    m_whatsNew = add(QStringLiteral("What’s New in Tallix"), {}, m_commands.showWhatsNew);
    m_settings = add(QStringLiteral("Settings…"), QStringLiteral("Ctrl+,"), m_commands.showSettings);
    m_quit = add(QStringLiteral("Quit Tallix"), QStringLiteral("Ctrl+Q"), m_commands.quit);
    m_quit->setMenuRole(QAction::QuitRole);
    m_refresh = add(QStringLiteral("Refresh"), QStringLiteral("Ctrl+R"), m_commands.refresh);
    m_worktrees =
        add(QStringLiteral("Branches and Worktrees…"), QStringLiteral("Ctrl+1"), m_commands.showWorktrees);
    m_memory = add(QStringLiteral("Memory…"), QStringLiteral("Ctrl+2"), m_commands.showMemory);
    m_storage = add(QStringLiteral("Storage…"), QStringLiteral("Ctrl+3"), m_commands.showStorage);
}

AppMenus::~AppMenus() = default;

QAction* AppMenus::add(const QString& title, const QString& shortcut, const std::function<void()>& command) {
    auto* action = new QAction(title, this);
    if (!shortcut.isEmpty())
        action->setShortcut(QKeySequence(shortcut));
    connect(action, &QAction::triggered, this, [command] {
        if (command)
            command();
    });
    return action;
}

QList<QAction*> AppMenus::actions() const {
    return {m_openMain, m_newMain,   m_whatsNew, m_settings, m_quit,
            m_refresh,  m_worktrees, m_memory,   m_storage};
}

QMenuBar* AppMenus::makeMenuBar() const {
    auto* bar = new QMenuBar;
    QMenu* app = bar->addMenu(QStringLiteral("Tallix"));
    app->addAction(m_openMain);
    app->addAction(m_whatsNew);
    app->addSeparator();
    app->addAction(m_settings);
    app->addSeparator();
    app->addAction(m_quit);
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->addAction(m_newMain);
    QMenu* view = bar->addMenu(QStringLiteral("View"));
    view->addAction(m_refresh);
    view->addSeparator();
    view->addAction(m_worktrees);
    view->addAction(m_memory);
    view->addAction(m_storage);
    // Gone with the bar; a menu whose style has gone falls back on the application's.
    auto* style = new MenuBarStyle;
    style->setParent(bar);
    for (QMenu* menu : {app, file, view})
        menu->setStyle(style);
    return bar;
}

bool AppMenus::showTrayIcon() {
    // Shown also without a tray: one that appears later (a panel starting after Tallix at
    // login) takes the icon then.
    if (m_trayIcon)
        return QSystemTrayIcon::isSystemTrayAvailable();
    m_trayMenu = std::make_unique<QMenu>();
    // The shortcuts work only inside the main window: the tray's entries show none.
    auto entry = [this](const QAction* action) {
        QAction* copy = m_trayMenu->addAction(action->text());
        connect(copy, &QAction::triggered, action, &QAction::trigger);
    };
    entry(m_openMain);
    entry(m_refresh);
    m_trayMenu->addSeparator();
    entry(m_worktrees);
    entry(m_memory);
    entry(m_storage);
    m_trayMenu->addSeparator();
    entry(m_settings);
    entry(m_whatsNew);
    m_trayMenu->addSeparator();
    entry(m_quit);
    m_trayIcon = std::make_unique<QSystemTrayIcon>(trayIconImage());
    m_trayIcon->setToolTip(QStringLiteral("Tallix"));
    m_trayIcon->setContextMenu(m_trayMenu.get());
    connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger && m_commands.reopen)
                    m_commands.reopen();
            });
    m_trayIcon->show();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace tallix
