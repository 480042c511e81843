#include "ui/settings/HUDSettingsView.h"

#include "core/async/Detached.h"
#include "core/relay/RelaySyncController.h"
#include "core/settingspages/AIToolsPageModel.h"
#include "core/settingspages/SettingsText.h"
#include "core/usage/UsageStore.h"
#include "ui/drawing/FocusRing.h"
#include "ui/drawing/PlainToolTip.h"
#include "ui/drawing/ScrollingPage.h"
#include "ui/settings/AIToolsPage.h"
#include "ui/settings/ConnectAIToolPage.h"
#include "ui/settings/FeedbackPage.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/settings/IPhoneSyncPage.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallix {

namespace {

QCoro::Task<void> revokeThenRefresh(QPointer<HUDSettingsView> view, QPointer<RelaySyncController> relay,
                                    RelayRemoteTool tool) {
    if (relay)
        co_await relay->revoke(tool);
    if (view)
        co_await view->refreshUsage();
}

QCoro::Task<void> refreshQuietly(QPointer<RelaySyncController> relay) {
    if (!relay)
        co_return;
    try {
        co_await relay->refreshRemoteTools();
    } catch (...) {
        // The relay's state says how it went.
    }
}

QCoro::Task<void> detect(QPointer<HUDSettingsView> view) {
    co_await view->refreshUsage();
    if (view)
        view->updateState([](SettingsViewState& state) { state.isDetectingLocalTools = false; });
}

QCoro::Task<void> retry(QPointer<HUDSettingsView> view) {
    co_await view->refreshUsage();
    if (view)
        view->updateState([](SettingsViewState& state) { state.isRetryingRemoteTools = false; });
}

QCoro::Task<void> reconnect(QPointer<HUDSettingsView> view, QPointer<RelaySyncController> relay) {
    if (relay)
        co_await relay->reconnectRemoteTools();
    if (view)
        view->updateState([](SettingsViewState& state) { state.isReconnectingRemoteTools = false; });
}

} // namespace

HUDSettingsView::HUDSettingsView(SettingsContext context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)) {
    setObjectName(QStringLiteral("Tallix.settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new QWidget;
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(24, 18, 24, 4);
    header->setSpacing(6);
    m_back = new QToolButton;
    m_back->setAutoRaise(true);
    m_back->setIcon(
        SettingsStyle::symbolIcon(QStringLiteral("chevron.left"), SettingsStyle::Tint::primary, 16));
    m_back->setFixedSize(20, 20);
    PlainToolTip::set(m_back, QStringLiteral("Back"));
    m_back->setAccessibleName(QStringLiteral("Back"));
    FocusRing::drawOver(m_back, m_context.appearance, 4, 0);
    connect(m_back, &QToolButton::clicked, this, &HUDSettingsView::goBack);
    m_title = SettingsStyle::label({}, SettingsStyle::Size::title3);
    m_title->setFont(SettingsStyle::font(SettingsStyle::Size::title3, QFont::DemiBold));
    m_title->setFocusPolicy(Qt::TabFocus);
    // The focus ring goes round the title with room to spare; the spacing before it gives that
    // room back.
    m_title->setContentsMargins(4, 2, 4, 2);
    FocusRing::drawOver(m_title, m_context.appearance, 4, 0);
    header->addWidget(m_back);
    header->addWidget(m_title);
    header->addStretch(1);
    m_header->installEventFilter(this);
    layout->addWidget(m_header);

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollingPage::install(m_scroll);
    layout->addWidget(m_scroll, 1);

    if (m_context.navigation)
        connect(m_context.navigation, &SettingsNavigation::routeChanged, this, &HUDSettingsView::showRoute,
                Qt::QueuedConnection);
    if (m_context.appearance)
        connect(m_context.appearance, &AppearanceSource::changed, this,
                [this] { SettingsStyle::retint(this); });
    showRoute();
}

HUDSettingsView::~HUDSettingsView() {
    // A confirmation still open belongs to this view's window; it must not act on a view gone.
    if (m_removalDialog)
        m_removalDialog->disconnect(this);
}

void HUDSettingsView::showRoute() {
    const QList<SettingsDestination> route =
        m_context.navigation ? m_context.navigation->route() : QList<SettingsDestination>();
    const std::optional<SettingsDestination> destination =
        route.isEmpty() ? std::nullopt : std::optional<SettingsDestination>(route.last());
    // The same page stays (and keeps its scroll position) when the route is published again.
    if (!m_isFirstPage && destination == m_destination && m_page)
        return;
    m_isFirstPage = false;
    m_destination = destination;

    // Keyboard focus on the page being replaced stays in the settings; left to itself it would
    // move on along the chain, out of this view.
    const QWidget* focused = QApplication::focusWidget();
    const bool hadFocus =
        focused && ((m_page && m_page->isAncestorOf(focused)) || m_header->isAncestorOf(focused));
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    SettingsPage* page = nullptr;
    if (!destination) {
        page = new GeneralSettingsPage(this);
    } else {
        switch (*destination) {
        case SettingsDestination::aiTools:
            page = new AIToolsPage(this);
            break;
        case SettingsDestination::remoteToolPairing:
            page = new ConnectAIToolPage(this);
            break;
        case SettingsDestination::iPhoneSync:
            page = new IPhoneSyncPage(this);
            break;
        case SettingsDestination::feedback:
            page = new FeedbackPage(this);
            break;
        }
    }
    m_header->setVisible(destination.has_value());
    if (destination) {
        m_title->setText(SettingsText::pageTitle(*destination));
        m_title->setAccessibleName(m_title->text());
    }
    page->reload();
    page->installEventFilter(this);
    m_page = page;
    m_scroll->setWidget(page);
    if (hadFocus && destination)
        m_title->setFocus(Qt::OtherFocusReason);
    if (destination && isVisible()) {
        // Each sub-page shown moves accessibility focus to its title.
        QAccessibleEvent focus(m_title, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
    emit pageChanged();
    scheduleMeasure();
}

int HUDSettingsView::measuredHeight(int width) const {
    int height = 0;
    if (m_destination)
        height += m_header->sizeHint().height();
    if (m_page)
        height += m_page->measuredHeight(width);
    return height;
}

void HUDSettingsView::scheduleMeasure() {
    if (m_measureScheduled)
        return;
    m_measureScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_measureScheduled = false;
        // Measured as if a scroll bar took its room: the page then fits with or without one.
        const int width = (this->width() > 0 ? this->width() : sizeHint().width()) -
                          style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        emit measuredHeightChanged(measuredHeight(width));
    });
}

bool HUDSettingsView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && (watched == m_page || watched == m_header))
        scheduleMeasure();
    return QWidget::eventFilter(watched, event);
}

