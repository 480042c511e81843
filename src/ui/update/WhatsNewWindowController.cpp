#include "ui/update/WhatsNewWindowController.h"

#include "core/async/Detached.h"
#include "core/update/UpdateController.h"
#include "ui/main/WindowFrameAutosave.h"
#include "ui/update/WhatsNewView.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace tallix {

WhatsNewWindowController::WhatsNewWindowController(UpdateController* updateController, QObject* parent)
    : QObject(parent), m_updateController(updateController), m_window(std::make_unique<QWidget>()) {
    m_window->setObjectName(windowIdentifier);
    m_window->setWindowTitle(QStringLiteral("What’s New in Tallix"));
    m_window->setMinimumSize(minimumSize);
    m_window->resize(idealSize);

    QPointer<QWidget> window = m_window.get();
    QPointer<UpdateController> controller = updateController;
    WhatsNewView::Actions actions;
    actions.close = [window] {
        if (window)
            window->close();
    };
    actions.primary = [controller] {
        if (!controller)
            return;
        if (controller->canInstallUpdate())
            runDetached(controller->installAvailableUpdate(), "installing the update");
        else
            runDetached(controller->checkForUpdates(), "checking for updates");
    };
    m_view = new WhatsNewView(std::move(actions));
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    m_frame = new WindowFrameAutosave(m_window.get(), QStringLiteral("WhatsNewWindow"));
    m_window->installEventFilter(this);
    if (updateController)
        connect(updateController, &UpdateController::statusChanged, this, &WhatsNewWindowController::refresh);
    refresh();
}

WhatsNewWindowController::~WhatsNewWindowController() = default;

bool WhatsNewWindowController::eventFilter(QObject* watched, QEvent* event) {
    // The notes also depend on what the last run left behind, which no signal announces.
    if (watched == m_window.get() && event->type() == QEvent::Show) {
        m_opened = true;
        refresh();
    }
    return QObject::eventFilter(watched, event);
}

void WhatsNewWindowController::refresh() {
    if (m_updateController)
        m_view->display(m_updateController->whatsNewPresentation(), m_updateController->status());
    // Until it first opens (centred at its size, unless a frame was saved), the window is as
    // tall as the notes it shows, between its least and its ideal height: short notes leave no
    // empty band above the Close bar, long ones scroll.
    if (!m_opened)
        m_window->resize(idealSize.width(), std::clamp(m_view->fittedHeight(idealSize.width()),
                                                       minimumSize.height(), idealSize.height()));
}

} // namespace tallix
