#include "core/settingspages/AIToolsPageModel.h"

#include "core/domain/AIToolDescriptor.h"
#include "core/format/Formatting.h"

#include <algorithm>
#include <limits>

namespace tallix {

namespace {

bool isBuiltIn(const AIToolID& id) {
    for (const AIToolDescriptor& row : AIToolDescriptor::all())
        if (row.id == id)
            return true;
    return false;
}

} // namespace

AIToolsPageModel::AIToolsPageModel(AIToolsPageInputs inputs) : m_inputs(std::move(inputs)) {
    const auto& supported = LocalToolGuidance::supported();
    QSet<AIToolID> listed;
    for (const AIToolID& id : m_inputs.toolOrder) {
        for (const LocalToolGuidance& guidance : supported) {
            if (guidance.id == id && !listed.contains(id)) {
                m_localGuidances.append(guidance);
                listed.insert(id);
                break;
            }
        }
    }
    for (const LocalToolGuidance& guidance : supported)
        if (!listed.contains(guidance.id))
            m_localGuidances.append(guidance);

    QSet<AIToolID> toolsWithSnapshots;
    // Each limit id's snapshots in list order, so one walk of the limit order groups every
    // tool's limits (a bucket order of thousands must not be walked once per tool).
    QHash<QString, QList<qsizetype>> indexesByID;
    for (qsizetype i = 0; i < m_inputs.snapshots.size(); ++i) {
        const QuotaSnapshot& snapshot = m_inputs.snapshots[i];
        toolsWithSnapshots.insert(snapshot.toolID);
        indexesByID[snapshot.id].append(i);
    }
    m_hasChatGPTSnapshots = toolsWithSnapshots.contains(AIToolID::chatGPT());
    for (const AIToolID& id : m_inputs.toolOrder)
        if (toolsWithSnapshots.contains(id))
            m_activeToolIDs.append(id);

    for (const QString& bucketID : m_inputs.bucketOrder) {
        const auto found = indexesByID.constFind(bucketID);
        if (found == indexesByID.cend())
            continue;
        // The first snapshot of each tool with this id.
        QList<AIToolID> seen;
        for (const qsizetype index : *found) {
            const QuotaSnapshot& snapshot = m_inputs.snapshots[index];
            if (seen.contains(snapshot.toolID))
                continue;
            seen.append(snapshot.toolID);
            m_snapshotsByTool[snapshot.toolID].append(snapshot);
        }
    }

    if (m_inputs.remoteToolsState.kind != RelaySyncController::RemoteToolsState::Kind::loaded) {
        QSet<QString> listedRemote;
        for (const RelayRemoteTool& tool : m_inputs.remoteTools)
            listedRemote.insert(tool.id);
        for (const AIToolID& id : activeRemoteToolIDs())
            if (!listedRemote.contains(id.rawValue))
                m_cachedRemoteToolIDs.append(id);
    }

    QHash<AIToolID, qsizetype> position;
    for (qsizetype i = 0; i < m_inputs.toolOrder.size(); ++i)
        if (!position.contains(m_inputs.toolOrder[i]))
            position.insert(m_inputs.toolOrder[i], i);
    struct Keyed {
        qsizetype position;
        QList<uint> name; // code points of the canonically composed name
        qsizetype relayIndex;
        RelayRemoteTool tool;
    };
    QList<Keyed> keyed;
    keyed.reserve(m_inputs.remoteTools.size());
    for (const RelayRemoteTool& tool : m_inputs.remoteTools)
        keyed.append(Keyed{position.value(AIToolID(tool.id), std::numeric_limits<qsizetype>::max()),
                           tool.name.normalized(QString::NormalizationForm_C).toUcs4(), keyed.size(), tool});
    // Equal positions and names keep the relay's order.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.position != b.position)
            return a.position < b.position;
        if (a.name != b.name)
            return a.name < b.name;
        return a.relayIndex < b.relayIndex;
    });
    for (Keyed& k : keyed)
        m_orderedRemoteTools.append(std::move(k.tool));
}

QList<AIToolID> AIToolsPageModel::localToolIDs() const {
    QList<AIToolID> ids;
    for (const LocalToolGuidance& guidance : m_localGuidances)
        ids.append(guidance.id);
    return ids;
}

QList<AIToolID> AIToolsPageModel::activeRemoteToolIDs() const {
    QList<AIToolID> ids;
    for (const AIToolID& id : m_activeToolIDs)
        if (!isBuiltIn(id))
            ids.append(id);
    return ids;
}

QList<AIToolID> AIToolsPageModel::orderedRemoteToolIDs() const {
    QList<AIToolID> ids;
    for (const RelayRemoteTool& tool : m_orderedRemoteTools)
        ids.append(AIToolID(tool.id));
    return ids;
}

QStringList AIToolsPageModel::orderedLimitIDs(const AIToolID& tool) const {
    QStringList ids;
    for (const QuotaSnapshot& snapshot : m_snapshotsByTool.value(tool))
        ids.append(snapshot.id);
    return ids;
}

