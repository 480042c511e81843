#include "ui/hud/CompositingMonitor.h"

#include <QGuiApplication>

#include "ui/hud/X11CompositingMonitor.h"

namespace tallix {

CompositingMonitor::CompositingMonitor(bool isCompositing, QObject* parent)
    : QObject(parent), m_isCompositing(isCompositing) {}

std::unique_ptr<CompositingMonitor> CompositingMonitor::forApplication(QObject* parent) {
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return std::make_unique<X11CompositingMonitor>(parent);
    return std::make_unique<CompositingMonitor>(true, parent);
}

void CompositingMonitor::setCompositing(bool isCompositing) {
    if (isCompositing == m_isCompositing)
        return;
    m_isCompositing = isCompositing;
    emit compositingChanged(isCompositing);
}

} // namespace tallix
