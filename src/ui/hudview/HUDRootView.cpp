#include "ui/hudview/HUDRootView.h"
#include "ui/hud/CompositingMonitor.h"
#include "ui/hudview/HUDView.h"
#include "ui/hudview/LegacyHUDView.h"

namespace tallix {

HUDRootView::HUDRootView(HUDViewInputs inputs, CompositingMonitor* compositing,
                         std::function<void(HUDView*)> configureRail, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_configureRail(std::move(configureRail)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    showRail(compositing ? compositing->isCompositing() : true);
    if (compositing)
        connect(compositing, &CompositingMonitor::compositingChanged, this, &HUDRootView::showRail);
}

HUDRootView::~HUDRootView() {
    // Each rail winds its rows down before the widgets go.
    delete m_fullRail;
    delete m_legacyRail;
}

QWidget* HUDRootView::current() const {
    if (m_fullRail)
        return m_fullRail;
    return m_legacyRail;
}

void HUDRootView::showRail(bool compositing) {
    if (compositing == showsFullRail() && current())
        return;
    QWidget* old = current();
    m_fullRail = nullptr;
    m_legacyRail = nullptr;
    if (compositing) {
        m_fullRail = new HUDView(m_inputs, this);
        if (m_configureRail)
            m_configureRail(m_fullRail);
    } else {
        m_legacyRail = new LegacyHUDView(m_inputs, this);
    }
    if (old) {
        old->hide();
        delete old;
    }
    QWidget* now = current();
    now->setGeometry(rect());
    // Shown now when this view is on screen; otherwise with it. Showing asks the panel for
    // the new rail's size.
    if (isVisible())
        now->show();
    updateGeometry();
}

QSize HUDRootView::sizeHint() const {
    return current() ? current()->sizeHint() : QWidget::sizeHint();
}

void HUDRootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (QWidget* now = current())
        now->setGeometry(rect());
}

} // namespace tallix