LocalToolStatus AIToolsPageModel::localToolStatus(const AIToolID& tool) const {
    if (tool == AIToolID::chatGPT())
        return m_hasChatGPTSnapshots ? LocalToolStatus::Case::connected : LocalToolStatus::Case::signedOut;
    return m_inputs.statuses.value(tool, LocalToolStatus::Case::unknown);
}

AIToolDescriptor AIToolsPageModel::cachedToolDescriptor(const AIToolID& tool) const {
    for (const QuotaSnapshot& snapshot : m_inputs.snapshots)
        if (snapshot.toolID == tool)
            return AIToolDescriptor::descriptor(snapshot);
    return AIToolDescriptor::descriptor(tool);
}

RemoteToolsStatusBlock AIToolsPageModel::remoteToolsStatus() const {
    using Kind = RelaySyncController::RemoteToolsState::Kind;
    const bool knowsTools = !m_inputs.remoteTools.isEmpty() || !m_cachedRemoteToolIDs.isEmpty();
    switch (m_inputs.remoteToolsState.kind) {
    case Kind::unconfigured:
        return {RemoteToolsStatusBlock::Kind::text,
                {},
                QStringLiteral("Pair an AI tool to see its limits on this computer."),
                false};
    case Kind::idle:
    case Kind::loading:
        return {RemoteToolsStatusBlock::Kind::progress,
                {},
                knowsTools ? QStringLiteral("Refreshing remote tools…")
                           : QStringLiteral("Loading remote tools…"),
                false};
    case Kind::loaded:
        if (m_inputs.remoteTools.isEmpty())
            return {RemoteToolsStatusBlock::Kind::text, {}, QStringLiteral("No remote tools paired."), false};
        return {};
    case Kind::connectionUnavailable:
        return {RemoteToolsStatusBlock::Kind::reconnect,
                QStringLiteral("Saved connection is no longer available"),
                QStringLiteral("Reconnect this computer, then pair your iPhones and AI tools again."), false};
    case Kind::failed:
        return {RemoteToolsStatusBlock::Kind::failure, QStringLiteral("Couldn’t load remote tools"),
                m_inputs.remoteToolsState.message, knowsTools};
    }
    return {};
}

std::optional<QList<AIToolID>> AIToolsPageModel::movedToolOrder(const QList<AIToolID>& order,
                                                                const AIToolID& moved,
                                                                const AIToolID& target) {
    if (moved == target)
        return std::nullopt;
    const qsizetype from = order.indexOf(moved);
    const qsizetype to = order.indexOf(target);
    if (from < 0 || to < 0)
        return std::nullopt;
    QList<AIToolID> result = order;
    // The moved tool takes the target's index; the tools between shift towards its old place.
    result.move(from, to);
    return result;
}

QString AIToolsPageModel::limitsCountText(qsizetype count) {
    return Formatting::counted(count, "limit", "limits");
}

QString AIToolsPageModel::cachedTypesText(qsizetype count) {
    return Formatting::counted(count, "type", "types");
}

QString AIToolsPageModel::connectionStatus(const RelayRemoteTool& tool,
                                           const RelaySyncController::RemoteToolsState& state,
                                           const QDateTime& now) {
    using Kind = RelaySyncController::RemoteToolsState::Kind;
    switch (state.kind) {
    case Kind::loaded:
        if (!tool.lastUploadAt || !tool.lastUploadAt->isValid())
            return QStringLiteral("Paired · Waiting for limits");
        // A tool whose clock runs ahead of ours still reads as just received.
        return QStringLiteral("Last limits received ") +
               Formatting::relativeDate(std::min(*tool.lastUploadAt, now), now);
    case Kind::connectionUnavailable:
        return QStringLiteral("Saved tool · Pair again");
    case Kind::unconfigured:
        return QStringLiteral("Saved tool · Not linked");
    case Kind::idle:
    case Kind::loading:
        return QStringLiteral("Refreshing tool details…");
    case Kind::failed:
        return QStringLiteral("Saved tool · Details unavailable");
    }
    return {};
}

bool AIToolsPageModel::canRetry(bool isRetrying, const RelaySyncController::RemoteToolsState& state) {
    return !isRetrying && state.kind != RelaySyncController::RemoteToolsState::Kind::loading;
}

bool AIToolsPageModel::canReconnect(bool canReconnectRemoteTools, bool isReconnecting,
                                    const RelaySyncController::RemoteToolActionState& action) {
    return canReconnectRemoteTools && !isReconnecting &&
           action.kind != RelaySyncController::RemoteToolActionState::Kind::connecting;
}

QList<QuotaSnapshot> AIToolsPageModel::snapshots(const UsageState& state) {
    switch (state.kind()) {
    case UsageState::Kind::current:
    case UsageState::Kind::stale:
        return state.snapshots();
    default:
        return {};
    }
}

} // namespace tallix
