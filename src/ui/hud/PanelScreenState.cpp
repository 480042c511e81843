#include "ui/hud/PanelScreenState.h"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>

namespace tallix {

PanelScreenState::PanelScreenState(double visibleHeight, QObject* parent)
    : QObject(parent), visibleHeight_(visibleHeight) {}

void PanelScreenState::update(const QScreen* screen) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    updateHeight(screen ? screen->availableGeometry().height() : fallbackHeight);
}

void PanelScreenState::updateHeight(double height) {
    if (std::abs(height - visibleHeight_) <= 0.5) return;
    visibleHeight_ = height;
    emit visibleHeightChanged(height);
}

} // namespace tallix
