#include "core/grok/GrokCreditsConfig.h"

#include <QByteArray>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::GrokCreditsConfig;

namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The answer Grok gives for half of a 30-day credit period used.
const QByteArray example =
    hex("00 00 00 00 17 0a 15 0d 00 00 48 42 22 06 08 80 e2 cf aa 06 2a 06 08 80 fc ed ab 06");
const QDateTime exampleStart = QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC);

QByteArray varint(quint64 value) {
    QByteArray bytes;
    do {
        quint8 byte = value & 0x7f;
        value >>= 7;
        if (value)
            byte |= 0x80;
        bytes.append(char(byte));
    } while (value);
    return bytes;
}

QByteArray field(quint32 number, int wireType, const QByteArray& payload) {
    QByteArray bytes = varint(quint64(number) << 3 | quint64(wireType));
    if (wireType == 2)
        bytes += varint(quint64(payload.size()));
    return bytes + payload;
}

QByteArray fixed32(float value) {
    QByteArray bytes(4, 0);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

QByteArray timestamp(qint64 seconds) {
    return field(1, 0, varint(quint64(seconds)));
}

QByteArray frame(const QByteArray& payload, quint8 flags = 0) {
    QByteArray bytes(1, char(flags));
    const auto length = quint32(payload.size());
    bytes.append(char(length >> 24))
        .append(char(length >> 16))
        .append(char(length >> 8))
        .append(char(length));
    return bytes + payload;
}

// A response holding one credits configuration message.
QByteArray response(const QByteArray& config) {
    return frame(field(1, 2, config));
}

// Whatever comes back must be a usable metric.
void expectSane(const std::optional<CreditsMetric>& metric) {
    if (!metric)
        return;
    EXPECT_GE(metric->usedPercent, 0);
    EXPECT_LE(metric->usedPercent, 100);
    EXPECT_FALSE(metric->label().isEmpty());
}

} // namespace

TEST(GrokCreditsConfigTest, ReadsTheWorkedExample) {
    const auto metric = parseCreditsConfigResponse(example);
    ASSERT_TRUE(metric);
    EXPECT_EQ(metric->usedPercent, 50);
    EXPECT_EQ(metric->periodStart, exampleStart);
    EXPECT_EQ(metric->periodEnd, exampleStart.addDays(30));
    EXPECT_EQ(metric->label(), "Monthly credits");

    // The request is the empty message in one frame.
    EXPECT_EQ(QByteArray(requestBody, sizeof requestBody), frame({}));
    EXPECT_FALSE(parseCreditsConfigResponse(frame({})));
}

