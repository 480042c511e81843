#pragma once
// This computer's one link to the relay service. It keeps at most one relay channel: it
// uploads the ordered limits and each tool's agent phase for paired phones, posts finished,
// failed and permission-needed agent sessions as events, pairs phones and remote AI tools by
// short-lived codes, and fetches the limits the remote tools upload. Main thread only.
//
// The channel exists exactly while the defaults hold a text under `channelIDKey` (an empty
// text counts); the settings decide "linked" from that, not from status(). Every result is
// applied only while the channel it was asked for is still current: the stored id is the
// same and so is the channel generation, renewed whenever a channel is created or
// forgotten. A late result is dropped silently.
#include "core/agents/CodexAgentPhase.h"
#include "core/agents/CodexAgentTask.h"
#include "core/async/CancelToken.h"
#include "core/async/Clock.h"
#include "core/async/SharedTask.h"
#include "core/domain/AIToolID.h"
#include "core/domain/QuotaSnapshot.h"
#include "core/relay/RelayHTTPSession.h"
#include "core/relay/RelayMacCredentialStore.h"
#include "core/relay/RelayPhoneDevice.h"
#include "core/relay/RelayRemoteTool.h"
#include "core/relay/RelaySessionEventPayload.h"
#include "core/relay/RelaySnapshotPayload.h"

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

#include <qcoro/qcorotask.h>

class QSettings;

namespace tallix {

class RelaySyncController : public QObject {
    Q_OBJECT
  public:
    // The channel and its last channel-level request.
    struct Status {
        enum class Kind { disconnected, connecting, connected, uploading, failed };
        Kind kind = Kind::disconnected;
        QString message; // failed: the text shown

        static Status disconnected() { return {Kind::disconnected, {}}; }
        static Status connecting() { return {Kind::connecting, {}}; }
        static Status connected() { return {Kind::connected, {}}; }
        static Status uploading() { return {Kind::uploading, {}}; }
        static Status failed(QString message) { return {Kind::failed, std::move(message)}; }
        friend bool operator==(const Status&, const Status&) = default;
    };

    // The remote tool list.
    struct RemoteToolsState {
        enum class Kind {
            unconfigured,          // no channel
            idle,                  // a channel, but no list shown since launch, creation or a cancelled fetch
            loading,               // a list request runs
            loaded,                // remoteTools() holds the last list
            connectionUnavailable, // the relay reported the stored channel gone
            failed,                // the last request failed with message
        };
        Kind kind = Kind::unconfigured;
        QString message;

        static RemoteToolsState unconfigured() { return {Kind::unconfigured, {}}; }
        static RemoteToolsState idle() { return {Kind::idle, {}}; }
        static RemoteToolsState loading() { return {Kind::loading, {}}; }
        static RemoteToolsState loaded() { return {Kind::loaded, {}}; }
        static RemoteToolsState connectionUnavailable() { return {Kind::connectionUnavailable, {}}; }
        static RemoteToolsState failed(QString message) { return {Kind::failed, std::move(message)}; }
        friend bool operator==(const RemoteToolsState&, const RemoteToolsState&) = default;
    };

    // The last user action on remote tools (pair, reconnect, remove).
    struct RemoteToolActionState {
        enum class Kind { idle, connecting, failed };
        Kind kind = Kind::idle;
        QString message;

        static RemoteToolActionState idle() { return {Kind::idle, {}}; }
        static RemoteToolActionState connecting() { return {Kind::connecting, {}}; }
        static RemoteToolActionState failed(QString message) { return {Kind::failed, std::move(message)}; }
        friend bool operator==(const RemoteToolActionState&, const RemoteToolActionState&) = default;
    };

    struct Environment {
        std::shared_ptr<RelayHTTPSession> session; // null: a session of its own
        RelayMacCredentialStore credentials{RelayMacCredentialStore::defaultFilePath()};
        std::shared_ptr<Clock> clock = Clock::live();
        QUrl relayURL; // empty: the relay API of the build's relay host
        // Our name when the relay has recorded none; null: the host name.
        std::function<QString()> hostName;
    };

