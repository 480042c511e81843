#pragma once
// One live agent session, placed in git, with the processes working for it.
#include "core/agents/CodexAgentPhase.h"
#include "core/domain/AIToolID.h"
#include "core/git/WorkProcess.h"
#include "core/livework/WorkPlacement.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tallix {

struct LiveSessionWork {
    QString id; // the agent task's id
    AIToolID toolID;
    QString title;
    CodexAgentPhase phase = CodexAgentPhase::idle;
    QDateTime updatedAt;
    std::optional<QString> folder; // normalized; none when the task names none
    std::optional<QString> repositoryName;
    std::optional<QString> branch;     // HEAD's branch, or the task's when no repository was read
    std::optional<QString> detachedAt; // 7 characters of the commit of a detached checkout
    WorkPlacement placement;
    QList<WorkProcess> processes; // in the folder, plus the session's own; largest memory first

    friend bool operator==(const LiveSessionWork&, const LiveSessionWork&) = default;
};

} // namespace tallix
