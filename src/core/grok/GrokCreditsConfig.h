#pragma once
// Reads Grok's credits configuration, a gRPC-web answer, with a reader of the few protobuf
// fields Tallix needs. Pure functions of the bytes: malformed input gives nothing, and every
// length is compared with the bytes left before it is used.
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>

namespace tallix::GrokCreditsConfig {

struct CreditsMetric {
    double usedPercent = 0; // 0...100
    std::optional<QDateTime> periodStart;
    std::optional<QDateTime> periodEnd; // when the credits reset

    // "Weekly credits" (6 to 8 whole days), "Monthly credits" (27 to 33), else "Credits".
    QString label() const;

    friend bool operator==(const CreditsMetric&, const CreditsMetric&) = default;
};

// One protobuf field's value as read.
struct ProtoValue {
    enum class Kind { varint, fixed32, bytes, fixed64 };
    Kind kind = Kind::varint;
    quint64 number = 0;   // varint and fixed32
    QByteArrayView bytes; // length-delimited; a view into the input
};

// The request body: one gRPC-web frame holding an empty message.
inline constexpr char requestBody[5] = {0, 0, 0, 0, 0};

// The whole response body: the first message frame whose field 1 reads as a metric.
std::optional<CreditsMetric> parseCreditsConfigResponse(QByteArrayView body);
// One credits configuration message.
std::optional<CreditsMetric> parseCreditsConfig(QByteArrayView message);

// The field starting at index (number and value), moving index past it; nothing when the
// bytes there are no readable field.
std::optional<std::pair<quint32, ProtoValue>> nextField(QByteArrayView bytes, qsizetype& index);
// A base-128 varint of at most ten bytes, moving index past what it consumed.
std::optional<quint64> readVarint(QByteArrayView bytes, qsizetype& index);

} // namespace tallix::GrokCreditsConfig