TEST(GrokCreditsConfigTest, FramesAndFields) {
    const QByteArray unrelated = frame(field(2, 0, varint(1)));
    struct Row {
        const char* name;
        QByteArray body;
        std::optional<CreditsMetric> metric;
    };
    const CreditsMetric exampleMetric{50, exampleStart, exampleStart.addDays(30)};
    const Row rows[] = {
        {"empty body", {}, std::nullopt},
        {"a trailer frame first", frame("grpc-status: 0\r\n", 0x80) + example, exampleMetric},
        {"other flag bits still a message",
         [] {
             QByteArray body = example;
             body[0] = char(0x01);
             return body;
         }(),
         exampleMetric},
        {"a message frame without field 1, then the example", unrelated + example, exampleMetric},
        {"a complete frame, then one running past the end", unrelated + example.left(example.size() - 1),
         std::nullopt},
        {"a length of 2^32 - 1", hex("00 ff ff ff ff 0a 00"), std::nullopt},
        {"leftover bytes fewer than a frame head", example + hex("00 00 00"), exampleMetric},
        {"wire type 3 before field 1", frame(field(7, 3, {}) + field(1, 2, field(1, 5, fixed32(10)))),
         std::nullopt},
        {"wire type 4", frame(field(7, 4, {})), std::nullopt},
        {"wire types 6 and 7", frame(field(7, 6, {}) + field(7, 7, {})), std::nullopt},
        {"field 1 of another wire type is skipped",
         frame(field(1, 0, varint(3)) + field(1, 2, field(1, 5, fixed32(10)))), CreditsMetric{10, {}, {}}},
        {"skipped fixed64 and unknown fields",
         response(field(9, 1, QByteArray(8, 'x')) + field(1, 5, fixed32(12.5f))),
         CreditsMetric{12.5, {}, {}}},
        {"a fixed64 cut short", response(field(9, 1, QByteArray(7, 'x'))), std::nullopt},
        {"a fixed32 cut short", response(field(1, 5, QByteArray(3, 'x'))), std::nullopt},
        {"field 1 that is no metric, then one that is",
         frame(field(1, 2, field(9, 0, varint(1))) + field(1, 2, field(1, 5, fixed32(5)))),
         CreditsMetric{5, {}, {}}},
        {"a key of 2^35", frame(varint(quint64(1) << 35) + varint(0)), std::nullopt},
        {"field number 0 is read", response(field(0, 0, varint(1)) + field(1, 5, fixed32(1))),
         CreditsMetric{1, {}, {}}},
        {"a length of 2^63 - 1", frame(varint(0x0a) + varint(std::numeric_limits<quint64>::max() >> 1)),
         std::nullopt},
        {"a length of 2^63", frame(varint(0x0a) + varint(quint64(1) << 63)), std::nullopt},
        {"a length past the payload but inside the body", frame(hex("0a 05 0d 00")) + example, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parseCreditsConfigResponse(row.body), row.metric);
    }
}

TEST(GrokCreditsConfigTest, ReadsUsedPercentAndPeriod) {
    const QDateTime end = exampleStart.addDays(30);
    struct Row {
        const char* name;
        QByteArray config;
        std::optional<CreditsMetric> metric;
    };
    const Row rows[] = {
        {"150 is capped", field(1, 5, fixed32(150)), CreditsMetric{100, {}, {}}},
        {"-3 is raised", field(1, 5, fixed32(-3)), CreditsMetric{0, {}, {}}},
        {"NaN alone is nothing", field(1, 5, fixed32(std::numeric_limits<float>::quiet_NaN())), std::nullopt},
        {"infinity alone is nothing", field(1, 5, fixed32(std::numeric_limits<float>::infinity())),
         std::nullopt},
        {"NaN after a number keeps the number",
         field(1, 5, fixed32(20)) + field(1, 5, fixed32(std::numeric_limits<float>::quiet_NaN())),
         CreditsMetric{20, {}, {}}},
        {"a later field 1 replaces", field(1, 5, fixed32(20)) + field(1, 5, fixed32(30)),
         CreditsMetric{30, {}, {}}},
        {"only the end", field(5, 2, timestamp(end.toSecsSinceEpoch())), CreditsMetric{0, std::nullopt, end}},
        {"negative seconds", field(4, 2, timestamp(-5)), std::nullopt},
        {"seconds in a length-delimited field", field(4, 2, field(1, 2, varint(100))), std::nullopt},
        {"an empty timestamp", field(5, 2, {}), std::nullopt},
        {"a broken timestamp", field(5, 2, hex("08")), std::nullopt},
        {"negative then positive seconds",
         field(4, 2, timestamp(-5) + timestamp(1700000000)) + field(1, 5, fixed32(1)),
         CreditsMetric{1, exampleStart, std::nullopt}},
        {"the first valid seconds win",
         field(4, 2, field(2, 0, varint(9)) + timestamp(1700000000) + timestamp(1)),
         CreditsMetric{0, exampleStart, std::nullopt}},
        {"a later empty timestamp clears",
         field(4, 2, timestamp(1700000000)) + field(4, 2, {}) + field(1, 5, fixed32(2)),
         CreditsMetric{2, std::nullopt, std::nullopt}},
        {"seconds beyond any calendar", field(5, 2, timestamp(std::numeric_limits<qint64>::max())),
         std::nullopt},
        {"a field that cannot be read", field(1, 5, fixed32(5)) + hex("0a 7f"), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parseCreditsConfig(row.config), row.metric);
        EXPECT_EQ(parseCreditsConfigResponse(response(row.config)), row.metric);
    }
}

