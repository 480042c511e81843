#include "core/settingspages/AIToolsPageModel.h"
#include "core/settings/HUDSettings.h"
#include "core/settingspages/ToolReorder.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallix;

using ToolsState = RelaySyncController::RemoteToolsState;

namespace {

const QDateTime now(QDate(2026, 7, 19), QTime(12, 0), Qt::UTC);

QList<AIToolID> ids(const QStringList& raw) {
    QList<AIToolID> list;
    for (const QString& r : raw)
        list.append(AIToolID(r));
    return list;
}

QStringList raw(const QList<AIToolID>& list) {
    QStringList out;
    for (const AIToolID& id : list)
        out.append(id.rawValue);
    return out;
}

QuotaSnapshot limit(const QString& tool, const QString& id, const QString& toolName = {}) {
    QuotaSnapshot s;
    s.id = id;
    s.toolID = AIToolID(tool);
    if (!toolName.isEmpty())
        s.toolName = toolName;
    s.displayName = id;
    s.updatedAt = now;
    return s;
}

RelayRemoteTool remoteTool(const QString& id, const QString& name,
                           std::optional<QDateTime> lastUploadAt = std::nullopt) {
    RelayRemoteTool tool;
    tool.id = id;
    tool.name = name;
    tool.symbolName = "hammer";
    tool.createdAt = now.addDays(-3);
    tool.lastUploadAt = lastUploadAt;
    return tool;
}

const QStringList builtIn{"chatGPT", "claude", "gemini", "cursor", "grok"};

} // namespace

