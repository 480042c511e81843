#include "ui/settings/AIToolsPage.h"

#include "core/async/Detached.h"
#include "core/relay/RelaySyncController.h"
#include "core/settings/HUDSettings.h"
#include "core/tools/LocalToolStatusRegistry.h"
#include "core/usage/UsageStore.h"
#include "ui/hudview/ProgressSpinner.h"
#include "ui/settings/HUDSettingsView.h"
#include "ui/settings/RemoteToolsStatusView.h"
#include "ui/settings/SettingsSaveNotice.h"
#include "ui/settings/ToolReorderController.h"
#include "ui/settings/ToolRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tallix {

namespace {

// Keeps the widgets of `rows` in `layout` in this order, after the first `offset` items.
void arrange(QVBoxLayout* layout, const QList<QWidget*>& rows, int offset = 0) {
    for (QWidget* row : rows)
        layout->removeWidget(row);
    int index = offset;
    for (QWidget* row : rows)
        layout->insertWidget(index++, row);
}

} // namespace

AIToolsPage::AIToolsPage(HUDSettingsView* view, QWidget* parent) : SettingsPage(view, 0, parent) {
    const SettingsContext& c = context();
    m_reorder = new ToolReorderController(
        this, view, [this](const AIToolID& moved, const AIToolID& target) { moveTool(moved, target); });

    SettingsSection* unsaved = addSection();
    m_saveNotice = new SettingsSaveNotice(c.settings, unsaved);
    unsaved->addRow(m_saveNotice);

    SettingsSection* local = addSection(QStringLiteral("Local AI Tools"));
    auto* localBox = new QWidget;
    m_localRows = new QVBoxLayout(localBox);
    m_localRows->setContentsMargins(0, 0, 0, 0);
    m_localRows->setSpacing(10);
    local->addRow(localBox);
    auto* detectRow = new QHBoxLayout;
    detectRow->setSpacing(8);
    detectRow->addWidget(
        SettingsStyle::label(
            QStringLiteral("Drag or right-click a tool to reorder. Sign-ins stay on this computer."),
            SettingsStyle::Size::caption, SettingsStyle::Tint::secondary, true),
        1);
    m_detectSpinner = new ProgressSpinner(14, c.appearance, c.clock);
    detectRow->addWidget(m_detectSpinner);
    m_detect = new QPushButton;
    m_detect->setAccessibleDescription(QStringLiteral("Scans again for supported local AI tools"));
    connect(m_detect, &QPushButton::clicked, this, [this] { this->view()->detectLocalTools(); });
    detectRow->addWidget(m_detect);
    local->addRow(detectRow);

    SettingsSection* remote = addSection(QStringLiteral("Remote AI Tools"));
    m_status =
        new RemoteToolsStatusView([this] { this->view()->retryRemoteTools(); },
                                  [this] { this->view()->reconnectRemoteTools(); }, c.appearance, c.clock);
    remote->addRow(m_status);
    auto* remoteBox = new QWidget;
    m_remoteRows = new QVBoxLayout(remoteBox);
    m_remoteRows->setContentsMargins(0, 0, 0, 0);
    m_remoteRows->setSpacing(10);
    remote->addRow(remoteBox);
    m_actionFailure = SettingsStyle::label({}, SettingsStyle::Size::caption, SettingsStyle::Tint::red, true);
    remote->addRow(m_actionFailure);
    auto* connectRow = new QHBoxLayout;
    connectRow->addStretch(1);
    m_connect =
        new QPushButton(SettingsStyle::symbolIcon(QStringLiteral("plus"), SettingsStyle::Tint::primary, 12),
                        QStringLiteral("Connect AI Tool"));
    m_connect->setAccessibleDescription(
        QStringLiteral("Creates a one-time code for pairing a remote AI tool"));
    connect(m_connect, &QPushButton::clicked, this,
            [this] { this->view()->push(SettingsDestination::remoteToolPairing); });
    connectRow->addWidget(m_connect);
    remote->addRow(connectRow);

    reloadOn(c.settings, &HUDSettings::changed);
    reloadOn(c.store, &UsageStore::stateChanged);
    reloadOn(c.localToolStatus, &LocalToolStatusRegistry::statusesChanged);
    reloadOn(c.relaySync, &RelaySyncController::remoteToolsChanged);
    reloadOn(c.relaySync, &RelaySyncController::remoteToolsStateChanged);
    reloadOn(c.relaySync, &RelaySyncController::remoteToolActionStateChanged);
    reloadOn(c.relaySync, &RelaySyncController::canReconnectRemoteToolsChanged);
}