TEST(GrokCreditsConfigTest, LabelsByWholeDays) {
    const QDateTime start = exampleStart;
    const std::pair<CreditsMetric, const char*> rows[] = {
        {{0, start, start.addDays(7)}, "Weekly credits"},
        {{0, start, start.addDays(6)}, "Weekly credits"},
        {{0, start, start.addDays(8).addSecs(23 * 3600)}, "Weekly credits"},
        {{0, start, start.addDays(9)}, "Credits"},
        {{0, start, start.addDays(5).addSecs(86399)}, "Credits"},
        {{0, start, start.addDays(14)}, "Credits"},
        {{0, start, start.addDays(27)}, "Monthly credits"},
        {{0, start, start.addDays(30)}, "Monthly credits"},
        {{0, start, start.addDays(33).addSecs(86399)}, "Monthly credits"},
        {{0, start, start.addDays(34)}, "Credits"},
        {{0, start, start.addDays(-7)}, "Credits"},
        {{0, std::nullopt, start.addDays(30)}, "Credits"},
        {{0, start, std::nullopt}, "Credits"},
    };
    for (const auto& [metric, label] : rows)
        EXPECT_EQ(metric.label(), label) << label;
}

TEST(GrokCreditsConfigTest, Varints) {
    struct Row {
        QByteArray bytes;
        std::optional<quint64> value;
        qsizetype end; // the index afterwards
    };
    const Row rows[] = {
        {{}, std::nullopt, 0},
        {hex("00"), 0, 1},
        {hex("96 01"), 150, 2},
        {hex("80"), std::nullopt, 1},
        {hex("ff ff ff ff ff ff ff ff ff 01"), std::numeric_limits<quint64>::max(), 10},
        {hex("80 80 80 80 80 80 80 80 80 7f"), quint64(1) << 63, 10}, // bits past 64 are lost
        {hex("80 80 80 80 80 80 80 80 80 80 01"), std::nullopt, 10},
    };
    for (const Row& row : rows) {
        qsizetype index = 0;
        EXPECT_EQ(readVarint(row.bytes, index), row.value) << row.bytes.toHex().toStdString();
        EXPECT_EQ(index, row.end) << row.bytes.toHex().toStdString();
    }
}

// Hostile or damaged answers give a metric or nothing, never a read outside the bytes.
TEST(GrokCreditsConfigTest, DamagedAnswersNeverBreakTheReader) {
    for (qsizetype length = 0; length < example.size(); ++length)
        EXPECT_FALSE(parseCreditsConfigResponse(example.left(length))) << length;

    for (qsizetype position = 0; position < example.size(); ++position) {
        for (int value = 0; value < 256; ++value) {
            QByteArray changed = example;
            changed[position] = char(value);
            expectSane(parseCreditsConfigResponse(changed));
            expectSane(parseCreditsConfig(changed.mid(7)));
        }
    }

    std::mt19937 random(25);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        QByteArray noise(random() % 64, 0);
        for (char& c : noise)
            c = char(byte(random));
        expectSane(parseCreditsConfigResponse(noise));
        expectSane(parseCreditsConfig(noise));

        QByteArray mutated = example;
        for (int change = 1 + random() % 4; change > 0; --change)
            mutated[random() % mutated.size()] = char(byte(random));
        if (random() % 2)
            mutated.truncate(random() % (mutated.size() + 1));
        expectSane(parseCreditsConfigResponse(mutated));
        // A frame that declares more than it holds.
        EXPECT_FALSE(parseCreditsConfigResponse(frame(mutated + "xyz").left(5) + mutated));
    }
}