TEST(AIToolsPageModel, MovingAToolTakesTheTargetsPlace) {
    struct Case {
        const char* name;
        QString moved, target;
        std::optional<QStringList> order; // none: nothing moves
    };
    const Case cases[] = {
        {"Cursor onto Claude", "cursor", "claude",
         QStringList{"chatGPT", "cursor", "claude", "gemini", "grok"}},
        {"Claude onto Cursor", "claude", "cursor",
         QStringList{"chatGPT", "gemini", "cursor", "claude", "grok"}},
        {"onto its neighbour below", "chatGPT", "claude",
         QStringList{"claude", "chatGPT", "gemini", "cursor", "grok"}},
        {"onto itself", "claude", "claude", std::nullopt},
        {"a tool missing from the order", "remote-1", "claude", std::nullopt},
        {"onto a tool missing from the order", "claude", "remote-1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto moved =
            AIToolsPageModel::movedToolOrder(ids(builtIn), AIToolID(c.moved), AIToolID(c.target));
        ASSERT_EQ(moved.has_value(), c.order.has_value());
        if (moved)
            EXPECT_EQ(raw(*moved), *c.order);
    }
}

TEST(AIToolsPageModel, LocalToolsFollowTheStoredOrderWithMissingOnesLast) {
    AIToolsPageInputs inputs;
    inputs.toolOrder = ids({"grok", "remote-1", "gemini", "claude"});
    const AIToolsPageModel model(inputs);
    EXPECT_EQ(raw(model.localToolIDs()), QStringList({"grok", "claude", "chatGPT", "cursor"}));

    // Without any snapshot every local tool is listed, and ChatGPT reads signed out whatever
    // its registry entry says.
    inputs.statuses.insert(AIToolID::chatGPT(), LocalToolStatus::Case::connected);
    inputs.statuses.insert(AIToolID::cursor(), LocalToolStatus::Case::notInstalled);
    const AIToolsPageModel bare(inputs);
    EXPECT_EQ(bare.localToolStatus(AIToolID::chatGPT()), LocalToolStatus(LocalToolStatus::Case::signedOut));
    EXPECT_EQ(bare.localToolStatus(AIToolID::cursor()), LocalToolStatus(LocalToolStatus::Case::notInstalled));
    EXPECT_EQ(bare.localToolStatus(AIToolID::grok()), LocalToolStatus(LocalToolStatus::Case::unknown));

    inputs.snapshots = {limit("chatGPT", "five_hour")};
    EXPECT_EQ(AIToolsPageModel(inputs).localToolStatus(AIToolID::chatGPT()),
              LocalToolStatus(LocalToolStatus::Case::connected));
}

TEST(AIToolsPageModel, LimitsFollowTheLimitOrderAndLimitsMissingFromItAreLeftOut) {
    AIToolsPageInputs inputs;
    inputs.toolOrder = ids(builtIn);
    inputs.bucketOrder = {"weekly", "other", "five_hour", "claude_weekly", "stale-1", "stale-2"};
    inputs.snapshots = {limit("chatGPT", "five_hour"), limit("claude", "claude_weekly"),
                        limit("chatGPT", "weekly"), limit("chatGPT", "unordered"),
                        // Two tools may share a limit id; each keeps its own.
                        limit("claude", "five_hour")};
    const AIToolsPageModel model(inputs);
    EXPECT_EQ(model.orderedLimitIDs(AIToolID::chatGPT()), QStringList({"weekly", "five_hour"}));
    EXPECT_EQ(model.orderedLimitIDs(AIToolID::claude()), QStringList({"five_hour", "claude_weekly"}));
    EXPECT_TRUE(model.orderedSnapshots(AIToolID::grok()).isEmpty());
    EXPECT_EQ(AIToolsPageModel::limitsCountText(1), "1 limit");
    EXPECT_EQ(AIToolsPageModel::limitsCountText(3), "3 limits");
    EXPECT_EQ(AIToolsPageModel::cachedTypesText(1), "1 type");
    EXPECT_EQ(AIToolsPageModel::cachedTypesText(2), "2 types");
}

TEST(AIToolsPageModel, LimitMovesTradePlacesWithTheToolsOwnNeighbourOnly) {
    QTemporaryDir dir;
    HUDSettings settings(std::make_shared<QSettings>(dir.filePath("d.conf"), QSettings::NativeFormat));
    const QStringList order{"a1", "b1", "a2", "b2", "a3"};
    struct Case {
        const char* name;
        QString id;
        int offset;
        QStringList stored;
    };
    const Case cases[] = {
        {"up past another tool's limit", "a2", -1, {"a2", "b1", "a1", "b2", "a3"}},
        {"down past another tool's limit", "a2", +1, {"a1", "b1", "a3", "b2", "a2"}},
        {"the first cannot move up", "a1", -1, order},
        {"the last cannot move down", "a3", +1, order},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setBucketOrder(order);
        AIToolsPageInputs inputs;
        inputs.toolOrder = ids({"a", "b"});
        inputs.bucketOrder = settings.bucketOrder();
        inputs.snapshots = {limit("a", "a1"), limit("a", "a2"), limit("a", "a3"), limit("b", "b1"),
                            limit("b", "b2")};
        const AIToolsPageModel model(inputs);
        settings.moveBucket(c.id, c.offset, model.orderedLimitIDs(AIToolID("a")));
        EXPECT_EQ(settings.bucketOrder(), c.stored);
    }
}

TEST(AIToolsPageModel, CachedRemoteToolsAreThoseWithSnapshotsTheRelayDoesNotList) {
    AIToolsPageInputs inputs;
    inputs.toolOrder = ids({"chatGPT", "gemini", "remote-b", "remote-a", "remote-c"});
    inputs.bucketOrder = {"five_hour", "g", "b:weekly", "a:weekly"};
    inputs.snapshots = {limit("chatGPT", "five_hour"), limit("gemini", "g"), limit("remote-a", "a:weekly"),
                        limit("remote-b", "b:weekly")};
    inputs.remoteTools = {remoteTool("remote-a", "A")};
    struct Case {
        ToolsState state;
        QStringList cached;
    };
    const Case cases[] = {
        {ToolsState::loaded(), {}},
        {ToolsState::loading(), {"remote-b"}},
        {ToolsState::idle(), {"remote-b"}},
        {ToolsState::failed("Down"), {"remote-b"}},
        {ToolsState::connectionUnavailable(), {"remote-b"}},
        {ToolsState::unconfigured(), {"remote-b"}},
    };
    for (const Case& c : cases) {
        inputs.remoteToolsState = c.state;
        const AIToolsPageModel model(inputs);
        SCOPED_TRACE(int(c.state.kind));
        EXPECT_EQ(raw(model.cachedRemoteToolIDs()), c.cached);
        // Gemini is built in, so it is no remote tool, and it has no local row either.
        EXPECT_EQ(raw(model.activeToolIDs()), QStringList({"chatGPT", "gemini", "remote-b", "remote-a"}));
        EXPECT_EQ(raw(model.activeRemoteToolIDs()), QStringList({"remote-b", "remote-a"}));
        EXPECT_FALSE(model.localToolIDs().contains(AIToolID::gemini()));
        EXPECT_FALSE(model.orderedRemoteToolIDs().contains(AIToolID::gemini()));
    }
    inputs.remoteToolsState = ToolsState::failed("Down");
    inputs.snapshots.append(limit("remote-b", "b:daily", "Builder"));
    EXPECT_EQ(AIToolsPageModel(inputs).cachedToolDescriptor(AIToolID("remote-b")).name, "remote-b");
    inputs.snapshots.prepend(limit("remote-b", "b:daily", "Builder"));
    EXPECT_EQ(AIToolsPageModel(inputs).cachedToolDescriptor(AIToolID("remote-b")).name, "Builder");
}

TEST(AIToolsPageModel, RemoteToolsFollowTheToolOrderThenTheirComposedNames) {
    struct Case {
        const char* name;
        QStringList toolOrder;
        QList<RelayRemoteTool> tools;
        QStringList listed;
    };
    const QString composed = QStringLiteral("\u00e9cho");     // é as one code point
    const QString decomposed = QStringLiteral("e\u0301cho");  // e and a combining accent
    const QString astral = QStringLiteral("\U0001F600 tool"); // a surrogate pair in UTF-16
    const QString fullwidth = QStringLiteral("\uFF21 tool");  // below it by code point, above by unit
    const Case cases[] = {
        {"an empty order sorts by name", {}, {remoteTool("x", "Zed"), remoteTool("y", "Alpha")}, {"y", "x"}},
        {"ordered tools first, the rest by name",
         {"chatGPT", "z", "x"},
         {remoteTool("x", "Xylo"), remoteTool("y", "Beta"), remoteTool("w", "Alpha"), remoteTool("z", "Zed")},
         {"z", "x", "w", "y"}},
        {"equal names keep the relay's order",
         {},
         {remoteTool("2", "Same"), remoteTool("1", "Same")},
         {"2", "1"}},
        {"names equal after composing keep the relay's order",
         {},
         {remoteTool("d", decomposed), remoteTool("c", composed)},
         {"d", "c"}},
        {"code points, not UTF-16 units",
         {},
         {remoteTool("a", astral), remoteTool("f", fullwidth)},
         {"f", "a"}},
        {"case-sensitive", {}, {remoteTool("l", "alpha"), remoteTool("u", "Beta")}, {"u", "l"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AIToolsPageInputs inputs;
        inputs.toolOrder = ids(c.toolOrder);
        inputs.remoteTools = c.tools;
        EXPECT_EQ(raw(AIToolsPageModel(inputs).orderedRemoteToolIDs()), c.listed);
    }
}

TEST(AIToolsPageModel, StatusBlockAndLinePerRelayState) {
    using Block = RemoteToolsStatusBlock::Kind;
    struct Case {
        const char* name;
        ToolsState state;
        bool hasTools;
        bool hasCached;
        Block kind;
        QString text;
        bool savedNote;
        QString line; // of a tool that uploaded 5 minutes ago
    };
    const QString failedLine = "Saved tool · Details unavailable";
    const Case cases[] = {
        {"unconfigured", ToolsState::unconfigured(), false, false, Block::text,
         "Pair an AI tool to see its limits on this computer.", false, "Saved tool · Not linked"},
        {"idle, nothing known", ToolsState::idle(), false, false, Block::progress, "Loading remote tools…",
         false, "Refreshing tool details…"},
        {"idle with saved limits", ToolsState::idle(), false, true, Block::progress,
         "Refreshing remote tools…", false, "Refreshing tool details…"},
        {"loading with tools", ToolsState::loading(), true, false, Block::progress,
         "Refreshing remote tools…", false, "Refreshing tool details…"},
        {"loaded, none paired", ToolsState::loaded(), false, false, Block::text, "No remote tools paired.",
         false, "Last limits received 5 minutes ago"},
        {"loaded with tools", ToolsState::loaded(), true, false, Block::none, "", false,
         "Last limits received 5 minutes ago"},
        {"gone", ToolsState::connectionUnavailable(), true, false, Block::reconnect,
         "Reconnect this computer, then pair your iPhones and AI tools again.", false,
         "Saved tool · Pair again"},
        {"failed, nothing known", ToolsState::failed("Relay down."), false, false, Block::failure,
         "Relay down.", false, failedLine},
        {"failed with tools", ToolsState::failed("Relay down."), true, false, Block::failure, "Relay down.",
         true, failedLine},
        {"failed with saved limits", ToolsState::failed("Relay down."), false, true, Block::failure,
         "Relay down.", true, failedLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AIToolsPageInputs inputs;
        inputs.remoteToolsState = c.state;
        if (c.hasTools)
            inputs.remoteTools = {remoteTool("r", "R")};
        if (c.hasCached) {
            inputs.toolOrder = ids({"cached"});
            inputs.snapshots = {limit("cached", "cached:weekly")};
        }
        const RemoteToolsStatusBlock block = AIToolsPageModel(inputs).remoteToolsStatus();
        EXPECT_EQ(block.kind, c.kind);
        EXPECT_EQ(block.text, c.text);
        EXPECT_EQ(block.showsSavedNote, c.savedNote);
        EXPECT_EQ(AIToolsPageModel::connectionStatus(remoteTool("r", "R", now.addSecs(-300)), c.state, now),
                  c.line);
    }
    EXPECT_EQ(AIToolsPageModel::connectionStatus(remoteTool("r", "R"), ToolsState::loaded(), now),
              "Paired · Waiting for limits");
    // A tool whose clock runs ahead reads as just received.
    EXPECT_EQ(
        AIToolsPageModel::connectionStatus(remoteTool("r", "R", now.addSecs(90)), ToolsState::loaded(), now),
        "Last limits received 0 seconds ago");
}

TEST(AIToolsPageModel, RetryAndReconnectGuards) {
    using Action = RelaySyncController::RemoteToolActionState;
    EXPECT_TRUE(AIToolsPageModel::canRetry(false, ToolsState::failed("x")));
    EXPECT_FALSE(AIToolsPageModel::canRetry(true, ToolsState::failed("x")));
    EXPECT_FALSE(AIToolsPageModel::canRetry(false, ToolsState::loading()));
    EXPECT_TRUE(AIToolsPageModel::canReconnect(true, false, Action::idle()));
    EXPECT_TRUE(AIToolsPageModel::canReconnect(true, false, Action::failed("x")));
    EXPECT_FALSE(AIToolsPageModel::canReconnect(false, false, Action::idle()));
    EXPECT_FALSE(AIToolsPageModel::canReconnect(true, true, Action::idle()));
    EXPECT_FALSE(AIToolsPageModel::canReconnect(true, false, Action::connecting()));
}

TEST(AIToolsPageModel, OnlyCurrentAndStaleStatesCarrySnapshots) {
    const QList<QuotaSnapshot> list{limit("chatGPT", "five_hour")};
    EXPECT_EQ(AIToolsPageModel::snapshots(UsageState::current(list)), list);
    EXPECT_EQ(AIToolsPageModel::snapshots(UsageState::stale(list, now)), list);
    EXPECT_TRUE(AIToolsPageModel::snapshots(UsageState::connecting()).isEmpty());
    EXPECT_TRUE(AIToolsPageModel::snapshots(UsageState::unavailable("x")).isEmpty());
}

TEST(ToolReorder, NeighboursAndDropsStayInTheDragsSection) {
    const QList<AIToolID> among = ids({"a", "b", "c"});
    EXPECT_EQ(ToolReorder::neighbours(AIToolID("a"), among).previous, std::nullopt);
    EXPECT_EQ(ToolReorder::neighbours(AIToolID("a"), among).next, AIToolID("b"));
    EXPECT_EQ(ToolReorder::neighbours(AIToolID("c"), among).next, std::nullopt);
    EXPECT_EQ(ToolReorder::neighbours(AIToolID("x"), among).previous, std::nullopt);
    const auto alone = ToolReorder::neighbours(AIToolID("a"), ids({"a"}));
    EXPECT_FALSE(alone.previous || alone.next);

    const DraggedTool dragged{AIToolID("a"), ToolReorderSection::local, QUuid::createUuid()};
    EXPECT_EQ(ToolReorder::moveOnEnter(dragged, AIToolID("b"), ToolReorderSection::local), AIToolID("a"));
    EXPECT_EQ(ToolReorder::moveOnEnter(dragged, AIToolID("b"), ToolReorderSection::remote), std::nullopt);
    EXPECT_EQ(ToolReorder::moveOnEnter(dragged, AIToolID("a"), ToolReorderSection::local), std::nullopt);
    EXPECT_EQ(ToolReorder::moveOnEnter(std::nullopt, AIToolID("b"), ToolReorderSection::local), std::nullopt);
    // Both rows of a shared id dim, whichever section the drag started in.
    EXPECT_TRUE(ToolReorder::isDimmed(dragged, AIToolID("a")));
    EXPECT_FALSE(ToolReorder::isDimmed(dragged, AIToolID("b")));
}
