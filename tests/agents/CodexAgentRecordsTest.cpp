#include "core/agents/CodexAgentAggregate.h"
#include "core/agents/MissingCodexAgentProvider.h"

#include <gtest/gtest.h>

#include "support/AwaitTask.h"

using namespace tallix;

TEST(CodexAgentPhase, RawValuesRoundTripExactly) {
    const std::pair<CodexAgentPhase, QString> phases[] = {
        {CodexAgentPhase::idle, "idle"},         {CodexAgentPhase::thinking, "thinking"},
        {CodexAgentPhase::complete, "complete"}, {CodexAgentPhase::needsInput, "needsInput"},
        {CodexAgentPhase::error, "error"},
    };
    for (const auto& [phase, raw] : phases) {
        SCOPED_TRACE(raw.toStdString());
        EXPECT_EQ(rawValue(phase), raw);
        EXPECT_EQ(codexAgentPhaseFromRawValue(raw), phase);
    }
    for (const QString raw : {"Idle", "needs_input", "needsinput", "ERROR", "", " idle", "waiting"}) {
        SCOPED_TRACE(raw.toStdString());
        EXPECT_FALSE(codexAgentPhaseFromRawValue(raw));
    }
}

TEST(CodexAgentTask, EqualityCoversEveryField) {
    CodexAgentTask base{"thr_1",
                        "Fix build",
                        "tallix",
                        CodexAgentPhase::thinking,
                        QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC),
                        AIToolID::chatGPT(),
                        QString("/src/tallix"),
                        QString("main"),
                        std::nullopt};
    EXPECT_EQ(base, base);

    CodexAgentTask withPid = base;
    withPid.processID = 0; // present-but-zero is not absent
    EXPECT_NE(base, withPid);

    CodexAgentTask otherPhase = base;
    otherPhase.phase = CodexAgentPhase::complete;
    EXPECT_NE(base, otherPhase);

    CodexAgentTask otherTool = base;
    otherTool.toolID = AIToolID::claude();
    EXPECT_NE(base, otherTool);

    EXPECT_EQ((CodexAgentAggregate{CodexAgentPhase::thinking, base}),
              (CodexAgentAggregate{CodexAgentPhase::thinking, base}));
    EXPECT_NE((CodexAgentAggregate{CodexAgentPhase::thinking, base}),
              (CodexAgentAggregate{CodexAgentPhase::thinking, withPid}));
    EXPECT_NE((CodexAgentAggregate{CodexAgentPhase::idle, std::nullopt}),
              (CodexAgentAggregate{CodexAgentPhase::idle, base}));
}

TEST(MissingCodexAgentProvider, AlwaysReportsNoTasks) {
    MissingCodexAgentProvider provider;
    EXPECT_TRUE(test::await(provider.refresh()).isEmpty());
    test::await(provider.stop());
    EXPECT_TRUE(test::await(provider.refresh()).isEmpty());
}
