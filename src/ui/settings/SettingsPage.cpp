#include "ui/settings/SettingsPage.h"

#include "core/async/Clock.h"
#include "core/format/Formatting.h"
#include "ui/settings/HUDSettingsView.h"

#include <QTimer>

namespace tallix {

SettingsPage::SettingsPage(HUDSettingsView* view, int topPadding, QWidget* parent)
    : SettingsForm(topPadding, parent), m_view(view) {
    connect(view, &HUDSettingsView::stateChanged, this, &SettingsPage::scheduleReload);
}

SettingsPage::~SettingsPage() = default;

const SettingsContext& SettingsPage::context() const {
    return m_view->context();
}

void SettingsPage::scheduleReload() {
    if (m_reloadScheduled)
        return;
    m_reloadScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_reloadScheduled = false;
        if (m_view)
            reload();
    });
}

void SettingsPage::redrawWhenRelativeTextsChange(const QList<QDateTime>& dates) {
    m_relativeTimer.reset();
    if (dates.isEmpty() || !isVisible() || !m_view)
        return;
    const std::shared_ptr<Clock>& clock = context().clock;
    const QDateTime now = clock->now();
    std::chrono::milliseconds soonest = std::chrono::hours(1);
    for (const QDateTime& date : dates)
        soonest = std::min(soonest, Formatting::untilRelativeDateChanges(date, now));
    m_relativeTimer = clock->startTimer(soonest, false, this, [this] { scheduleReload(); });
}

void SettingsPage::hideEvent(QHideEvent* event) {
    SettingsForm::hideEvent(event);
    // Nobody sees the texts: nothing counts on.
    m_relativeTimer.reset();
}

void SettingsPage::showEvent(QShowEvent* event) {
    SettingsForm::showEvent(event);
    scheduleReload();
}

} // namespace tallix
