#pragma once
// One working session of an AI coding tool.
#include "core/agents/CodexAgentPhase.h"
#include "core/domain/AIToolID.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

namespace tallix {

struct CodexAgentTask {
    QString id; // unique within its provider (for Codex, the thread id)
    QString title;
    QString workspaceName;
    CodexAgentPhase phase = CodexAgentPhase::idle;
    QDateTime updatedAt; // last known activity
    AIToolID toolID;     // the store overwrites it with its source's tool
    std::optional<QString> folder;
    std::optional<QString> branch;
    std::optional<std::int32_t> processID; // set: the task stands for a running program

    friend bool operator==(const CodexAgentTask&, const CodexAgentTask&) = default;
};

} // namespace tallix