    static inline const QString channelIDKey = QStringLiteral("tallyrig.relay.channelID");
    static inline const QString macNameKey = QStringLiteral("tallyrig.relay.macName");

    static constexpr std::chrono::seconds heartbeatInterval{1200};
    static constexpr std::chrono::seconds uploadDebounce{1};
    static constexpr int unforcedRetries = 5;
    static constexpr std::chrono::seconds longestRetryDelay{300};
    static constexpr int sessionEventAttempts = 4;
    static constexpr int sentSessionEventLimit = 2000;
    static constexpr std::chrono::seconds remotePairingPollInterval{2};

    // Restores the published state from the stored channel; a stored channel whose token
    // file is missing, unreadable, not UTF-8 or empty is forgotten (the file is left alone).
    // Starts nothing.
    RelaySyncController(std::shared_ptr<QSettings> defaults, Environment environment,
                        QObject* parent = nullptr);
    explicit RelaySyncController(std::shared_ptr<QSettings> defaults, QObject* parent = nullptr);
    // Ends every wait and request of its own; their coroutines end without touching it.
    ~RelaySyncController() override;

    // Published state.
    const Status& status() const { return m_status; }
    const std::optional<QString>& pairingCode() const { return m_pairingCode; }
    const std::optional<QDateTime>& pairingExpiresAt() const { return m_pairingExpiresAt; }
    const QList<RelayPhoneDevice>& devices() const { return m_devices; }
    const QList<RelayRemoteTool>& remoteTools() const { return m_remoteTools; }
    const RemoteToolsState& remoteToolsState() const { return m_remoteToolsState; }
    const RemoteToolActionState& remoteToolActionState() const { return m_remoteToolActionState; }
    bool canReconnectRemoteTools() const { return m_canReconnectRemoteTools; }
    const std::optional<QString>& remotePairingCode() const { return m_remotePairingCode; }
    const std::optional<QDateTime>& remotePairingExpiresAt() const { return m_remotePairingExpiresAt; }
    const std::optional<QDateTime>& lastUploadAt() const { return m_lastUploadAt; }

    // The defaults the channel keys live in.
    const std::shared_ptr<QSettings>& defaults() const { return m_defaults; }
    // The name stored when the channel was created, else the host name, else "Computer".
    QString macName() const;

    // What the controller was last handed.
    const QList<QuotaSnapshot>& latestSnapshots() const { return m_latestSnapshots; }
    const RelaySnapshotPayload::SessionStatuses& latestSessionStatuses() const {
        return m_latestSessionStatuses;
    }
    // The phase last recorded for each tool.
    std::map<AIToolID, CodexAgentPhase> sessionStatuses() const;
    bool isStarted() const { return m_started; }

    // The 20-minute heartbeat (a forced upload, devices, remote tools); with a channel also
    // one refresh of devices and remote tools now. A second call does nothing.
    void start();

    // A new channel for this computer: token and keys stored, the first phone pairing code
    // published, then a forced upload. A call while one runs joins it (a double click must
    // not leave a second channel on the relay). Failures show in status().
    QCoro::Task<void> createChannel();
    // Deletes the channel on the relay, then forgets it here (also when the relay says it is
    // gone already). Any other failure shows in status() and keeps the channel.
    QCoro::Task<void> disconnectAll();

    // The ordered snapshots to upload. With a channel, a list that changes the upload
    // resets the retries and uploads one second after the last of a burst; a list that
    // uploads the same as the one before does nothing more.
    void observe(const QList<QuotaSnapshot>& snapshots);
    // Records a tool's aggregate agent phase when it differs from the recorded one (with
    // the current time) and then, with snapshots and a channel, schedules an upload.
    void updateSessionStatus(CodexAgentPhase phase, const AIToolID& tool);
    void updateSessionStatuses(const std::map<AIToolID, CodexAgentPhase>& statuses);
    // Posts a finished, error or permission-needed event for the task once per event id,
    // with three retries after 1, 2 and 4 seconds. Nothing without a channel.
    void sendSessionEvent(const CodexAgentTask& task);

