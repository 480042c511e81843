#include "ui/settings/SidebarUpdateReminderView.h"

#include "core/async/Clock.h"
#include "core/async/Detached.h"
#include "core/settingspages/SidebarUpdateReminder.h"
#include "core/update/UpdateController.h"
#include "ui/drawing/FocusRing.h"
#include "ui/drawing/PlainToolTip.h"
#include "ui/hudview/ProgressSpinner.h"
#include "ui/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tallix {

SidebarUpdateReminderView::SidebarUpdateReminderView(UpdateController* updateController,
                                                     std::function<void()> openSettings, QWidget* parent)
    : QAbstractButton(parent), m_controller(updateController), m_openSettings(std::move(openSettings)) {
    setObjectName(QStringLiteral("Tallix.sidebarUpdateReminder"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    auto* icon = new QWidget;
    icon->setFixedSize(18, 18);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_symbol = new SymbolView(QString(), 18, SettingsStyle::Tint::primary, icon);
    m_spinner = new ProgressSpinner(16, AppearanceSource::shared(), Clock::live(), icon);
    m_spinner->move(1, 1);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    // Both texts wrap, and the row grows to hold their lines at the width the sidebar has:
    // a larger desktop font makes it taller rather than cut a line off.
    m_title = SettingsStyle::label({}, SettingsStyle::Size::callout, SettingsStyle::Tint::primary, true);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(m_title);
    m_detail = SettingsStyle::label({}, SettingsStyle::Size::caption, SettingsStyle::Tint::secondary, true);
    m_detail->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    setMinimumHeight(rowHeight);

    connect(this, &QAbstractButton::clicked, this, &SidebarUpdateReminderView::activate);
    if (m_controller) {
        const auto follow = [this] {
            if (m_controller)
                display(m_controller->status(), m_controller->currentVersionText());
        };
        connect(m_controller, &UpdateController::statusChanged, this, follow);
        follow();
    }
}

void SidebarUpdateReminderView::display(const UpdateStatus& status, const QString& currentVersionText) {
    m_status = status;
    const bool installable = status.kind == UpdateStatus::Kind::available;
    const QString title = SidebarUpdateReminder::title(status);
    const QString detail = SidebarUpdateReminder::detail(status, currentVersionText);
    m_title->setText(title);
    m_title->setFont(
        SettingsStyle::font(SettingsStyle::Size::callout, installable ? QFont::DemiBold : QFont::Normal));
    m_detail->setText(detail);
    const SettingsStyle::Tint tint = installable ? SettingsStyle::Tint::accent : SettingsStyle::Tint::primary;
    SettingsStyle::tint(m_title, tint);
    const SidebarUpdateReminder::Icon icon = SidebarUpdateReminder::icon(status);
    m_spinner->setVisible(icon == SidebarUpdateReminder::Icon::progress);
    m_symbol->setVisible(icon != SidebarUpdateReminder::Icon::progress);
    m_symbol->setName(icon == SidebarUpdateReminder::Icon::download
                          ? QStringLiteral("arrow.down.circle.fill")
                          : QStringLiteral("arrow.triangle.2.circlepath"));
    m_symbol->setTint(tint);
    setAccessibleName(title);
    PlainToolTip::set(this, SidebarUpdateReminder::toolTip(status));
    // What it says, rather than its tooltip.
    setAccessibleDescription(detail);
}

void SidebarUpdateReminderView::activate() {
    if (m_openSettings)
        m_openSettings();
    if (m_controller && SidebarUpdateReminder::clickStartsCheck(m_status))
        runDetached(m_controller->checkForUpdates(), "checking for updates");
}

void SidebarUpdateReminderView::paintEvent(QPaintEvent*) {
    // The children draw the row; only the press and the focus are ours.
    QPainter painter(this);
    if (isDown())
        painter.fillRect(rect(), SettingsStyle::colour(SettingsStyle::Tint::secondary).lighter(180));
    if (FocusRing::shows(this))
        FocusRing::paint(painter, QRectF(rect()), 6,
                         FocusRing::colour(AppearanceSource::shared()->colorScheme()));
}

} // namespace tallix