void HUDSettingsView::goBack() {
    if (!m_context.navigation || m_context.navigation->route().isEmpty())
        return;
    QList<SettingsDestination> route = m_context.navigation->route();
    route.removeLast();
    m_context.navigation->setRoute(route);
}

void HUDSettingsView::push(SettingsDestination destination) {
    if (m_context.navigation)
        m_context.navigation->push(destination);
}

void HUDSettingsView::askToRemove(const RelayRemoteTool& tool) {
    if (m_removalDialog)
        m_removalDialog->close();
    updateState([&](SettingsViewState& state) { state.remoteToolToDelete = tool; });
    auto* dialog = new QMessageBox(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setIcon(QMessageBox::Warning);
    dialog->setWindowTitle(QStringLiteral("Remove remote tool?"));
    dialog->setTextFormat(Qt::PlainText);
    dialog->setText(QStringLiteral("Remove remote tool?"));
    SettingsStyle::setPlainInformativeText(
        dialog, QStringLiteral("This revokes ") + tool.name +
                    QStringLiteral("'s relay credential and removes its synced limits."));
    QPushButton* remove = dialog->addButton(SettingsStyle::buttonText(QStringLiteral("Remove ") + tool.name),
                                            QMessageBox::DestructiveRole);
    dialog->addButton(QMessageBox::Cancel);
    dialog->setDefaultButton(QMessageBox::Cancel);
    connect(dialog, &QMessageBox::finished, this, [this, dialog, remove, tool] {
        const bool confirmed = dialog->clickedButton() == remove;
        if (confirmed)
            removeRemoteTool(tool);
        else
            clearRemoval();
    });
    m_removalDialog = dialog;
    dialog->open();
}

void HUDSettingsView::clearRemoval() {
    if (m_state.remoteToolToDelete)
        updateState([](SettingsViewState& state) { state.remoteToolToDelete.reset(); });
}

void HUDSettingsView::removeRemoteTool(const RelayRemoteTool& tool) {
    clearRemoval();
    runDetached(revokeThenRefresh(this, m_context.relaySync, tool), "removing a remote tool");
}

void HUDSettingsView::revokeRemoteTool(const RelayRemoteTool& tool) {
    runDetached(revokeThenRefresh(this, m_context.relaySync, tool), "revoking a remote tool");
}

void HUDSettingsView::detectLocalTools() {
    if (m_state.isDetectingLocalTools)
        return;
    updateState([](SettingsViewState& state) { state.isDetectingLocalTools = true; });
    runDetached(detect(this), "detecting local tools");
}

RemoteToolsStatusView::Buttons HUDSettingsView::remoteToolsButtons() const {
    const RelaySyncController* relay = m_context.relaySync;
    const RelaySyncController::RemoteToolsState toolsState =
        relay ? relay->remoteToolsState() : RelaySyncController::RemoteToolsState();
    const RelaySyncController::RemoteToolActionState actionState =
        relay ? relay->remoteToolActionState() : RelaySyncController::RemoteToolActionState();
    return {m_state.isRetryingRemoteTools,
            AIToolsPageModel::canRetry(m_state.isRetryingRemoteTools, toolsState),
            m_state.isReconnectingRemoteTools,
            AIToolsPageModel::canReconnect(relay && relay->canReconnectRemoteTools(),
                                           m_state.isReconnectingRemoteTools, actionState)};
}

void HUDSettingsView::refreshRemoteTools() {
    runDetached(refreshQuietly(m_context.relaySync), "refreshing the remote tools");
}

void HUDSettingsView::retryRemoteTools() {
    if (!m_context.relaySync || !remoteToolsButtons().canRetry)
        return;
    updateState([](SettingsViewState& state) { state.isRetryingRemoteTools = true; });
    runDetached(retry(this), "retrying the remote tools");
}

void HUDSettingsView::reconnectRemoteTools() {
    RelaySyncController* relay = m_context.relaySync;
    if (!relay || !remoteToolsButtons().canReconnect)
        return;
    updateState([](SettingsViewState& state) {
        state.isReconnectingRemoteTools = true;
        state.remotePromptCopied = false;
    });
    if (m_context.navigation) {
        const QList<SettingsDestination>& route = m_context.navigation->route();
        if (route.isEmpty() || route.last() != SettingsDestination::remoteToolPairing)
            m_context.navigation->push(SettingsDestination::remoteToolPairing);
    }
    runDetached(reconnect(this, relay), "reconnecting the remote tools");
}

QCoro::Task<void> HUDSettingsView::refreshUsage() {
    QPointer<UsageStore> store = m_context.store;
    if (store)
        co_await store->requestRefresh();
}

} // namespace tallix
