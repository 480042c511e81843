#include "ui/hud/PanelScreenState.h"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>

namespace tallix {

PanelScreenState::PanelScreenState(double visibleHeight, QObject* parent)
    : QObject(parent), m_visibleHeight(visibleHeight) {}

void PanelScreenState::update(const QScreen* screen) {
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    updateHeight(screen ? screen->availableGeometry().height() : fallbackHeight);
}

void PanelScreenState::updateHeight(double height) {
    if (std::abs(height - m_visibleHeight) <= 0.5)
        return;
    m_visibleHeight = height;
    emit visibleHeightChanged(height);
}

} // namespace tallix
