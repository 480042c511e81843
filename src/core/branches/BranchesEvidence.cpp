// What the scanner hands out on request: a row's evidence and the tools' storage.
#include "core/branches/BranchesScannerState.h"
#include "core/git/merging/MergeDetector.h"
#include "core/git/reading/FilterAnswers.h"
#include "core/git/reading/GitParsing.h"
#include "core/git/reading/ParsedAnswer.h"
#include "core/git/reading/RepositoryReader.h"

#include <algorithm>

namespace tallix {

QCoro::Task<WorkEvidence> BranchesScanner::State::evidence(WorkItem item, CancelToken callerToken) {
    const std::shared_ptr<State> self = shared_from_this();
    const CancelToken token = callerToken.child();
    const Registration registration(this, token);
    WorkEvidence evidence;
    if (!environment.git)
        co_return evidence;
    const GitClient git = *environment.git;
    const auto found = snapshots.constFind(item.repositoryID);
    if (found == snapshots.cend() || !found->baseCommit)
        co_return evidence;
    const QString base = *found->baseCommit;

    // Tips come from git; anything else is never put where git reads options.
    if (item.tip && MergeDetector::isObjectName(*item.tip)) {
        const bool atRisk = item.facts.commitsAtRisk && *item.facts.commitsAtRisk > 0;
        QStringList arguments = {QStringLiteral("log"),         QStringLiteral("--no-merges"),
                                 QStringLiteral("--format=%s"), QStringLiteral("-n"),
                                 QStringLiteral("7"),           *item.tip,
                                 QStringLiteral("--not")};
        if (atRisk && item.branch)
            arguments << QStringLiteral("--remotes") << QStringLiteral("--tags") << base;
        else if (atRisk)
            arguments << QStringLiteral("--branches") << QStringLiteral("--tags")
                      << QStringLiteral("--remotes");
        else
            arguments << base;
        CommandOutput log = co_await git.run(item.repositoryID, arguments, evidenceLogTimeout, token);
        if (log.usable()) {
            const QStringList subjects =
                co_await parsedAnswer(std::move(log.standardOutput), [](const QByteArray& bytes) {
                    return QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
                });
            evidence.commits = subjects.mid(0, WorkEvidence::listed);
            const qint64 total =
                atRisk ? *item.facts.commitsAtRisk : item.facts.ownCommits.value_or(qint64(subjects.size()));
            evidence.moreCommits = std::max<qint64>(0, total - evidence.commits.size());
        }
    }

    const qint64 changes = item.facts.changedFiles.value_or(0) + item.facts.untrackedFiles.value_or(0);
    if (item.worktreePath && item.facts.folderExists && item.facts.folderReadable && changes > 0) {
        CommandOutput status = co_await FilterAnswers().runOnFiles(
            git, *item.worktreePath, RepositoryReader::onFiles(item, RepositoryReader::statusArguments()),
            statusTimeout, token);
        if (status.usable()) {
            const QStringList paths =
                co_await parsedAnswer(std::move(status.standardOutput), [](const QByteArray& bytes) {
                    return GitParsing::changedPaths(bytes);
                });
            evidence.files = paths.mid(0, WorkEvidence::listed);
            evidence.moreFiles = std::max<qint64>(0, paths.size() - WorkEvidence::listed);
        }
    }
    co_return evidence;
}

QCoro::Task<QList<ToolStorageEntry>> BranchesScanner::State::toolStorage(bool force,
                                                                         CancelToken callerToken) {
    const std::shared_ptr<State> self = shared_from_this();
    const CancelToken token = callerToken.child();
    const Registration registration(this, token);
    co_await loadPersistedState();
    if (!force && cache.toolStorageMeasuredAt) {
        const qint64 age = cache.toolStorageMeasuredAt->msecsTo(environment.now());
        // A measurement from the future is as good as none: a clock set back must not freeze it.
        if (age >= 0 && age < qint64(std::chrono::milliseconds(toolStorageLifetime).count()))
            co_return QList<ToolStorageEntry>(cache.toolStorage);
    }
    QList<ToolStorageEntry> entries;
    if (environment.measureToolStorage)
        entries = co_await environment.measureToolStorage(environment.home, token);
    if (token.isCancelled())
        co_return entries;
    cache.toolStorage = entries;
    cache.toolStorageMeasuredAt = environment.now();
    co_await saveCache();
    co_return entries;
}

} // namespace tallix
