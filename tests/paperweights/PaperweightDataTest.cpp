#include "core/paperweights/PaperweightData.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tallix;

namespace {

WorkProcess dataProcess(qint32 id, quint64 bytes) {
    WorkProcess p;
    p.id = id;
    p.memoryBytes = bytes;
    return p;
}

LiveSessionWork session(const AIToolID& tool, QList<WorkProcess> processes) {
    LiveSessionWork s;
    s.id = tool.rawValue + QString::number(processes.isEmpty() ? 0 : processes.first().id);
    s.toolID = tool;
    s.processes = std::move(processes);
    return s;
}

QStringList layerIDs(const PaperweightConfiguration& configuration) {
    QStringList result;
    for (const PaperweightLayer& layer : configuration.layers)
        result.append(layer.id);
    return result;
}

const PaperweightLayer* findLayer(const PaperweightConfiguration& configuration, const QString& id) {
    for (const PaperweightLayer& l : configuration.layers) {
        if (l.id == id)
            return &l;
    }
    return nullptr;
}

} // namespace

TEST(PaperweightDataMemory, CountsASharedProcessUnderTheFirstToolInTheFixedOrder) {
    LiveWorkSummary summary;
    summary.sessions = {session(AIToolID::claude(), {dataProcess(10, 300), dataProcess(11, 100)}),
                        session(AIToolID::grok(), {dataProcess(30, 50)})};
    // The ChatGPT app holds 11 too: chatGPT comes first, so Claude keeps only 10.
    summary.appProcesses[AIToolID::chatGPT()] = {dataProcess(11, 100), dataProcess(12, 20)};
    summary.appProcesses[AIToolID::cursor()] = {dataProcess(10, 300)};

    const PaperweightConfiguration memory = PaperweightData::memory(summary, {}, 1000);
    // By bytes ascending; Cursor's only process was claimed by Claude, so it has no layer.
    EXPECT_EQ(layerIDs(memory), (QStringList{"tool-grok", "tool-chatGPT", "tool-claude"}));
    EXPECT_EQ(findLayer(memory, "tool-chatGPT")->bytes, 120);
    EXPECT_EQ(findLayer(memory, "tool-chatGPT")->title, "Codex");
    EXPECT_EQ(findLayer(memory, "tool-chatGPT")->processIDs, (QSet<qint32>{11, 12}));
    EXPECT_EQ(findLayer(memory, "tool-claude")->bytes, 300);
    EXPECT_EQ(findLayer(memory, "tool-claude")->title, "Claude");
    EXPECT_EQ(findLayer(memory, "tool-claude")->colorHex, 0xE8794Fu);
    EXPECT_EQ(findLayer(memory, "tool-grok")->inkHex, 0x262B2Fu);
    EXPECT_EQ(memory.capacityBytes, 1000);
    EXPECT_EQ(memory.freeBytes, 530);
    EXPECT_EQ(memory.measuredBytes, 470);
    EXPECT_FALSE(memory.allocationIsEstimated);
}

TEST(PaperweightDataMemory, DevServersLieAtTheBottomAndSkipClaimedProcesses) {
    LiveWorkSummary summary;
    summary.sessions = {session(AIToolID::claude(), {dataProcess(1, 40)})};
    WorkItem web;
    web.processes = {dataProcess(1, 40), dataProcess(2, 70)};
    WorkItem api;
    api.processes = {dataProcess(2, 70), dataProcess(3, 5)};

    const PaperweightConfiguration memory = PaperweightData::memory(summary, {web, api}, 10'000);
    EXPECT_EQ(layerIDs(memory), (QStringList{"dev", "tool-claude"}));
    EXPECT_EQ(memory.layers[0].title, "Dev servers");
    EXPECT_EQ(memory.layers[0].bytes, 75);
    EXPECT_EQ(memory.layers[0].processIDs, (QSet<qint32>{2, 3}));
    EXPECT_EQ(memory.layers[0].colorHex, 0x7DB343u);

    WorkItem claimedOnly;
    claimedOnly.processes = {dataProcess(1, 40)};
    EXPECT_EQ(layerIDs(PaperweightData::memory(summary, {claimedOnly}, 10'000)), QStringList{"tool-claude"});
}

TEST(PaperweightDataMemory, OrdersEqualLayersByIdAndUnknownToolsByName) {
    LiveWorkSummary summary;
    summary.sessions = {session(AIToolID(QStringLiteral("zed")), {dataProcess(5, 10)}),
                        session(AIToolID::cursor(), {dataProcess(1, 10)}),
                        session(AIToolID(QStringLiteral("aider")), {dataProcess(6, 10)}),
                        session(AIToolID::claude(), {dataProcess(2, 10)})};
    const PaperweightConfiguration memory = PaperweightData::memory(summary, {}, 100);
    EXPECT_EQ(layerIDs(memory), (QStringList{"tool-aider", "tool-claude", "tool-cursor", "tool-zed"}));
    EXPECT_EQ(findLayer(memory, "tool-zed")->title, "zed") << "an unknown tool is named by its id";
    EXPECT_EQ(findLayer(memory, "tool-zed")->colorHex, 0xA3B4BFu);
}

TEST(PaperweightDataMemory, EmptyAndOverfullVessels) {
    LiveWorkSummary idle;
    idle.sessions = {session(AIToolID::claude(), {})};
    PaperweightConfiguration memory = PaperweightData::memory(idle, {}, 8192);
    EXPECT_TRUE(memory.layers.isEmpty());
    EXPECT_EQ(memory.freeBytes, 8192);
    EXPECT_EQ(memory.measuredBytes, 0);
    EXPECT_FALSE(memory.allocationIsEstimated);

    LiveWorkSummary busy;
    busy.sessions = {session(AIToolID::claude(), {dataProcess(1, 9000)})};
    memory = PaperweightData::memory(busy, {}, 8192);
    EXPECT_EQ(memory.freeBytes, 0);
    EXPECT_TRUE(memory.allocationIsEstimated);
    EXPECT_GT(*memory.measuredBytes, memory.capacityBytes);

    memory = PaperweightData::memory(busy, {}, std::numeric_limits<quint64>::max());
    EXPECT_EQ(memory.capacityBytes, std::numeric_limits<qint64>::max());
}
