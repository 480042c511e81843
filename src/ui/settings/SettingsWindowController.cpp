#include "ui/settings/SettingsWindowController.h"

#include "ui/settings/HUDSettingsRootView.h"
#include "ui/settings/LegacyHUDSettingsRootView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>

namespace tallix {

SettingsWindowController::SettingsWindowController(SettingsContext context, Form form, QObject* parent)
    : QObject(parent), m_form(form) {
    if (form == Form::pages) {
        context.layout = HUDSettingsLayout::window;
        m_window = std::make_unique<HUDSettingsRootView>(std::move(context));
    } else {
        m_window = std::make_unique<LegacyHUDSettingsRootView>(std::move(context));
    }
    m_window->setWindowTitle(QStringLiteral("Tallix Settings"));
    m_window->setObjectName(windowIdentifier);
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    QWidget* window = m_window.get();
    auto* close = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), window);
    connect(close, &QShortcut::activated, window, &QWidget::close);
    // The one-page form is a plain dialog of settings: Esc leaves it too.
    if (form == Form::onePage) {
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
        connect(escape, &QShortcut::activated, window, &QWidget::close);
    }
}

SettingsWindowController::~SettingsWindowController() = default;

HUDSettingsRootView* SettingsWindowController::pages() const {
    return m_form == Form::pages ? static_cast<HUDSettingsRootView*>(m_window.get()) : nullptr;
}

LegacyHUDSettingsRootView* SettingsWindowController::onePage() const {
    return m_form == Form::onePage ? static_cast<LegacyHUDSettingsRootView*>(m_window.get()) : nullptr;
}

void SettingsWindowController::present() {
    if (!m_hasBeenShown) {
        m_hasBeenShown = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect available = screen->availableGeometry();
            const QSize size = m_window->size();
            m_window->move(available.center() - QPoint(size.width() / 2, size.height() / 2));
        }
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace tallix
