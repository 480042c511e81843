#include "core/relay/RelaySyncController.h"

#include "core/async/AppError.h"
#include "core/async/Detached.h"
#include "core/domain/AIToolDescriptor.h"
#include "core/relay/RelayAPI.h"
#include "core/relay/RelayReplies.h"
#include "core/relay/RelaySyncError.h"
#include "core/relay/RelayText.h"
#include "core/relay/RelayTransportError.h"
#include "core/system/RelayHost.h"
#include "core/usage/RemoteUsageError.h"

#include <QJsonDocument>
#include <QSettings>
#include <QSysInfo>

#include <algorithm>

namespace tallix {

namespace {

using std::chrono::seconds;

QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    return RelaySyncError::fallbackMessage();
}

bool isChannelMissing(const std::exception_ptr& error) {
    return readError<RelaySyncError>(error, &RelaySyncError::kind) == RelaySyncError::Kind::channelMissing;
}

bool isCancellation(const std::exception_ptr& error) {
    return readError<RelayTransportError>(error, &RelayTransportError::kind) ==
           RelayTransportError::Kind::cancelled;
}

bool isNoSources(const std::exception_ptr& error) {
    return readError<RemoteUsageError>(error, &RemoteUsageError::kind) == RemoteUsageError::Kind::noSources;
}

QByteArray compactJSON(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A remote tool with a built-in tool's id would merge into that local tool, and one whose id
// cannot go into a path could never be removed: neither is shown or counted.
bool isListedRemoteTool(const RelayRemoteTool& tool) {
    if (!RelayAPI::isUsablePathID(tool.id))
        return false;
    const QList<AIToolDescriptor>& builtIn = AIToolDescriptor::all();
    return std::none_of(builtIn.begin(), builtIn.end(),
                        [&](const AIToolDescriptor& row) { return row.id.rawValue == tool.id; });
}

QSet<QString> toolIDs(const QList<RelayRemoteTool>& tools) {
    QSet<QString> ids;
    for (const RelayRemoteTool& tool : tools)
        ids.insert(tool.id);
    return ids;
}

QString liveHostName() {
    return QSysInfo::machineHostName();
}

} // namespace

RelaySyncController::RelaySyncController(std::shared_ptr<QSettings> defaults, QObject* parent)
    : RelaySyncController(std::move(defaults), Environment{}, parent) {}

RelaySyncController::RelaySyncController(std::shared_ptr<QSettings> defaults, Environment environment,
                                         QObject* parent)
    : QObject(parent), m_defaults(std::move(defaults)),
      m_session(environment.session ? std::move(environment.session) : std::make_shared<RelayHTTPSession>()),
      m_credentials(std::move(environment.credentials)),
      m_clock(environment.clock ? std::move(environment.clock) : Clock::live()),
      m_relayURL(environment.relayURL.isEmpty() ? RelayHost::apiBaseURL() : std::move(environment.relayURL)),
      m_hostName(environment.hostName ? std::move(environment.hostName) : liveHostName) {
    if (storedChannelID() && !m_credentials.launchToken()) {
        // The file itself stays: the next channel overwrites it.
        m_defaults->remove(channelIDKey);
        m_defaults->remove(macNameKey);
    }
    if (storedChannelID()) {
        m_status = Status::connected();
        m_remoteToolsState = RemoteToolsState::idle();
    }
}

RelaySyncController::~RelaySyncController() {
    *m_alive = false;
    m_lifetime.cancel();
}

QString RelaySyncController::sanitizedServerMessage(const std::optional<QString>& message,
                                                    const QString& fallback) {
    return RelayText::sanitizedServerMessage(message, fallback);
}

QString RelaySyncController::encodedPath(const QString& path) {
    return RelayAPI::encodedPath(path);
}

// MARK: - Channel

std::optional<QString> RelaySyncController::storedChannelID() const {
    const QVariant value = m_defaults->value(channelIDKey);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<RelaySyncController::ChannelRef> RelaySyncController::currentChannel() const {
    if (const std::optional<QString> id = storedChannelID())
        return ChannelRef{*id, m_channelGeneration};
    return std::nullopt;
}

bool RelaySyncController::isCurrentChannel(const ChannelRef& channel) const {
    return storedChannelID() == channel.channelID && m_channelGeneration == channel.generation;
}

QString RelaySyncController::macName() const {
    const QVariant stored = m_defaults->value(macNameKey);
    if (stored.typeId() == QMetaType::QString)
        return stored.toString();
    const QString host = m_hostName ? m_hostName() : QString();
    return host.isEmpty() ? QStringLiteral("Computer") : host;
}

std::map<AIToolID, CodexAgentPhase> RelaySyncController::sessionStatuses() const {
    std::map<AIToolID, CodexAgentPhase> phases;
    for (const auto& [tool, status] : m_latestSessionStatuses)
        phases[tool] = status.phase;
    return phases;
}

void RelaySyncController::start() {
    if (m_started)
        return;
    m_started = true;
    runDetached(heartbeat(m_lifetime), "the relay heartbeat");
    if (storedChannelID())
        runDetached(launchRefresh(), "the first relay refresh");
}

QCoro::Task<void> RelaySyncController::heartbeat(CancelToken token) {
    const Self self = this->self();
    const std::shared_ptr<Clock> clock = m_clock;
    while (!token.isCancelled()) {
        co_await clock->sleep(heartbeatInterval, token);
        if (!self)
            co_return;
        co_await uploadLatest(UploadReason::forced, m_lifetime);
        if (!self)
            co_return;
        co_await refreshDevices();
        if (!self)
            co_return;
        try {
            co_await refreshRemoteTools();
        } catch (...) {
            // The list's state shows the failure.
        }
        if (!self)
            co_return;
    }
}

QCoro::Task<void> RelaySyncController::launchRefresh() {
    const Self self = this->self();
    co_await refreshDevices();
    if (!self)
        co_return;
    try {
        co_await refreshRemoteTools();
    } catch (...) {
    }
}

QCoro::Task<void> RelaySyncController::createChannel() {
    return m_channelCreation.join([this] { return runCreateChannel(); });
}

QCoro::Task<void> RelaySyncController::runCreateChannel() {
    const Self self = this->self();
    const QUuid generation = m_channelGeneration;
    setStatus(Status::connecting());

    std::optional<CreateChannelResponse> reply;
    std::exception_ptr error;
    try {
        RelayHTTPRequest request;
        request.url = RelayAPI::url(m_relayURL, QStringLiteral("channels"));
        request.method = "POST";
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        request.body = compactJSON(QJsonObject{{QStringLiteral("macName"), macName()}});
        request.timeout = RelayAPI::createChannelTimeout;
        request.deadline = RelayAPI::createChannelDeadline;
        const std::shared_ptr<RelayHTTPSession> session = m_session;
        const RelayHTTPReply response = co_await session->send(std::move(request), m_lifetime);
        RelayAPI::validateResponse(response);
        reply = RelayReplies::decode<CreateChannelResponse>(response.body);
        // The token goes into every later request's header exactly as it is.
        if (!RelayAPI::isUsableToken(reply->uploadToken))
            throw RelaySyncError::requestFailed();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        if (m_channelGeneration == generation)
            setStatus(Status::failed(errorText(error)));
        co_return;
    }
    if (m_channelGeneration != generation)
        co_return;
    try {
        m_credentials.save(reply->uploadToken);
    } catch (...) {
        setStatus(Status::failed(errorText(std::current_exception())));
        co_return;
    }
    m_defaults->setValue(channelIDKey, reply->channelID);
    m_defaults->setValue(macNameKey, reply->macName);
    m_channelGeneration = QUuid::createUuid();
    setRemoteToolsState(RemoteToolsState::idle());
    setPairingCode(reply->pairingCode, reply->expiresAt);
    setStatus(Status::connected());
    m_retryAttempt = 0;
    co_await uploadLatest(UploadReason::forced, m_lifetime);
}

QCoro::Task<void> RelaySyncController::disconnectAll() {
    const std::optional<ChannelRef> channel = currentChannel();
    if (!channel)
        co_return;
    const Self self = this->self();
    const Answer<void> answer =
        co_await channelRequest<void>("DELETE", {QStringLiteral("channels"), channel->channelID}, *channel);
    if (!self || !isCurrentChannel(*channel))
        co_return;
    // A channel the relay no longer has is gone anyway.
    if (!answer.error || isChannelMissing(answer.error))
        clearLocalLink();
    else
        setStatus(Status::failed(errorText(answer.error)));
}

void RelaySyncController::clearLocalLink() {
    m_channelGeneration = QUuid::createUuid();
    try {
        m_credentials.remove();
    } catch (...) {
        // The keys go anyway; the next channel overwrites the file.
    }
    m_defaults->remove(channelIDKey);
    m_defaults->remove(macNameKey);
    setPairingCode(std::nullopt, std::nullopt);
    setDevices({});
    setRemoteTools({});

    m_remoteToolsRequestID.reset();
    std::optional<CancelToken> refresh = std::exchange(m_remoteToolsRefreshToken, std::nullopt);
    m_remoteToolsRefreshTask = {};
    m_remoteToolsStateBeforeRefresh.reset();

    setRemoteToolsState(RemoteToolsState::unconfigured());
    setRemoteToolActionState(RemoteToolActionState::idle());
    setCanReconnectRemoteTools(false);
    setRemotePairingCode(std::nullopt, std::nullopt);

    std::optional<CancelToken> poll = std::exchange(m_remotePairingPollTask, std::nullopt);
    m_remotePairingPollID.reset();
    setLastUploadAt(std::nullopt);
    setStatus(Status::disconnected());

    // Last: cancelling resumes their awaiters here and now.
    if (refresh)
        refresh->cancel();
    if (poll)
        poll->cancel();
}

void RelaySyncController::noteMissingChannel(const std::exception_ptr& error, const ChannelRef& channel) {
    if (!isChannelMissing(error) || !isCurrentChannel(channel))
        return;
    setCanReconnectRemoteTools(true);
    setRemoteToolsState(RemoteToolsState::connectionUnavailable());
}

// MARK: - Requests

QCoro::Task<RelayHTTPReply> RelaySyncController::sendAuthorized(QByteArray method, QStringList path,
                                                                QByteArray jsonBody, CancelToken token) {
    for (const QString& piece : path)
        RelayAPI::checkedPathID(piece);
    RelayHTTPRequest request =
        RelayAPI::authorizedURLRequest(m_relayURL, m_credentials, method, path.join(QLatin1Char('/')));
    if (!jsonBody.isNull()) {
        request.body = std::move(jsonBody);
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    }
    const QString secret = QString::fromLatin1(request.headers.front().second.mid(7)); // after "Bearer "
    const std::shared_ptr<RelayHTTPSession> session = m_session;
    RelayHTTPReply reply = co_await session->send(std::move(request), std::move(token));
    RelayAPI::validateResponse(reply, secret);
    co_return reply;
}

QCoro::Task<QByteArray> RelaySyncController::authorizedRequest(QByteArray method, QStringList path,
                                                               ChannelRef channel) {
    const Self self = this->self();
    std::exception_ptr error;
    QByteArray body;
    try {
        RelayHTTPReply reply = co_await sendAuthorized(std::move(method), std::move(path), {}, m_lifetime);
        body = std::move(reply.body);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (self)
            noteMissingChannel(error, channel);
        std::rethrow_exception(error);
    }
    co_return body;
}

template <class Reply>
QCoro::Task<RelaySyncController::Answer<Reply>>
RelaySyncController::channelRequest(QByteArray method, QStringList path, ChannelRef channel) {
    Answer<Reply> answer;
    try {
        const QByteArray body =
            co_await authorizedRequest(std::move(method), std::move(path), std::move(channel));
        if constexpr (std::is_void_v<Reply>)
            answer.reply.emplace();
        else
            answer.reply = RelayReplies::decode<Reply>(body);
    } catch (...) {
        answer.error = std::current_exception();
    }
    co_return answer;
}

// MARK: - Uploads

QJsonArray RelaySyncController::uploadToolsJson(const QList<QuotaSnapshot>& snapshots) const {
    return RelaySnapshotPayload::make(snapshots, m_latestSessionStatuses, {}).toolsJson();
}

void RelaySyncController::observe(const QList<QuotaSnapshot>& snapshots) {
    QJsonArray tools = uploadToolsJson(snapshots);
    // The usage store hands over a list after every refresh: only a list that uploads
    // something new restarts the wait and the retries.
    const bool changed = !m_observedTools || *m_observedTools != tools;
    m_latestSnapshots = snapshots;
    m_observedTools = std::move(tools);
    if (!changed || !storedChannelID())
        return;
    m_retryAttempt = 0;
    scheduleUpload();
}

void RelaySyncController::updateSessionStatus(CodexAgentPhase phase, const AIToolID& tool) {
    updateSessionStatuses({{tool, phase}});
}

void RelaySyncController::updateSessionStatuses(const std::map<AIToolID, CodexAgentPhase>& statuses) {
    bool recorded = false;
    for (const auto& [tool, phase] : statuses) {
        const auto known = m_latestSessionStatuses.find(tool);
        if (known != m_latestSessionStatuses.end() && known->second.phase == phase)
            continue; // the recorded time stays
        m_latestSessionStatuses[tool] = RelaySessionStatusPayload{phase, m_clock->now()};
        recorded = true;
    }
    if (!recorded)
        return;
    if (m_observedTools)
        m_observedTools = uploadToolsJson(m_latestSnapshots);
    if (!m_latestSnapshots.isEmpty() && storedChannelID()) {
        m_retryAttempt = 0;
        scheduleUpload();
    }
}

void RelaySyncController::scheduleUpload() {
    if (m_uploadTask)
        m_uploadTask->cancel(); // also the upload it may have started
    const CancelToken token = m_lifetime.child();
    m_uploadTask = token;
    runDetached(debouncedUpload(token), "a relay upload");
}

QCoro::Task<void> RelaySyncController::debouncedUpload(CancelToken token) {
    const Self self = this->self();
    const std::shared_ptr<Clock> clock = m_clock;
    co_await clock->sleep(uploadDebounce, token);
    if (token.isCancelled() || !self)
        co_return;
    co_await uploadLatest(UploadReason::change, token);
}

QCoro::Task<void> RelaySyncController::uploadLatest(UploadReason reason, CancelToken token) {
    const std::optional<ChannelRef> channel = currentChannel();
    if (!channel)
        co_return;
    if (m_isUploadInFlight) {
        m_hasPendingUpload = true;
        co_return;
    }
    const RelaySnapshotPayload payload =
        RelaySnapshotPayload::make(m_latestSnapshots, m_latestSessionStatuses, m_clock->now());
    QJsonArray tools = payload.toolsJson();
    if (reason == UploadReason::change && m_acceptedUpload &&
        m_acceptedUpload->channel.channelID == channel->channelID &&
        m_acceptedUpload->channel.generation == channel->generation && m_acceptedUpload->tools == tools)
        co_return; // the relay has exactly this already

    const Self self = this->self();
    m_isUploadInFlight = true;
    m_statusBeforeUpload = m_status;
    setStatus(Status::uploading());
    std::exception_ptr error;
    try {
        const RelayHTTPReply reply = co_await sendAuthorized(
            "PUT", {QStringLiteral("channels"), channel->channelID, QStringLiteral("snapshot")},
            compactJSON(payload.toJson()), token);
        RelayReplies::decode<UploadResponse>(reply.body);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;

    if (isCurrentChannel(*channel)) {
        if (!error) {
            setLastUploadAt(m_clock->now());
            setStatus(Status::connected());
            m_retryAttempt = 0;
            m_acceptedUpload = AcceptedUpload{*channel, std::move(tools)};
        } else if (token.isCancelled() && isCancellation(error)) {
            // Our own rescheduling ended it: a newer upload follows, nothing failed.
            if (m_status == Status::uploading())
                setStatus(m_statusBeforeUpload);
        } else {
            setStatus(Status::failed(errorText(error)));
            if (reason == UploadReason::forced || m_retryAttempt < unforcedRetries) {
                ++m_retryAttempt;
                const seconds delay =
                    std::min(seconds(qint64(1) << std::min(m_retryAttempt, 16)), longestRetryDelay);
                runDetached(retryUpload(delay, *channel), "retrying a relay upload");
            }
        }
    }
    m_isUploadInFlight = false;
    if (m_hasPendingUpload) {
        m_hasPendingUpload = false;
        runDetached(followUpUpload(), "a relay upload");
    }
}

QCoro::Task<void> RelaySyncController::retryUpload(seconds delay, ChannelRef channel) {
    const Self self = this->self();
    const std::shared_ptr<Clock> clock = m_clock;
    // A cancelled wait (the controller going away) ends here too.
    co_await clock->sleep(delay, m_lifetime);
    if (!self || !isCurrentChannel(channel))
        co_return;
    co_await uploadLatest(UploadReason::retry, m_lifetime);
}

QCoro::Task<void> RelaySyncController::followUpUpload() {
    co_await uploadLatest(UploadReason::change, m_lifetime);
}

// MARK: - Session events

void RelaySyncController::sendSessionEvent(const CodexAgentTask& task) {
    if (!storedChannelID())
        return;
    const std::optional<RelaySessionEventPayload> payload = RelaySessionEventPayload::make(task);
    if (!payload || m_sentSessionEventIDs.contains(payload->eventID))
        return;
    m_sentSessionEventIDs.insert(payload->eventID);
    if (m_sentSessionEventIDs.size() > sentSessionEventLimit)
        m_sentSessionEventIDs = QSet<QString>{payload->eventID};
    runDetached(postSessionEvent(*payload, 0), "posting an agent session event");
}

QCoro::Task<void> RelaySyncController::postSessionEvent(RelaySessionEventPayload payload, int attempt) {
    const Self self = this->self();
    const std::shared_ptr<Clock> clock = m_clock;
    const CancelToken lifetime = m_lifetime;
    const QByteArray body = compactJSON(payload.toJson());
    for (;; ++attempt) {
        const std::optional<ChannelRef> channel = currentChannel();
        if (!channel)
            co_return;
        std::exception_ptr error;
        try {
            co_await sendAuthorized(
                "POST", {QStringLiteral("channels"), channel->channelID, QStringLiteral("session-events")},
                body, lifetime);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self || !error || !isCurrentChannel(*channel))
            co_return;
        if (attempt >= sessionEventAttempts - 1) {
            // Given up: a later report of the same event may try again.
            m_sentSessionEventIDs.remove(payload.eventID);
            co_return;
        }
        co_await clock->sleep(seconds(qint64(1) << attempt), lifetime);
        if (!self || !isCurrentChannel(*channel))
            co_return;
    }
}

// MARK: - Phones

QCoro::Task<void> RelaySyncController::createPairingCode() {
    const std::optional<ChannelRef> channel = currentChannel();
    if (!channel) {
        // The new channel's reply carries the first code.
        co_await createChannel();
        co_return;
    }
    const Self self = this->self();
    const Answer<PairingResponse> answer = co_await channelRequest<PairingResponse>(
        "POST", {QStringLiteral("channels"), channel->channelID, QStringLiteral("pairings")}, *channel);
    if (!self || !isCurrentChannel(*channel))
        co_return;
    if (answer.error) {
        setStatus(Status::failed(errorText(answer.error))); // the previous code stays
        co_return;
    }
    setPairingCode(answer.reply->pairingCode, answer.reply->expiresAt);
    setStatus(Status::connected());
}

QCoro::Task<void> RelaySyncController::refreshDevices() {
    const std::optional<ChannelRef> channel = currentChannel();
    if (!channel)
        co_return;
    const Self self = this->self();
    Answer<DeviceListResponse> answer = co_await channelRequest<DeviceListResponse>(
        "GET", {QStringLiteral("channels"), channel->channelID, QStringLiteral("devices")}, *channel);
    if (!self || !isCurrentChannel(*channel))
        co_return;
    if (answer.error) {
        setStatus(Status::failed(errorText(answer.error)));
        co_return;
    }
    setDevices(std::move(answer.reply->devices));
    setStatus(Status::connected());
}

QCoro::Task<void> RelaySyncController::revoke(const RelayPhoneDevice& device) {
    const std::optional<ChannelRef> channel = currentChannel();
    if (!channel)
        co_return;
    const QString deviceID = device.id; // the caller's record may not outlive the request
    const Self self = this->self();
    const Answer<void> answer = co_await channelRequest<void>(
        "DELETE", {QStringLiteral("channels"), channel->channelID, QStringLiteral("devices"), deviceID},
        *channel);
    if (!self || !isCurrentChannel(*channel))
        co_return;
    if (answer.error) {
        setStatus(Status::failed(errorText(answer.error)));
        co_return;
    }
    QList<RelayPhoneDevice> devices = m_devices;
    devices.removeIf([&](const RelayPhoneDevice& d) { return d.id == deviceID; });
    setDevices(std::move(devices));
}

// MARK: - Remote tools

QCoro::Task<QList<QuotaSnapshot>> RelaySyncController::refreshRemoteTools() {
    if (m_remoteToolsRefreshTask.isValid()) {
        const SharedTask<QList<QuotaSnapshot>> running = m_remoteToolsRefreshTask;
        co_return co_await running.result();
    }
    const std::optional<ChannelRef> channel = currentChannel();
    if (!channel) {
        setRemoteToolsState(RemoteToolsState::unconfigured());
        throw RemoteUsageError::noSources();
    }
    const QUuid requestID = QUuid::createUuid();
    m_remoteToolsRequestID = requestID;
    m_remoteToolsStateBeforeRefresh = m_remoteToolsState;
    // Announced after the fetch is registered, so that an observer asking for the list joins it.
    const bool wasLoading = m_remoteToolsState == RemoteToolsState::loading();
    m_remoteToolsState = RemoteToolsState::loading();
    const CancelToken token = m_lifetime.child();
    m_remoteToolsRefreshToken = token;
    const SharedTask<QList<QuotaSnapshot>> task(fetchRemoteTools(*channel, requestID, token));
    if (m_remoteToolsRequestID == requestID)
        m_remoteToolsRefreshTask = task;
    if (!wasLoading && m_remoteToolsState == RemoteToolsState::loading())
        emit remoteToolsStateChanged();

    const Self self = this->self();
    std::exception_ptr error;
    QList<QuotaSnapshot> snapshots;
    try {
        snapshots = co_await task.result();
    } catch (...) {
        error = std::current_exception();
    }
    if (self && m_remoteToolsRequestID == requestID) {
        m_remoteToolsRefreshTask = {};
        m_remoteToolsRefreshToken.reset();
        m_remoteToolsStateBeforeRefresh.reset();
    }
    if (error)
        std::rethrow_exception(error);
    co_return snapshots;
}

QCoro::Task<QList<QuotaSnapshot>> RelaySyncController::fetchRemoteTools(ChannelRef channel, QUuid requestID,
                                                                        CancelToken token) {
    const Self self = this->self();
    std::optional<RemoteToolsResponse> reply;
    std::exception_ptr error;
    try {
        const RelayHTTPReply response = co_await sendAuthorized(
            "GET", {QStringLiteral("channels"), channel.channelID, QStringLiteral("tools")}, {}, token);
        reply = RelayReplies::decode<RemoteToolsResponse>(response.body);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        throw RelayTransportError::cancelled();
    if (error) {
        noteMissingChannel(error, channel);
        if (m_remoteToolsRequestID == requestID && isCurrentChannel(channel))
            setRemoteToolsState(isChannelMissing(error) ? RemoteToolsState::connectionUnavailable()
                                                        : RemoteToolsState::failed(errorText(error)));
        std::rethrow_exception(error);
    }
    if (!isCurrentChannel(channel) || m_remoteToolsRequestID != requestID)
        throw RemoteUsageError::noSources();

    QList<RelayRemoteTool> tools;
    for (RelayRemoteTool& tool : reply->tools) {
        if (isListedRemoteTool(tool))
            tools.append(std::move(tool));
    }
    QList<QuotaSnapshot> snapshots;
    for (const RelayRemoteTool& tool : tools)
        snapshots.append(tool.quotaSnapshots());
    setRemoteTools(std::move(tools));
    setRemoteToolsState(RemoteToolsState::loaded());
    setCanReconnectRemoteTools(false);
    if (m_remoteTools.isEmpty())
        throw RemoteUsageError::noSources();
    co_return snapshots;
}

void RelaySyncController::cancelRemoteToolsRefresh() {
    m_remoteToolsRequestID.reset();
    std::optional<CancelToken> refresh = std::exchange(m_remoteToolsRefreshToken, std::nullopt);
    m_remoteToolsRefreshTask = {};
    if (m_remoteToolsState == RemoteToolsState::loading()) {
        if (m_remoteToolsStateBeforeRefresh)
            setRemoteToolsState(*m_remoteToolsStateBeforeRefresh);
        else
            setRemoteToolsState(storedChannelID() ? RemoteToolsState::idle()
                                                  : RemoteToolsState::unconfigured());
    }
    m_remoteToolsStateBeforeRefresh.reset();
    // Last: its awaiters receive the cancellation here and now.
    if (refresh)
        refresh->cancel();
}

QCoro::Task<void> RelaySyncController::createRemoteToolPairingCode() {
    const Self self = this->self();
    setRemoteToolActionState(RemoteToolActionState::connecting());
    if (!storedChannelID()) {
        co_await createChannel();
        if (!self)
            co_return;
    }
    const std::optional<ChannelRef> channel = currentChannel();
    if (!channel) {
        if (m_status.kind == Status::Kind::failed)
            setRemoteToolActionState(RemoteToolActionState::failed(m_status.message));
        else if (m_status.kind != Status::Kind::disconnected) // disconnected: the link was cleared meanwhile
            setRemoteToolActionState(RemoteToolActionState::failed(
                QStringLiteral("The computer relay connection could not be created.")));
        co_return;
    }
    const Answer<PairingResponse> answer = co_await channelRequest<PairingResponse>(
        "POST", {QStringLiteral("channels"), channel->channelID, QStringLiteral("tool-pairings")}, *channel);
    if (!self || !isCurrentChannel(*channel))
        co_return;
    if (answer.error) {
        setRemoteToolActionState(RemoteToolActionState::failed(errorText(answer.error)));
        co_return;
    }
    setRemotePairingCode(answer.reply->pairingCode, answer.reply->expiresAt);
    setRemoteToolActionState(RemoteToolActionState::idle());
    startRemotePairingPoll(answer.reply->expiresAt);
}

void RelaySyncController::startRemotePairingPoll(const QDateTime& expiresAt) {
    if (std::optional<CancelToken> previous = std::exchange(m_remotePairingPollTask, std::nullopt))
        previous->cancel();
    const std::optional<ChannelRef> channel = currentChannel();
    if (!channel)
        return;
    const QUuid pollID = QUuid::createUuid();
    m_remotePairingPollID = pollID;
    const CancelToken token = m_lifetime.child();
    m_remotePairingPollTask = token;
    runDetached(remotePairingPoll(*channel, pollID, toolIDs(m_remoteTools), expiresAt, token),
                "watching for a newly paired remote tool");
}

QCoro::Task<void> RelaySyncController::remotePairingPoll(ChannelRef channel, QUuid pollID,
                                                         QSet<QString> knownTools, QDateTime expiresAt,
                                                         CancelToken token) {
    const Self self = this->self();
    const std::shared_ptr<Clock> clock = m_clock;
    const auto isOurs = [&] {
        return !token.isCancelled() && self && isCurrentChannel(channel) && m_remotePairingPollID == pollID;
    };
    while (!token.isCancelled() && clock->now() < expiresAt) {
        co_await clock->sleep(remotePairingPollInterval, token);
        if (!isOurs())
            co_return;
        try {
            co_await refreshRemoteTools();
        } catch (...) {
        }
        if (!isOurs())
            co_return;
        if (toolIDs(m_remoteTools) != knownTools) {
            // The new tool is here (or one went away): the code has done its job.
            setRemotePairingCode(std::nullopt, std::nullopt);
            co_return;
        }
    }
    if (isOurs())
        setRemotePairingCode(std::nullopt, std::nullopt);
}

QCoro::Task<void> RelaySyncController::reconnectRemoteTools() {
    if (!m_canReconnectRemoteTools)
        co_return;
    const std::optional<ChannelRef> channel = currentChannel();
    if (!channel)
        co_return;
    const Self self = this->self();
    setRemoteToolActionState(RemoteToolActionState::connecting());
    std::exception_ptr error;
    try {
        co_await refreshRemoteTools();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self || !isCurrentChannel(*channel))
        co_return;
    if (!error || isNoSources(error)) {
        setRemoteToolActionState(RemoteToolActionState::idle());
    } else if (isChannelMissing(error)) {
        // Gone for good: a new channel, and the remote tools pair again.
        clearLocalLink();
        co_await createRemoteToolPairingCode();
    } else {
        setRemoteToolActionState(RemoteToolActionState::failed(errorText(error)));
    }
}

QCoro::Task<void> RelaySyncController::revoke(const RelayRemoteTool& tool) {
    const std::optional<ChannelRef> channel = currentChannel();
    if (!channel)
        co_return;
    const QString toolID = tool.id; // the caller's record may not outlive the request
    const Self self = this->self();
    cancelRemoteToolsRefresh();
    setRemoteToolActionState(RemoteToolActionState::connecting());
    const Answer<void> answer = co_await channelRequest<void>(
        "DELETE", {QStringLiteral("channels"), channel->channelID, QStringLiteral("tools"), toolID},
        *channel);
    if (!self || !isCurrentChannel(*channel))
        co_return;
    if (answer.error) {
        setRemoteToolActionState(RemoteToolActionState::failed(errorText(answer.error)));
        co_return;
    }
    // A list fetched meanwhile must not bring the tool back.
    cancelRemoteToolsRefresh();
    QList<RelayRemoteTool> tools = m_remoteTools;
    tools.removeIf([&](const RelayRemoteTool& t) { return t.id == toolID; });
    setRemoteTools(std::move(tools));
    setRemoteToolActionState(RemoteToolActionState::idle());
}

// MARK: - Published state

void RelaySyncController::setStatus(Status status) {
    if (m_status == status)
        return;
    m_status = std::move(status);
    emit statusChanged();
}

void RelaySyncController::setPairingCode(std::optional<QString> code, std::optional<QDateTime> expiresAt) {
    if (m_pairingCode == code && m_pairingExpiresAt == expiresAt)
        return;
    m_pairingCode = std::move(code);
    m_pairingExpiresAt = std::move(expiresAt);
    emit pairingCodeChanged();
}

void RelaySyncController::setDevices(QList<RelayPhoneDevice> devices) {
    if (m_devices == devices)
        return;
    m_devices = std::move(devices);
    emit devicesChanged();
}

void RelaySyncController::setRemoteTools(QList<RelayRemoteTool> tools) {
    if (m_remoteTools == tools)
        return;
    m_remoteTools = std::move(tools);
    emit remoteToolsChanged();
}

void RelaySyncController::setRemoteToolsState(RemoteToolsState state) {
    if (m_remoteToolsState == state)
        return;
    m_remoteToolsState = std::move(state);
    emit remoteToolsStateChanged();
}

void RelaySyncController::setRemoteToolActionState(RemoteToolActionState state) {
    if (m_remoteToolActionState == state)
        return;
    m_remoteToolActionState = std::move(state);
    emit remoteToolActionStateChanged();
}

void RelaySyncController::setCanReconnectRemoteTools(bool value) {
    if (m_canReconnectRemoteTools == value)
        return;
    m_canReconnectRemoteTools = value;
    emit canReconnectRemoteToolsChanged();
}

void RelaySyncController::setRemotePairingCode(std::optional<QString> code,
                                               std::optional<QDateTime> expiresAt) {
    if (m_remotePairingCode == code && m_remotePairingExpiresAt == expiresAt)
        return;
    m_remotePairingCode = std::move(code);
    m_remotePairingExpiresAt = std::move(expiresAt);
    emit remotePairingCodeChanged();
}

void RelaySyncController::setLastUploadAt(std::optional<QDateTime> at) {
    if (m_lastUploadAt == at)
        return;
    m_lastUploadAt = std::move(at);
    emit lastUploadAtChanged();
}

} // namespace tallix