    // A new phone pairing code (creating the channel first when there is none).
    QCoro::Task<void> createPairingCode();
    // Reloads devices().
    QCoro::Task<void> refreshDevices();
    // Unpairs the phone.
    QCoro::Task<void> revoke(const RelayPhoneDevice& device);

    // A remote tool pairing code (creating the channel first when there is none), then a
    // poll every 2 seconds until the tool list changes or the code expires.
    QCoro::Task<void> createRemoteToolPairingCode();
    // Reloads remoteTools() and returns their limits, joining a fetch that runs. Throws
    // RemoteUsageError::noSources without a channel, without tools, or when the answer is
    // for a channel or fetch since replaced; RelayTransportError::cancelled when the fetch
    // was cancelled or the controller is gone; otherwise the request's error.
    // Tools whose id is a built-in tool's or cannot go into a path are left out.
    QCoro::Task<QList<QuotaSnapshot>> refreshRemoteTools();
    // After the relay reported the channel gone: asks again, and when it is still gone,
    // replaces the channel and shows a new remote tool pairing code.
    QCoro::Task<void> reconnectRemoteTools();
    // Removes the remote tool on the relay, then from remoteTools().
    QCoro::Task<void> revoke(const RelayRemoteTool& tool);

    // A server's message as one clean line of at most 200 characters, or the fallback.
    static QString sanitizedServerMessage(const std::optional<QString>& message, const QString& fallback);
    static QString encodedPath(const QString& path);

  signals:
    void statusChanged();
    void pairingCodeChanged(); // the code or its expiry
    void devicesChanged();
    void remoteToolsChanged();
    void remoteToolsStateChanged();
    void remoteToolActionStateChanged();
    void canReconnectRemoteToolsChanged();
    void remotePairingCodeChanged(); // the code or its expiry
    void lastUploadAtChanged();

  private:
    // What a coroutine holds across an await instead of `this`.
    struct Self {
        std::shared_ptr<bool> alive;
        RelaySyncController* controller;
        explicit operator bool() const { return *alive; }
        RelaySyncController* operator->() const { return controller; }
    };
    Self self() { return Self{m_alive, this}; }

    enum class UploadReason {
        forced, // the heartbeat and a new channel: always sent
        change, // a debounced change or a follow-up: nothing is sent when the relay has it already
        retry,  // a retry of a failed upload: sent
    };

    struct ChannelRef {
        QString channelID;
        QUuid generation;
    };
    // The upload the relay last accepted, by what it said (everything but the time).
    struct AcceptedUpload {
        ChannelRef channel;
        QJsonArray tools;
    };

    std::optional<QString> storedChannelID() const;
    std::optional<ChannelRef> currentChannel() const;
    bool isCurrentChannel(const ChannelRef& channel) const;
    void noteMissingChannel(const std::exception_ptr& error, const ChannelRef& channel);
    void clearLocalLink();

    // The request layer.
    // The path's pieces must each be a usable path id (else requestFailed, nothing sent).
    QCoro::Task<RelayHTTPReply> sendAuthorized(QByteArray method, QStringList path, QByteArray jsonBody,
                                               CancelToken token);
    // sendAuthorized, with a failure first shown to noteMissingChannel; the reply's body.
    QCoro::Task<QByteArray> authorizedRequest(QByteArray method, QStringList path, ChannelRef channel);
    // What a request on a channel came to: its reply decoded as Reply (nothing to decode for
    // void), or the failure of the request or of the decoding. Kept rather than thrown, so the
    // caller can first check that it and the channel are still current.
    template <class Reply> struct Answer {
        std::optional<std::conditional_t<std::is_void_v<Reply>, std::monostate, Reply>> reply;
        std::exception_ptr error;
    };
    template <class Reply>
    QCoro::Task<Answer<Reply>> channelRequest(QByteArray method, QStringList path, ChannelRef channel);

    QCoro::Task<void> runCreateChannel();
    QCoro::Task<void> heartbeat(CancelToken token);
    QCoro::Task<void> launchRefresh();

