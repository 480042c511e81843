#include "ui/main/WindowFrameAutosave.h"

#include "core/settings/HUDSettings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QWidget>

namespace tallix {

WindowFrameAutosave::WindowFrameAutosave(QWidget* window, QString name)
    : QObject(window), m_window(window), m_name(std::move(name)) {
    window->installEventFilter(this);
}

QString WindowFrameAutosave::settingsKey() const {
    return QStringLiteral("windowFrames/") + m_name;
}

bool WindowFrameAutosave::restore() {
    const QByteArray saved = HUDSettings::standardDefaults()->value(settingsKey()).toByteArray();
    return !saved.isEmpty() && m_window->restoreGeometry(saved);
}

void WindowFrameAutosave::restoreOrCenter() {
    if (restore())
        return;
    const QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    m_window->setGeometry(
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, m_window->size(), screen->availableGeometry()));
}

void WindowFrameAutosave::save() {
    const auto defaults = HUDSettings::standardDefaults();
    defaults->setValue(settingsKey(), m_window->saveGeometry());
}

bool WindowFrameAutosave::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Close:
        case QEvent::Hide:
            save();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tallix
