#include "core/relay/RelayReplies.h"

#include "core/relay/RelayDecodingError.h"
#include "core/relay/RelayJSONReader.h"

namespace tallix {

std::optional<CreateChannelResponse> CreateChannelResponse::fromJson(const QJsonObject& object) {
    RelayJSONReader r(object);
    CreateChannelResponse reply;
    reply.channelID = r.requiredString(QStringLiteral("channelID"));
    reply.uploadToken = r.requiredString(QStringLiteral("uploadToken"));
    reply.macName = r.requiredString(QStringLiteral("macName"));
    reply.pairingCode = r.requiredString(QStringLiteral("pairingCode"));
    reply.expiresAt = r.requiredDate(QStringLiteral("expiresAt"));
    if (!r.ok())
        return std::nullopt;
    return reply;
}

std::optional<PairingResponse> PairingResponse::fromJson(const QJsonObject& object) {
    RelayJSONReader r(object);
    PairingResponse reply;
    reply.pairingCode = r.requiredString(QStringLiteral("pairingCode"));
    reply.expiresAt = r.requiredDate(QStringLiteral("expiresAt"));
    if (!r.ok())
        return std::nullopt;
    return reply;
}

std::optional<DeviceListResponse> DeviceListResponse::fromJson(const QJsonObject& object) {
    RelayJSONReader r(object);
    DeviceListResponse reply;
    reply.devices =
        r.list<RelayPhoneDevice>(r.requiredArray(QStringLiteral("devices")), RelayPhoneDevice::fromJson);
    if (!r.ok())
        return std::nullopt;
    return reply;
}

std::optional<RemoteToolsResponse> RemoteToolsResponse::fromJson(const QJsonObject& object) {
    RelayJSONReader r(object);
    RemoteToolsResponse reply;
    reply.tools =
        r.list<RelayRemoteTool>(r.requiredArray(QStringLiteral("tools")), RelayRemoteTool::fromJson);
    if (!r.ok())
        return std::nullopt;
    return reply;
}

std::optional<UploadResponse> UploadResponse::fromJson(const QJsonObject& object) {
    RelayJSONReader r(object);
    UploadResponse reply;
    reply.version = r.requiredInteger(QStringLiteral("version"));
    reply.serverReceivedAt = r.requiredDate(QStringLiteral("serverReceivedAt"));
    reply.changed = r.requiredBool(QStringLiteral("changed"));
    if (!r.ok())
        return std::nullopt;
    return reply;
}

std::optional<ErrorResponse> ErrorResponse::fromJson(const QJsonObject& object) {
    RelayJSONReader r(object);
    ErrorResponse reply;
    reply.error = r.requiredString(QStringLiteral("error"));
    reply.code = r.optionalString(QStringLiteral("code"));
    if (!r.ok())
        return std::nullopt;
    return reply;
}

namespace RelayReplies {

template <class T> T decode(const QByteArray& body) {
    const std::optional<QJsonObject> object = RelayJSONReader::object(body);
    std::optional<T> reply = object ? T::fromJson(*object) : std::nullopt;
    if (!reply)
        throw RelayDecodingError();
    return std::move(*reply);
}

template CreateChannelResponse decode<CreateChannelResponse>(const QByteArray&);
template PairingResponse decode<PairingResponse>(const QByteArray&);
template DeviceListResponse decode<DeviceListResponse>(const QByteArray&);
template RemoteToolsResponse decode<RemoteToolsResponse>(const QByteArray&);
template UploadResponse decode<UploadResponse>(const QByteArray&);

std::optional<ErrorResponse> errorBody(const QByteArray& body) {
    const std::optional<QJsonObject> object = RelayJSONReader::object(body);
    return object ? ErrorResponse::fromJson(*object) : std::nullopt;
}

} // namespace RelayReplies

} // namespace tallix
