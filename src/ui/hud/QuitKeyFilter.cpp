#include "ui/hud/QuitKeyFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>

namespace tallix {

QuitKeyFilter::QuitKeyFilter(QObject* parent) : QObject(parent) {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

bool QuitKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    // Only the window gets the press first; its widgets see the same event again.
    if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Quit) ||
            (key->key() == Qt::Key_Q && key->modifiers() == Qt::ControlModifier)) {
            emit quitRequested();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tallix
