#include "FakeBranches.h"

#include "ui/branches/CacheRows.h"
#include "ui/branches/CardColumn.h"
#include "ui/branches/GroupHeading.h"
#include "ui/branches/LaneEmpty.h"
#include "ui/branches/ProgressRow.h"
#include "ui/branches/SelectedLayerRows.h"
#include "ui/branches/ToolStorageRows.h"
#include "ui/branches/WorkCard.h"
#include "ui/branches/WorktreeLanes.h"
#include "ui/drawing/PlainButton.h"
#include "ui/paperweights/PaperweightRowBar.h"
#include "ui/paperweights/PaperweightToolStorageRow.h"

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;
using Rows = SelectedLayerRows::Rows;

namespace {

PaperweightLayer layer(const QString& id, QSet<qint32> processes = {}, quint32 colour = 0x9690E3) {
    PaperweightLayer l;
    l.id = id;
    l.colorHex = colour;
    l.processIDs = std::move(processes);
    return l;
}

PaperweightConfiguration configuration(PaperweightID id, QList<PaperweightLayer> layers,
                                       bool estimated = false) {
    PaperweightConfiguration c;
    c.id = id;
    c.layers = std::move(layers);
    c.freeBytes = 0;
    c.allocationIsEstimated = estimated;
    return c;
}

ToolStorageEntry tool(const QString& name, qint64 bytes, ToolStorageKind kind,
                      std::optional<QString> path = std::nullopt) {
    return ToolStorageEntry{name, std::move(path), bytes, kind};
}

QStringList names(const QList<ToolStorageEntry>& entries) {
    QStringList out;
    for (const ToolStorageEntry& entry : entries)
        out.append(entry.name);
    return out;
}

} // namespace

TEST(SelectedLayerRows, EveryLayerIdShowsItsRows) {
    struct Case {
        PaperweightID front;
        QString id;
        bool liveWork;
        Rows rows;
    };
    const QList<Case> cases{
        {PaperweightID::storage, "wt", true, Rows::worktrees},
        {PaperweightID::storage, "cache", true, Rows::cache},
        {PaperweightID::storage, "tool", true, Rows::tools},
        {PaperweightID::storage, "free", true, Rows::free},
        {PaperweightID::storage, "other", true, Rows::other},
        {PaperweightID::storage, "used", true, Rows::other},
        {PaperweightID::storage, "WT", true, Rows::other},
        {PaperweightID::memory, "tool-claude", true, Rows::memory},
        {PaperweightID::memory, "dev", true, Rows::memory},
        {PaperweightID::memory, "mfree", true, Rows::memory},
        {PaperweightID::memory, "tool-claude", false, Rows::noReading},
        {PaperweightID::memory, "wt", false, Rows::noReading},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectedLayerRows::rows(c.front, c.id, c.liveWork), c.rows) << c.id.toStdString();

    ViewRig rig;
    const struct {
        QString id;
        QString sentence;
    } sentences[] = {
        {"free", "Room left on the disk holding your home folder."},
        {"other", "The system, apps and your own files. Tallix doesn't clear these."},
    };
    for (const auto& s : sentences) {
        SelectedLayerRows rows(rig.model.get(), layer(s.id), configuration(PaperweightID::storage, {}));
        EXPECT_EQ(rows.texts(), QStringList{s.sentence});
    }
    SelectedLayerRows lanes(rig.model.get(), layer("wt"), configuration(PaperweightID::storage, {}, true));
    EXPECT_EQ(lanes.texts(),
              (QStringList{"Measured folder sizes can overlap. Layer shares are scaled to disk use.",
                           "Folder sizes below include their build cache, shown separately in the ocean."}));
    EXPECT_TRUE(lanes.body()->findChild<WorktreeLanes*>());

    rig.page.setFront(PaperweightID::memory);
    SelectedLayerRows memory(rig.model.get(), layer("dev"), configuration(PaperweightID::memory, {}, true));
    EXPECT_EQ(
        memory.texts(),
        (QStringList{
            "Memory footprints can exceed physical memory when Linux shares or swaps memory. Layer heights "
            "are capped to fit.",
            "No memory reading is available."}));
    EXPECT_FALSE(memory.measuredCards());
}

