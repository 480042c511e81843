#pragma once
// One reading of live work: where each live agent session works in git, which processes
// belong to it, and which processes the AI tools' applications run. Blocking (one process
// scan, small file reads): runs on the pool, with every input a value.
#include "core/agents/CodexAgentTask.h"
#include "core/git/RepositoryLocator.h"
#include "core/livework/LiveWorkSummary.h"
#include "core/processes/ProcessScanner.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

namespace tallix::LiveWorkReader {

// For each tool, the folders of its running applications.
using Applications = std::map<AIToolID, QStringList>;
// The process scan with the include-ports flag and a filter; nothing when it failed.
using Scan = std::function<std::optional<QList<WorkProcess>>(bool, const ProcessScanner::Filter&)>;

// The sessions of tasks (in display order) and the applications' processes. With no task
// and no application, the empty summary without a scan; a failed scan counts as no process.
LiveWorkSummary read(const QList<CodexAgentTask>& tasks, const Applications& applications,
                     const RepositoryLocator& locator, bool includePorts, const Scan& scan);

// Each process under the longest folder that holds it; none for a process in an agent's
// worktree nested below a folder (".claude/worktrees/", ".codex/worktrees/").
QHash<QString, QList<WorkProcess>> attribute(const QList<WorkProcess>& processes,
                                             const QSet<QString>& folders);

} // namespace tallix::LiveWorkReader
