#pragma once
// The records the relay answers with, decoded strictly (see RelayJSONReader): one bad key
// fails the whole reply.
#include "core/relay/RelayPhoneDevice.h"
#include "core/relay/RelayRemoteTool.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tallix {

struct CreateChannelResponse {
    QString channelID;
    QString uploadToken;
    QString macName; // our name as the relay recorded it
    QString pairingCode;
    QDateTime expiresAt;

    static std::optional<CreateChannelResponse> fromJson(const QJsonObject& object);
};

// Both pairing endpoints (phones and remote tools).
struct PairingResponse {
    QString pairingCode;
    QDateTime expiresAt;

    static std::optional<PairingResponse> fromJson(const QJsonObject& object);
};

struct DeviceListResponse {
    QList<RelayPhoneDevice> devices;

    static std::optional<DeviceListResponse> fromJson(const QJsonObject& object);
};

struct RemoteToolsResponse {
    QList<RelayRemoteTool> tools;

    static std::optional<RemoteToolsResponse> fromJson(const QJsonObject& object);
};

// The reply to an upload; none of its values is used, but all three must be there.
struct UploadResponse {
    qint64 version = 0;
    QDateTime serverReceivedAt;
    bool changed = false;

    static std::optional<UploadResponse> fromJson(const QJsonObject& object);
};

// The error body a refusal may carry; without "error" it is none.
struct ErrorResponse {
    QString error;
    std::optional<QString> code;

    static std::optional<ErrorResponse> fromJson(const QJsonObject& object);
};

namespace RelayReplies {

// The body as T, or throws RelayDecodingError.
template <class T> T decode(const QByteArray& body);

// The body as an error body, when it is one.
std::optional<ErrorResponse> errorBody(const QByteArray& body);

} // namespace RelayReplies

} // namespace tallix