TEST(SelectedLayerRows, MemoryCardsAreTheMeasuredWorkThenTheSessionOnlyWork) {
    ViewRig rig;
    rig.page.setFront(PaperweightID::memory);
    rig.model->setHasLiveWork(true);
    const WorkItem big =
        ItemBuilder().branch("big").worktree("/r/big").process("a", {}, 300).process("b", {}, 100);
    const WorkItem small = ItemBuilder().branch("small").worktree("/r/small").process("c", {}, 100);
    WorkItem quiet =
        ItemBuilder().branch("quiet").worktree("/r/quiet").sessionActive().sessions(1, {"Codex"});
    // Process ids come from the builder: 100, 101 for big, 100 for small; give small its own.
    WorkItem smaller = small;
    smaller.processes[0].id = 200;
    rig.store.publish(
        snapshot({repository("/r/.git", "r")},
                 {big, smaller, quiet, ItemBuilder().branch("safe").worktree("/r/safe").merged()}));

    const PaperweightLayer dev = layer("dev", {100, 101, 200}, 0x7DB343);
    const PaperweightConfiguration config =
        configuration(PaperweightID::memory, {dev, layer("tool-chatGPT", {999})});
    SelectedLayerRows rows(rig.model.get(), dev, config);
    ASSERT_TRUE(rows.measuredCards());
    EXPECT_EQ(rows.measuredCards()->keys(), (QStringList{big.id, smaller.id}));
    auto* first = rows.measuredCards()->card<WorkCard>(big.id);
    auto* second = rows.measuredCards()->card<WorkCard>(smaller.id);
    EXPECT_EQ(first->inputs().tubeShare, 1.0);
    EXPECT_EQ(second->inputs().tubeShare, 0.25);
    EXPECT_EQ(first->inputs().tubeColor, QColor(0x7D, 0xB3, 0x43));
    EXPECT_EQ(first->inputs().kind, WorkCardKind::running());
    EXPECT_TRUE(rows.sessionCards()->keys().isEmpty());
    EXPECT_TRUE(rows.texts().isEmpty());

    // The Codex layer: no process of its own in running work, the quiet row by its session.
    rows.setLayer(layer("tool-chatGPT", {999}), config);
    EXPECT_TRUE(rows.measuredCards()->keys().isEmpty());
    EXPECT_EQ(rows.sessionCards()->keys(), QStringList{quiet.id});
    EXPECT_EQ(rows.sessionCards()->card<WorkCard>(quiet.id)->inputs().tubeShare, 0.0);
    EXPECT_EQ(rows.texts(), QStringList{"Active in the last few minutes, with no process here to measure."});

    // A tool layer whose memory is only its app's: the note and no card.
    const PaperweightConfiguration withClaude = configuration(
        PaperweightID::memory, {dev, layer("tool-chatGPT", {999}), layer("tool-claude", {998})});
    rows.setLayer(layer("tool-claude", {998}), withClaude);
    EXPECT_EQ(rows.texts(),
              QStringList{"This memory belongs to the app and its helpers outside repository folders."});

    // The free layer keeps its note even with cards below.
    WorkItem unknownTool = quiet;
    unknownTool.sessions.tools = {"Aider"};
    rig.store.publish(snapshot({repository("/r/.git", "r")}, {big, unknownTool}));
    rows.setLayer(withClaude.freeLayer(), withClaude);
    EXPECT_EQ(rows.sessionCards()->keys(), QStringList{unknownTool.id});
    EXPECT_EQ(
        rows.texts(),
        (QStringList{"Memory not counted under AI tools or repository work. Other apps may be using it.",
                     "Active in the last few minutes, with no process here to measure."}));
}

