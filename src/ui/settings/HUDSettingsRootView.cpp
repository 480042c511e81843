#include "ui/settings/HUDSettingsRootView.h"

#include "ui/settings/HUDSettingsView.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace tallix {

namespace {

std::optional<double> primaryScreenHeight() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry().height();
    return std::nullopt;
}

} // namespace

HUDSettingsRootView::HUDSettingsRootView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), m_dependencies(std::move(dependencies)), m_height(primaryScreenHeight()) {
    setObjectName(QStringLiteral("Tallix.settingsRoot"));
    m_view = new HUDSettingsView(m_dependencies.withDefaults());
    if (m_dependencies.layout == HUDSettingsLayout::page) {
        // At most 780 wide, centred, from the top of the pane. The side margins centre it: an
        // aligned layout item would keep the form at its narrow size hint.
        m_pageRow = new QHBoxLayout(this);
        m_pageRow->setContentsMargins(0, 0, 0, 0);
        m_view->setMaximumWidth(pageMaximumWidth);
        m_pageRow->addWidget(m_view);
        m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        return;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_view);
    connect(m_view, &HUDSettingsView::measuredHeightChanged, this, &HUDSettingsRootView::pageHeightChanged);
    applyWindowSize();
}

void HUDSettingsRootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_dependencies.layout == HUDSettingsLayout::window)
        watchScreen();
}

void HUDSettingsRootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!m_pageRow)
        return;
    const int spare = std::max(0, width() - pageMaximumWidth);
    m_pageRow->setContentsMargins(spare / 2, 0, spare - spare / 2, 0);
}

void HUDSettingsRootView::watchScreen() {
    QWindow* window = this->window()->windowHandle();
    if (!window)
        return;
    if (!m_watchesWindow) {
        m_watchesWindow = true;
        connect(window, &QWindow::screenChanged, this, &HUDSettingsRootView::screenChanged);
    }
    screenChanged(window->screen());
}

void HUDSettingsRootView::screenChanged(QScreen* screen) {
    if (m_screen)
        disconnect(m_screen, nullptr, this, nullptr);
    m_screen = screen;
    if (!screen)
        return;
    connect(screen, &QScreen::availableGeometryChanged, this, [this](const QRect& available) {
        if (m_height.setVisibleScreenHeight(available.height()))
            applyWindowSize();
    });
    if (m_height.setVisibleScreenHeight(screen->availableGeometry().height()))
        applyWindowSize();
}

void HUDSettingsRootView::pageHeightChanged(int height) {
    if (m_height.observePageHeight(height))
        applyWindowSize();
}

void HUDSettingsRootView::applyWindowSize() {
    setFixedSize(SettingsWindowHeight::width, m_height.height());
}

} // namespace tallix
