#include "ui/settings/SettingsWindowController.h"

#include "ui/settings/HUDSettingsRootView.h"
#include "ui/settings/LegacyHUDSettingsRootView.h"

#include <QGuiApplication>
#include <QScreen>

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