    QJsonArray uploadToolsJson(const QList<QuotaSnapshot>& snapshots) const;
    void scheduleUpload();
    QCoro::Task<void> debouncedUpload(CancelToken token);
    QCoro::Task<void> uploadLatest(UploadReason reason, CancelToken token);
    QCoro::Task<void> retryUpload(std::chrono::seconds delay, ChannelRef channel);
    QCoro::Task<void> followUpUpload();

    QCoro::Task<void> postSessionEvent(RelaySessionEventPayload payload, int attempt);

    QCoro::Task<QList<QuotaSnapshot>> fetchRemoteTools(ChannelRef channel, QUuid requestID,
                                                       CancelToken token);
    void cancelRemoteToolsRefresh();
    void startRemotePairingPoll(const QDateTime& expiresAt);
    QCoro::Task<void> remotePairingPoll(ChannelRef channel, QUuid pollID, QSet<QString> knownTools,
                                        QDateTime expiresAt, CancelToken token);

    void setStatus(Status status);
    void setPairingCode(std::optional<QString> code, std::optional<QDateTime> expiresAt);
    void setDevices(QList<RelayPhoneDevice> devices);
    void setRemoteTools(QList<RelayRemoteTool> tools);
    void setRemoteToolsState(RemoteToolsState state);
    void setRemoteToolActionState(RemoteToolActionState state);
    void setCanReconnectRemoteTools(bool value);
    void setRemotePairingCode(std::optional<QString> code, std::optional<QDateTime> expiresAt);
    void setLastUploadAt(std::optional<QDateTime> at);

    std::shared_ptr<QSettings> m_defaults;
    std::shared_ptr<RelayHTTPSession> m_session;
    RelayMacCredentialStore m_credentials;
    std::shared_ptr<Clock> m_clock;
    QUrl m_relayURL;
    std::function<QString()> m_hostName;
    // Cancelled by the destructor: wakes every sleep and aborts every request.
    CancelToken m_lifetime;
    // Cleared first thing in the destructor. Coroutines check it, not a QPointer: cancelling
    // m_lifetime resumes them inside the destructor, where a QPointer still points at us.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    Status m_status;
    std::optional<QString> m_pairingCode;
    std::optional<QDateTime> m_pairingExpiresAt;
    QList<RelayPhoneDevice> m_devices;
    QList<RelayRemoteTool> m_remoteTools;
    RemoteToolsState m_remoteToolsState;
    RemoteToolActionState m_remoteToolActionState;
    bool m_canReconnectRemoteTools = false;
    std::optional<QString> m_remotePairingCode;
    std::optional<QDateTime> m_remotePairingExpiresAt;
    std::optional<QDateTime> m_lastUploadAt;

    QUuid m_channelGeneration = QUuid::createUuid();
    JoinableTask<void> m_channelCreation;
    bool m_started = false;

    QList<QuotaSnapshot> m_latestSnapshots;
    RelaySnapshotPayload::SessionStatuses m_latestSessionStatuses;
    // What the last observed list uploads; none before the first observe.
    std::optional<QJsonArray> m_observedTools;
    std::optional<AcceptedUpload> m_acceptedUpload;
    std::optional<CancelToken> m_uploadTask;
    int m_retryAttempt = 0;
    bool m_isUploadInFlight = false;
    bool m_hasPendingUpload = false;
    // The status an upload replaced, put back when our own rescheduling cancels it.
    Status m_statusBeforeUpload;

    QSet<QString> m_sentSessionEventIDs;

    std::optional<QUuid> m_remoteToolsRequestID;
    SharedTask<QList<QuotaSnapshot>> m_remoteToolsRefreshTask;
    std::optional<CancelToken> m_remoteToolsRefreshToken;
    std::optional<RemoteToolsState> m_remoteToolsStateBeforeRefresh;
    std::optional<CancelToken> m_remotePairingPollTask;
    std::optional<QUuid> m_remotePairingPollID;
};

} // namespace tallix
