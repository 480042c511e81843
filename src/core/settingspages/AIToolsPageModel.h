#pragma once
// The lists of the AI Tools settings page, derived from the settings store, the usage
// snapshots, the relay's remote tools and the local tools' statuses. Made anew for each
// redraw; nothing is cached between two of them.
#include "core/domain/AIToolDescriptor.h"
#include "core/domain/AIToolID.h"
#include "core/domain/QuotaSnapshot.h"
#include "core/relay/RelayRemoteTool.h"
#include "core/relay/RelaySyncController.h"
#include "core/tools/LocalToolGuidance.h"
#include "core/tools/LocalToolStatus.h"
#include "core/usage/UsageState.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallix {

struct AIToolsPageInputs {
    QList<AIToolID> toolOrder;
    QStringList bucketOrder;
    QList<QuotaSnapshot> snapshots;
    QList<RelayRemoteTool> remoteTools;
    RelaySyncController::RemoteToolsState remoteToolsState;
    QMap<AIToolID, LocalToolStatus> statuses;
};

// What heads the remote tools section.
struct RemoteToolsStatusBlock {
    enum class Kind {
        none,      // nothing at all
        text,      // a plain line
        progress,  // a spinner beside the line
        reconnect, // the saved channel is gone: title, text and Reconnect
        failure,   // the list failed: title, message, the saved-tools note and Retry
    };
    Kind kind = Kind::none;
    QString title;
    QString text;                // the line, the reconnect advice or the failure message
    bool showsSavedNote = false; // failure only

    static inline const QString savedNote =
        QStringLiteral("Showing saved tools and limits. They may be out of date.");

    friend bool operator==(const RemoteToolsStatusBlock&, const RemoteToolsStatusBlock&) = default;
};

class AIToolsPageModel {
  public:
    explicit AIToolsPageModel(AIToolsPageInputs inputs);

    // The four local tools, in the stored tool order, those missing from it last.
    const QList<LocalToolGuidance>& localGuidances() const { return m_localGuidances; }
    QList<AIToolID> localToolIDs() const;
    // The tool order restricted to tools that have at least one snapshot.
    const QList<AIToolID>& activeToolIDs() const { return m_activeToolIDs; }
    // activeToolIDs without the built-in tools.
    QList<AIToolID> activeRemoteToolIDs() const;
    // Remote tools known from snapshots only (none while the relay's list is loaded).
    const QList<AIToolID>& cachedRemoteToolIDs() const { return m_cachedRemoteToolIDs; }
    // The relay's tools in the tool order, the rest by name (code points of the NFC text),
    // equal names in the relay's order.
    const QList<RelayRemoteTool>& orderedRemoteTools() const { return m_orderedRemoteTools; }
    QList<AIToolID> orderedRemoteToolIDs() const;

    // The tool's limits in the stored limit order; limits missing from it are left out.
    QList<QuotaSnapshot> orderedSnapshots(const AIToolID& tool) const {
        return m_snapshotsByTool.value(tool);
    }
    QStringList orderedLimitIDs(const AIToolID& tool) const;
    // ChatGPT is connected exactly when it has snapshots; the others as last reported.
    LocalToolStatus localToolStatus(const AIToolID& tool) const;
    // The descriptor of a remote tool known from snapshots: its first snapshot's names.
    AIToolDescriptor cachedToolDescriptor(const AIToolID& tool) const;

    RemoteToolsStatusBlock remoteToolsStatus() const;

    // The tool order after moving `moved` to the place of `target`; none when nothing moves
    // (the same tool, or either missing from the order).
    static std::optional<QList<AIToolID>> movedToolOrder(const QList<AIToolID>& order, const AIToolID& moved,
                                                         const AIToolID& target);
    // "1 limit", "3 limits".
    static QString limitsCountText(qsizetype count);
    // A cached remote tool's count: "1 types", "3 types".
    static QString cachedTypesText(qsizetype count);
    // The one line under a paired tool's name.
    static QString connectionStatus(const RelayRemoteTool& tool,
                                    const RelaySyncController::RemoteToolsState& state, const QDateTime& now);

    // Whether the Retry and Reconnect buttons may start their action.
    static bool canRetry(bool isRetrying, const RelaySyncController::RemoteToolsState& state);
    static bool canReconnect(bool canReconnectRemoteTools, bool isReconnecting,
                             const RelaySyncController::RemoteToolActionState& action);

    // The snapshots the settings show for a usage state: those of current and stale.
    static QList<QuotaSnapshot> snapshots(const UsageState& state);

  private:
    AIToolsPageInputs m_inputs;
    QList<LocalToolGuidance> m_localGuidances;
    QList<AIToolID> m_activeToolIDs;
    QList<AIToolID> m_cachedRemoteToolIDs;
    QList<RelayRemoteTool> m_orderedRemoteTools;
    QHash<AIToolID, QList<QuotaSnapshot>> m_snapshotsByTool;
    bool m_hasChatGPTSnapshots = false;
};

} // namespace tallix