AIToolsPageModel AIToolsPage::model() const {
    const SettingsContext& c = context();
    AIToolsPageInputs inputs;
    if (c.settings) {
        inputs.toolOrder = c.settings->toolOrder();
        inputs.bucketOrder = c.settings->bucketOrder();
    }
    if (c.store)
        inputs.snapshots = AIToolsPageModel::snapshots(c.store->state());
    if (c.relaySync) {
        inputs.remoteTools = c.relaySync->remoteTools();
        inputs.remoteToolsState = c.relaySync->remoteToolsState();
    }
    if (c.localToolStatus)
        inputs.statuses = c.localToolStatus->statuses();
    return AIToolsPageModel(std::move(inputs));
}

void AIToolsPage::reload() {
    const SettingsContext& c = context();
    const SettingsViewState& state = view()->state();
    const AIToolsPageModel model = this->model();
    const QSet<AIToolID> hiddenTools = c.settings ? c.settings->hiddenToolIDs() : QSet<AIToolID>();
    const QSet<QString> hiddenLimits = c.settings ? c.settings->hiddenBucketIDs() : QSet<QString>();
    const ToolRowActions actions{
        .setShown = [this](const AIToolID& tool, bool shown) { setToolShown(tool, shown); },
        .toggleExpanded = [this](const AIToolID& tool) { toggleExpanded(tool); },
        .limits = {.setShown = [this](const QString& id, bool shown) { setLimitShown(id, shown); },
                   .move = [this](const QuotaSnapshot& limit, int offset) { moveLimit(limit, offset); }},
    };
    auto rowData = [&](const AIToolID& tool, const QString& name) {
        return ToolRowData{name, !hiddenTools.contains(tool), state.expandedToolIDs.contains(tool),
                           model.orderedSnapshots(tool), hiddenLimits};
    };

    // Local tools.
    const QList<AIToolID> localIDs = model.localToolIDs();
    QHash<AIToolID, LocalToolRow*> local;
    QList<QWidget*> localOrder;
    for (const LocalToolGuidance& guidance : model.localGuidances()) {
        const AIToolDescriptor descriptor = AIToolDescriptor::descriptor(guidance.id);
        LocalToolRow* row = m_local.take(guidance.id);
        if (!row) {
            row = new LocalToolRow(descriptor, actions);
            m_reorder->attach(row);
        }
        row->setAmong(localIDs);
        row->display(rowData(guidance.id, descriptor.name),
                     guidance.presentation(model.localToolStatus(guidance.id)));
        row->setDimmed(ToolReorder::isDimmed(state.draggedTool, guidance.id));
        local.insert(guidance.id, row);
        localOrder.append(row);
    }
    for (LocalToolRow* gone : std::as_const(m_local))
        gone->deleteLater();
    m_local = local;
    arrange(m_localRows, localOrder);

    m_detect->setText(state.isDetectingLocalTools ? QStringLiteral("Detecting…") : QStringLiteral("Detect"));
    m_detect->setIcon(
        state.isDetectingLocalTools
            ? QIcon()
            : SettingsStyle::symbolIcon(QStringLiteral("magnifyingglass"), SettingsStyle::Tint::primary, 12));
    m_detect->setEnabled(!state.isDetectingLocalTools);
    m_detectSpinner->setVisible(state.isDetectingLocalTools);

    // Remote tools.
    RelaySyncController* relay = c.relaySync;
    const RelaySyncController::RemoteToolsState toolsState =
        relay ? relay->remoteToolsState() : RelaySyncController::RemoteToolsState();
    const RelaySyncController::RemoteToolActionState actionState =
        relay ? relay->remoteToolActionState() : RelaySyncController::RemoteToolActionState();
    m_status->display(model.remoteToolsStatus(), view()->remoteToolsButtons());
    const bool removeEnabled =
        actionState.kind != RelaySyncController::RemoteToolActionState::Kind::connecting;
    const QList<AIToolID> remoteIDs = model.orderedRemoteToolIDs();
    const QDateTime now = c.clock->now();
    QHash<AIToolID, RemoteToolRow*> remote;
    QHash<AIToolID, UsageTypeList*> remoteLimits;
    QList<QWidget*> remoteOrder;
    for (const RelayRemoteTool& tool : model.orderedRemoteTools()) {
        const AIToolID id(tool.id);
        if (remote.contains(id))
            continue;
        RemoteToolRow* row = m_remote.take(id);
        if (!row) {
            row = new RemoteToolRow(id, actions,
                                    [this](const RelayRemoteTool& t) { this->view()->askToRemove(t); });
            m_reorder->attach(row);
        }
        UsageTypeList* limits = m_remoteLimits.take(id);
        if (!limits)
            limits = new UsageTypeList(actions.limits, 0);
        const ToolRowData data = rowData(id, tool.name);
        row->setAmong(remoteIDs);
        row->display(tool, AIToolsPageModel::connectionStatus(tool, toolsState, now), data, removeEnabled);
        row->setDimmed(ToolReorder::isDimmed(state.draggedTool, id));
        limits->display(data.expanded ? data.limits : QList<QuotaSnapshot>{}, hiddenLimits);
        remote.insert(id, row);
        remoteLimits.insert(id, limits);
        remoteOrder << row << limits;
    }
    for (RemoteToolRow* gone : std::as_const(m_remote))
        gone->deleteLater();
    for (UsageTypeList* gone : std::as_const(m_remoteLimits))
        gone->deleteLater();
    m_remote = remote;
    m_remoteLimits = remoteLimits;

    QHash<AIToolID, CachedToolRow*> cached;
    for (const AIToolID& id : model.cachedRemoteToolIDs()) {
        const AIToolDescriptor descriptor = model.cachedToolDescriptor(id);
        CachedToolRow* row = m_cached.take(id);
        if (row && row->tool() != descriptor) {
            row->deleteLater();
            row = nullptr;
        }
        if (!row)
            row = new CachedToolRow(descriptor,
                                    [this](const AIToolID& tool, bool shown) { setToolShown(tool, shown); });
        row->display(!hiddenTools.contains(id), model.orderedSnapshots(id).size());
        cached.insert(id, row);
        remoteOrder << row;
    }
    for (CachedToolRow* gone : std::as_const(m_cached))
        gone->deleteLater();
    m_cached = cached;
    arrange(m_remoteRows, remoteOrder);
    m_remoteRows->parentWidget()->setVisible(!remoteOrder.isEmpty());

    const bool failed = actionState.kind == RelaySyncController::RemoteToolActionState::Kind::failed;
    m_actionFailure->setVisible(failed);
    m_actionFailure->setText(failed ? actionState.message : QString());

    QList<QDateTime> uploads;
    if (toolsState.kind == RelaySyncController::RemoteToolsState::Kind::loaded)
        for (const RelayRemoteTool& tool : model.orderedRemoteTools())
            if (tool.lastUploadAt)
                uploads.append(*tool.lastUploadAt);
    redrawWhenRelativeTextsChange(uploads);
}

