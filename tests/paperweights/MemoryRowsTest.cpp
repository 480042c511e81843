#include "core/paperweights/PaperweightData.h"

#include <gtest/gtest.h>

using namespace tallix;

namespace {

WorkProcess process(qint32 id, quint64 bytes = 100) {
    WorkProcess p;
    p.id = id;
    p.name = QStringLiteral("p%1").arg(id);
    p.memoryBytes = bytes;
    return p;
}

WorkItem running(const QString& id, QList<WorkProcess> processes, QStringList tools = {}) {
    WorkItem item;
    item.id = id;
    item.processes = std::move(processes);
    item.sessions.count = tools.size();
    item.sessions.tools = std::move(tools);
    return item;
}

PaperweightLayer layer(const QString& id, QSet<qint32> processes) {
    PaperweightLayer l;
    l.id = id;
    l.processIDs = std::move(processes);
    return l;
}

PaperweightConfiguration memory(QList<PaperweightLayer> layers) {
    PaperweightConfiguration configuration;
    configuration.id = PaperweightID::memory;
    configuration.layers = std::move(layers);
    configuration.freeBytes = 0;
    return configuration;
}

QStringList ids(const QList<WorkItem>& items) {
    QStringList out;
    for (const WorkItem& item : items)
        out.append(item.id);
    return out;
}

QList<qint32> pids(const WorkItem& item) {
    QList<qint32> out;
    for (const WorkProcess& p : item.processes)
        out.append(p.id);
    return out;
}

} // namespace

TEST(MemoryRows, MeasuredItemsKeepOnlyTheLayersProcessesAndAProcessCountsForTheFirstItemOnly) {
    const PaperweightLayer dev = layer("dev", {1, 2, 3});
    const PaperweightConfiguration configuration = memory({dev, layer("tool-claude", {9})});
    const WorkRows rows{running("a", {process(1), process(9)}), running("b", {process(7)}),
                        running("c", {process(1), process(2), process(3)})};

    const auto result = PaperweightData::memoryRows(dev, configuration, rows);
    ASSERT_EQ(ids(result.measured), (QStringList{"a", "c"}));
    EXPECT_EQ(pids(result.measured[0]), (QList<qint32>{1}));
    EXPECT_EQ(pids(result.measured[1]), (QList<qint32>{2, 3}));
    // b has a process in no layer and no session tool: it belongs to the free layer.
    EXPECT_TRUE(result.sessionOnly.isEmpty());
    EXPECT_EQ(ids(PaperweightData::memoryRows(configuration.freeLayer(), configuration, rows).sessionOnly),
              QStringList{"b"});
}

TEST(MemoryRows, SessionOnlyItemsGoToTheirFirstToolThatHasALayerElseToTheFreeLayer) {
    const PaperweightConfiguration configuration =
        memory({layer("dev", {1}), layer("tool-chatGPT", {5}), layer("tool-cursor", {6})});
    const WorkRows rows{
        // Claude Code has no layer, so Codex (the next tool) takes it.
        running("codex", {}, {"Claude Code", "Codex"}),
        running("cursor", {process(40)}, {"Cursor", "Codex"}),
        running("unknown", {}, {"Aider", "Claude Code"}),
        running("none", {}),
        // Owns a process of a layer: measured there, never session-only.
        running("measured", {process(5)}, {"Cursor"}),
    };
    struct Case {
        QString layer;
        QStringList sessionOnly;
    };
    const QList<Case> cases{
        {"tool-chatGPT", {"codex"}}, {"tool-cursor", {"cursor"}}, {"mfree", {"unknown", "none"}}, {"dev", {}},
        {"tool-claude", {}},
    };
    for (const Case& c : cases) {
        const PaperweightLayer selected =
            c.layer == "mfree" ? configuration.freeLayer()
                               : layer(c.layer, c.layer == "tool-chatGPT" ? QSet<qint32>{5} : QSet<qint32>{});
        const auto result = PaperweightData::memoryRows(selected, configuration, rows);
        EXPECT_EQ(ids(result.sessionOnly), c.sessionOnly) << c.layer.toStdString();
    }
    // Session-only rows come back unchanged.
    const auto free = PaperweightData::memoryRows(configuration.freeLayer(), configuration, rows);
    EXPECT_EQ(free.sessionOnly.first(), rows[2]);
}