TEST(CacheRows, FoldersWithCacheLargestFirstAsSafeOrLookCards) {
    ScopedEnglish english;
    ViewRig rig;
    CacheRows empty(rig.model.get());
    EXPECT_EQ(empty.heading()->countText(), "0");
    ASSERT_TRUE(empty.emptyBox());
    EXPECT_EQ(empty.emptyBox()->text(), "No measured build cache in these folders.");

    const WorkItem safe =
        ItemBuilder().branch("s").worktree("/r/s").merged().size(5000, 1000, {{"target", 1000}});
    const WorkItem look =
        ItemBuilder().branch("l").worktree("/r/l").localWork(1).size(9000, 4000, {{"node_modules", 4000}});
    const WorkItem none = ItemBuilder().branch("n").worktree("/r/n").merged().size(100);
    rig.store.publish(snapshot({repository("/r/.git", "r")}, {safe, look, none}));
    CacheRows rows(rig.model.get());
    EXPECT_FALSE(rows.emptyBox());
    EXPECT_EQ(rows.heading()->countText(), "2");
    EXPECT_EQ(rows.heading()->bytesText(), "5 KB");
    EXPECT_EQ(rows.cards()->keys(), (QStringList{look.id, safe.id}));
    auto* lookCard = rows.cards()->card<WorkCard>(look.id);
    auto* safeCard = rows.cards()->card<WorkCard>(safe.id);
    EXPECT_EQ(lookCard->inputs().kind, WorkCardKind::look());
    EXPECT_EQ(safeCard->inputs().kind, WorkCardKind::safe(0));
    EXPECT_EQ(lookCard->inputs().tubeShare, 1.0);
    EXPECT_EQ(safeCard->inputs().tubeShare, 0.25);
    EXPECT_EQ(safeCard->inputs().cacheBytes, 1000);
    EXPECT_EQ(safeCard->header()->text(WorkCardHeader::Line::cache), "1 KB cache · target 1 KB");
}

TEST(ToolStorageRows, FilterBySearchWordsAndSortLargestFirst) {
    const QList<ToolStorageEntry> entries{
        tool("Xcode DerivedData", 50'000'000, ToolStorageKind::review, "/home/me/Library/Xcode"),
        tool("npm cache", 80'000'000, ToolStorageKind::rebuildable, "/home/me/.npm"),
        tool("Claude history", 50'000'000, ToolStorageKind::history, "/home/me/.claude"),
        tool("Simulators", 20'000'000, ToolStorageKind::runtime),
    };
    struct Case {
        QString query;
        QStringList shown;
    };
    const QList<Case> cases{
        {"", {"npm cache", "Claude history", "Xcode DerivedData", "Simulators"}},
        {"   ", {"npm cache", "Claude history", "Xcode DerivedData", "Simulators"}},
        {"review xcode", {"Xcode DerivedData"}},
        {"REVIEW  XCODE", {"Xcode DerivedData"}},
        {"history", {"Claude history"}},
        {"your", {"Claude history"}},
        {"home", {"npm cache", "Claude history", "Xcode DerivedData"}},
        {"tool runtime", {"Simulators"}},
        {"nothing", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(ToolStorageRows::shown(entries, c.query)), c.shown) << c.query.toStdString();
}

TEST(ToolStorageRows, HeadingStatusAndFoldingFollowTheStoreAndPage) {
    ScopedEnglish english;
    ViewRig rig;
    rig.store.setToolStorage({}, true);
    ToolStorageRows rows(rig.model.get());
    ASSERT_TRUE(rows.measuringRow());
    EXPECT_EQ(rows.measuringRow()->text(), "Measuring…");
    EXPECT_FALSE(rows.emptyBox()) << "never while measuring";

    rig.store.setToolStorage({tool("npm cache", 80'000'000, ToolStorageKind::rebuildable, "/home/me/.npm"),
                              tool("pip", 20'000'000, ToolStorageKind::rebuildable)},
                             false);
    EXPECT_FALSE(rows.measuringRow());
    EXPECT_EQ(rows.heading()->countText(), "2");
    EXPECT_EQ(rows.heading()->bytesText(), "100 MB");
    EXPECT_EQ(rows.rows()->keys(), (QStringList{"tool|npm cache", "tool|pip"}));
    auto* npm = rows.rows()->card<PaperweightToolStorageRow>("tool|npm cache");
    EXPECT_EQ(npm->bar()->share(), 1.0);
    EXPECT_EQ(rows.rows()->card<PaperweightToolStorageRow>("tool|pip")->bar()->share(), 0.25);

    npm->header()->click();
    EXPECT_EQ(rig.page.expanded(), QSet<QString>{"tool|npm cache"});
    EXPECT_TRUE(npm->details());
    npm->header()->click();
    EXPECT_TRUE(rig.page.expanded().isEmpty());
    EXPECT_FALSE(npm->details());

    rig.page.setQuery("zzz");
    EXPECT_EQ(rows.heading()->countText(), "0");
    EXPECT_EQ(rows.heading()->bytesText(), "0 bytes");
    ASSERT_TRUE(rows.emptyBox());
    EXPECT_EQ(rows.emptyBox()->text(), "Nothing to show. Folders under 10 MB are left out.");
}
