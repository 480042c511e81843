#include "core/grok/GrokCreditsConfig.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tallix::GrokCreditsConfig {

namespace {

constexpr quint64 kMaximumKey = quint64(1) << 35;
constexpr quint64 kMaximumLength = quint64(1) << 63;
// Later than any date worth showing; a larger count of seconds reads as no date.
constexpr quint64 kLatestSeconds = 253402300799; // 9999-12-31T23:59:59Z

quint8 byteAt(QByteArrayView bytes, qsizetype index) {
    return static_cast<quint8>(bytes[index]);
}

std::optional<QDateTime> readTimestamp(QByteArrayView message) {
    qsizetype index = 0;
    while (index < message.size()) {
        const auto field = nextField(message, index);
        if (!field)
            return std::nullopt;
        const auto& [number, value] = *field;
        if (number != 1 || value.kind != ProtoValue::Kind::varint)
            continue;
        if (value.number > quint64(std::numeric_limits<qint64>::max()))
            continue; // negative as a signed count
        if (value.number > kLatestSeconds)
            return std::nullopt;
        return QDateTime::fromSecsSinceEpoch(qint64(value.number), Qt::UTC);
    }
    return std::nullopt;
}

} // namespace

QString CreditsMetric::label() const {
    if (!periodStart || !periodEnd)
        return QStringLiteral("Credits");
    const qint64 days = periodStart->msecsTo(*periodEnd) / (86'400 * 1000); // toward zero
    if (days >= 6 && days <= 8)
        return QStringLiteral("Weekly credits");
    if (days >= 27 && days <= 33)
        return QStringLiteral("Monthly credits");
    return QStringLiteral("Credits");
}

std::optional<quint64> readVarint(QByteArrayView bytes, qsizetype& index) {
    if (index >= bytes.size())
        return std::nullopt;
    quint64 result = 0;
    for (int shift = 0; shift < 70; shift += 7) {
        if (index >= bytes.size())
            return std::nullopt;
        const quint8 byte = byteAt(bytes, index++);
        if (shift < 64)
            result |= quint64(byte & 0x7f) << shift; // bits beyond 64 are lost
        if (byte < 0x80)
            return result;
    }
    return std::nullopt; // the tenth byte still asked for more
}

std::optional<std::pair<quint32, ProtoValue>> nextField(QByteArrayView bytes, qsizetype& index) {
    const auto key = readVarint(bytes, index);
    if (!key || *key >= kMaximumKey)
        return std::nullopt;
    const auto number = quint32(*key >> 3);
    ProtoValue value;
    switch (*key & 7) {
    case 0: {
        const auto varint = readVarint(bytes, index);
        if (!varint)
            return std::nullopt;
        value.kind = ProtoValue::Kind::varint;
        value.number = *varint;
        break;
    }
    case 1:
        if (bytes.size() - index < 8)
            return std::nullopt;
        index += 8;
        value.kind = ProtoValue::Kind::fixed64;
        break;
    case 2: {
        const auto length = readVarint(bytes, index);
        if (!length || *length >= kMaximumLength || quint64(bytes.size() - index) < *length)
            return std::nullopt;
        value.kind = ProtoValue::Kind::bytes;
        value.bytes = bytes.sliced(index, qsizetype(*length));
        index += qsizetype(*length);
        break;
    }
    case 5:
        if (bytes.size() - index < 4)
            return std::nullopt;
        value.kind = ProtoValue::Kind::fixed32;
        value.number = quint64(byteAt(bytes, index)) | quint64(byteAt(bytes, index + 1)) << 8 |
                       quint64(byteAt(bytes, index + 2)) << 16 | quint64(byteAt(bytes, index + 3)) << 24;
        index += 4;
        break;
    default: // groups and undefined types
        return std::nullopt;
    }
    return std::pair{number, value};
}

std::optional<CreditsMetric> parseCreditsConfig(QByteArrayView message) {
    std::optional<double> usedPercent;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    qsizetype index = 0;
    while (index < message.size()) {
        const auto field = nextField(message, index);
        if (!field)
            return std::nullopt;
        const auto& [number, value] = *field;
        if (number == 1 && value.kind == ProtoValue::Kind::fixed32) {
            const auto bits = quint32(value.number);
            float single = 0;
            std::memcpy(&single, &bits, sizeof single);
            const double percent = single;
            if (std::isfinite(percent))
                usedPercent = std::min(std::max(percent, 0.0), 100.0);
        } else if (number == 4 && value.kind == ProtoValue::Kind::bytes) {
            start = readTimestamp(value.bytes);
        } else if (number == 5 && value.kind == ProtoValue::Kind::bytes) {
            end = readTimestamp(value.bytes);
        }
    }
    if (!usedPercent && !start && !end)
        return std::nullopt;
    return CreditsMetric{usedPercent.value_or(0), start, end};
}

std::optional<CreditsMetric> parseCreditsConfigResponse(QByteArrayView body) {
    qsizetype offset = 0;
    while (body.size() - offset >= 5) {
        const quint8 flags = byteAt(body, offset);
        const quint64 length = quint64(byteAt(body, offset + 1)) << 24 |
                               quint64(byteAt(body, offset + 2)) << 16 |
                               quint64(byteAt(body, offset + 3)) << 8 | quint64(byteAt(body, offset + 4));
        const quint64 end = quint64(offset) + 5 + length;
        if (quint64(body.size()) < end)
            return std::nullopt;
        if (!(flags & 0x80)) { // a trailer frame otherwise
            const QByteArrayView payload = body.sliced(offset + 5, qsizetype(length));
            qsizetype index = 0;
            while (index < payload.size()) {
                const auto field = nextField(payload, index);
                if (!field)
                    return std::nullopt;
                if (field->first == 1 && field->second.kind == ProtoValue::Kind::bytes) {
                    if (auto metric = parseCreditsConfig(field->second.bytes))
                        return metric;
                }
            }
        }
        offset = qsizetype(end);
    }
    return std::nullopt;
}

} // namespace tallix::GrokCreditsConfig