QList<LocalToolRow*> AIToolsPage::localRows() const {
    QList<LocalToolRow*> rows;
    for (int i = 0; i < m_localRows->count(); ++i)
        if (auto* row = qobject_cast<LocalToolRow*>(m_localRows->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}

QList<RemoteToolRow*> AIToolsPage::remoteRows() const {
    QList<RemoteToolRow*> rows;
    for (int i = 0; i < m_remoteRows->count(); ++i)
        if (auto* row = qobject_cast<RemoteToolRow*>(m_remoteRows->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}

QList<CachedToolRow*> AIToolsPage::cachedRows() const {
    QList<CachedToolRow*> rows;
    for (int i = 0; i < m_remoteRows->count(); ++i)
        if (auto* row = qobject_cast<CachedToolRow*>(m_remoteRows->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}

void AIToolsPage::showEvent(QShowEvent* event) {
    SettingsPage::showEvent(event);
    if (!event->spontaneous())
        view()->refreshRemoteTools();
}

void AIToolsPage::moveTool(const AIToolID& moved, const AIToolID& target) {
    HUDSettings* settings = context().settings;
    if (!settings)
        return;
    if (const auto order = AIToolsPageModel::movedToolOrder(settings->toolOrder(), moved, target))
        settings->setToolOrder(*order);
    m_saveNotice->afterChange();
}

void AIToolsPage::setToolShown(const AIToolID& tool, bool shown) {
    HUDSettings* settings = context().settings;
    if (!settings)
        return;
    QSet<AIToolID> hidden = settings->hiddenToolIDs();
    if (shown)
        hidden.remove(tool);
    else
        hidden.insert(tool);
    settings->setHiddenToolIDs(hidden);
    m_saveNotice->afterChange();
}

void AIToolsPage::setLimitShown(const QString& limitID, bool shown) {
    HUDSettings* settings = context().settings;
    if (!settings)
        return;
    QSet<QString> hidden = settings->hiddenBucketIDs();
    if (shown)
        hidden.remove(limitID);
    else
        hidden.insert(limitID);
    settings->setHiddenBucketIDs(hidden);
    m_saveNotice->afterChange();
}

void AIToolsPage::moveLimit(const QuotaSnapshot& limit, int offset) {
    if (HUDSettings* settings = context().settings)
        settings->moveBucket(limit.id, offset, model().orderedLimitIDs(limit.toolID));
    m_saveNotice->afterChange();
}

void AIToolsPage::toggleExpanded(const AIToolID& tool) {
    view()->updateState([&](SettingsViewState& state) {
        if (state.expandedToolIDs.contains(tool))
            state.expandedToolIDs.remove(tool);
        else
            state.expandedToolIDs.insert(tool);
    });
}

} // namespace tallix
