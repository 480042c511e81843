// The scanner's row check and size measurement.
#include "core/async/RunOnPool.h"
#include "core/branches/BranchesScannerState.h"
#include "core/branches/ForEachBounded.h"
#include "core/branches/TipCheck.h"
#include "core/git/FolderSizer.h"
#include "core/git/GitParsing.h"
#include "core/git/MergeDetector.h"
#include "core/git/RepositoryReader.h"
#include "core/git/WorktreeIdentity.h"
#include "core/git/WorktreeSubmodules.h"

#include <algorithm>

namespace tallix {

namespace {

// Outputs past this size are parsed on the pool.
constexpr qsizetype smallOutput = 64 * 1024;

QCoro::Task<GitStatusCounts> parsedStatus(QByteArray porcelain) {
    if (porcelain.size() <= smallOutput)
        co_return GitParsing::statusCounts(porcelain);
    co_return co_await runOnPool([bytes = std::move(porcelain)] { return GitParsing::statusCounts(bytes); });
}

// The worktree's change counts; nothing when git could not read it.
QCoro::Task<std::optional<GitStatusCounts>> statusOf(const GitClient& git, const QString& folder,
                                                     const CancelToken& token, const FilterAnswers& filters) {
    const CommandOutput output = co_await filters.runOnFiles(
        git, folder,
        {QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z"),
         QStringLiteral("--untracked-files=normal"), QStringLiteral("--ignore-submodules=none")},
        RepositoryReader::statusTimeout, token);
    if (!output.usable())
        co_return std::nullopt;
    co_return co_await parsedStatus(output.standardOutput);
}

bool isOlderThan(const QDateTime& then, const QDateTime& now, std::chrono::seconds age) {
    const qint64 elapsed = then.msecsTo(now);
    // A time in the future is not recent: a clock set back would otherwise freeze it.
    return elapsed < 0 || elapsed >= qint64(std::chrono::milliseconds(age).count());
}

} // namespace

QCoro::Task<void> BranchesScanner::State::checkRows(QString repository, int& done, int total,
                                                    const Publish& publish, CancelToken token,
                                                    FilterAnswers filters) {
    const auto found = snapshots.constFind(repository);
    if (!environment.git || found == snapshots.cend())
        co_return;
    const GitClient git = *environment.git;
    const RepositorySnapshot snapshot = *found;

    QStringList ids;
    for (const auto& [id, row] : rows)
        if (row.repositoryID == repository)
            ids.append(id);
    if (!snapshot.baseCommit) {
        done += int(ids.size());
        activity = BranchesActivity::checking(done, total);
        co_return;
    }
    const QString base = *snapshot.baseCommit;
    BranchesCacheFile::Repository record = cache.repositories.value(repository);

    // The main branch's patch ids, unless building them ran out of time lately for this commit.
    const QDateTime startedAt = environment.now();
    const bool waitForIndex = record.indexTimeout && record.indexTimeout->baseCommit == base &&
                              !isOlderThan(record.indexTimeout->at, startedAt, indexRetryDelay);
    IndexUpdate update;
    if (!waitForIndex && environment.updateIndex)
        update = co_await environment.updateIndex(git, repository, base, record.index, token);
    if (update.index) {
        record.index = update.index;
        record.indexTimeout.reset();
    } else if (update.timedOut) {
        record.indexTimeout = BranchesCacheFile::IndexTimeout{base, startedAt};
    }
    const bool saveFacts = update.index.has_value();
    const MainBranchIndex index = update.index.value_or(MainBranchIndex{base, {}});

    const auto tipsOf = [&](const QStringList& rowIDs) {
        QStringList tips;
        QSet<QString> seen;
        for (const QString& id : rowIDs) {
            const auto row = rows.find(id);
            if (row != rows.end() && row->second.tip && !seen.contains(*row->second.tip)) {
                seen.insert(*row->second.tip);
                tips.append(*row->second.tip);
            }
        }
        return tips;
    };
    QStringList tipSet = tipsOf(ids);

    // Evidence is final; facts without it hold until main moves.
    QStringList toCheck;
    for (const QString& tip : std::as_const(tipSet)) {
        const auto facts = record.tips.constFind(tip);
        if (facts == record.tips.cend() || (!facts->merge && facts->baseCommit != base))
            toCheck.append(tip);
    }

    QHash<QString, TipFacts> unsaved;
    QHash<QString, qint64> counted; // own commits of the tips walked here
    const auto keep = [&](const QString& tip, const TipFacts& facts) {
        if (saveFacts)
            record.tips.insert(tip, facts);
        else
            unsaved.insert(tip, facts);
    };
    if (!toCheck.isEmpty()) {
        const std::optional<TipCheck::FirstParentLine> line =
            co_await TipCheck::firstParentLine(git, repository, base, token, MergeDetector::historyLimit);
        if (line) {
            const TipCheck::Batch batch =
                co_await TipCheck::many(git, repository, toCheck, base, index, *line, token);
            for (auto it = batch.facts.cbegin(); it != batch.facts.cend(); ++it)
                keep(it.key(), it.value());
            counted = batch.ownCommits;
            using Pending = std::pair<QString, std::optional<qint64>>;
            QList<Pending> pending;
            for (auto it = batch.unsettled.cbegin(); it != batch.unsettled.cend(); ++it)
                pending.append({it.key(), it.value()});
            for (const QString& tip : batch.uncounted)
                pending.append({tip, std::nullopt});
            using Checked = std::pair<QString, std::optional<TipFacts>>;
            co_await forEachBounded<Pending, Checked>(
                pending,
                [git, repository, base, index, line = *line, token](Pending tip) -> QCoro::Task<Checked> {
                    std::optional<TipFacts> facts = co_await TipCheck::one(git, repository, tip.first, base,
                                                                           index, line, tip.second, token);
                    co_return Checked{tip.first, std::move(facts)};
                },
                [&](Checked checked) -> QCoro::Task<void> {
                    if (checked.second)
                        keep(checked.first, *checked.second);
                    co_return;
                },
                token);
        }
    }

    record.tips.removeIf(
        [&](const QHash<QString, TipFacts>::iterator& it) { return !tipSet.contains(it.key()); });
    for (const QString& id : std::as_const(ids)) {
        const auto row = rows.find(id);
        if (row == rows.end())
            continue;
        WorkItem& item = row->second;
        if (!item.tip) {
            item.facts.ownCommits = 0;
            continue;
        }
        // Older facts still apply when no new ones were found.
        const auto fresh = unsaved.constFind(*item.tip);
        const auto kept = record.tips.constFind(*item.tip);
        const TipFacts* facts =
            fresh != unsaved.cend() ? &*fresh : (kept != record.tips.cend() ? &*kept : nullptr);
        if (facts) {
            item.facts.ownCommits = facts->ownCommits;
            item.facts.merge = facts->merge;
        }
    }

    QHash<QString, QString> subjects = record.subjects.value_or(QHash<QString, QString>());
    subjects.removeIf(
        [&](const QHash<QString, QString>::iterator& it) { return !tipSet.contains(it.key()); });
    QHash<QString, std::optional<MergeEvidence>> mergeByTip;
    for (const QString& id : std::as_const(ids)) {
        const auto row = rows.find(id);
        if (row != rows.end() && row->second.tip && !mergeByTip.contains(*row->second.tip))
            mergeByTip.insert(*row->second.tip, row->second.facts.merge);
    }
    QList<TipCheck::SubjectRequest> wanted;
    for (const QString& tip : std::as_const(tipSet))
        if (!subjects.contains(tip))
            wanted.append({tip, counted.contains(tip) ? std::optional(counted.value(tip)) : std::nullopt,
                           mergeByTip.value(tip)});
    if (!wanted.isEmpty()) {
        const TipCheck::Subjects found = co_await TipCheck::subjects(git, repository, base, wanted, token);
        subjects.insert(found.subjects);
        using Found = std::pair<QString, std::optional<QString>>;
        co_await forEachBounded<QString, Found>(
            found.unsettled,
            [git, repository, base, mergeByTip, token](QString tip) -> QCoro::Task<Found> {
                std::optional<QString> subject =
                    co_await TipCheck::subject(git, repository, tip, base, mergeByTip.value(tip), token);
                co_return Found{tip, std::move(subject)};
            },
            [&](Found found) -> QCoro::Task<void> {
                if (found.second)
                    subjects.insert(found.first, *found.second);
                co_return;
            },
            token);
    }
    for (const QString& id : std::as_const(ids)) {
        const auto row = rows.find(id);
        if (row != rows.end() && row->second.tip) {
            const auto subject = subjects.constFind(*row->second.tip);
            row->second.subject = subject == subjects.cend() ? std::nullopt : std::optional(*subject);
        }
    }
    record.subjects = subjects;
    cache.repositories.insert(repository, record);
    co_await publishIfDue(publish);

    // Uncommitted changes per worktree; commits at risk for all tips in one walk each for
    // branches and for detached copies.
    QList<WorkItem> probed;
    for (const QString& id : std::as_const(ids))
        if (const auto row = rows.find(id); row != rows.end())
            probed.append(row->second);
    QStringList branchTips, detachedTips;
    for (const WorkItem& item : std::as_const(probed))
        if (item.tip)
            (item.branch ? branchTips : detachedTips).append(*item.tip);
    branchTips.removeDuplicates();
    detachedTips.removeDuplicates();
    std::optional<QHash<QString, qint64>> risk = QHash<QString, qint64>();
    if (!branchTips.isEmpty())
        risk = co_await TipCheck::commitsAtRisk(git, repository, branchTips,
                                                {QStringLiteral("--remotes"), QStringLiteral("--tags"), base},
                                                token);
    std::optional<QHash<QString, qint64>> detachedRisk = QHash<QString, qint64>();
    if (!detachedTips.isEmpty())
        detachedRisk = co_await TipCheck::commitsAtRisk(
            git, repository, detachedTips,
            {QStringLiteral("--branches"), QStringLiteral("--tags"), QStringLiteral("--remotes")}, token);

    struct Probe {
        QString id;
        RepositoryReader::RowProbe probe;
        std::optional<QString> worktreeMismatch;
        bool headUnreadable = false;
        bool holdsSubmodule = false;
    };
    co_await forEachBounded<WorkItem, Probe>(
        probed,
        [git, repository, base, risk, detachedRisk, token, filters](WorkItem item) -> QCoro::Task<Probe> {
            const std::optional<QHash<QString, qint64>>& counts = item.branch ? risk : detachedRisk;
            Probe result{item.id, {}, std::nullopt, false, false};
            // A folder git would not take for this worktree (its record may name any folder)
            // is not read at all. One it takes reads the repository's config, whose filter
            // settings are then asked about once for all of them.
            if (item.worktreePath && item.facts.folderExists && item.facts.folderReadable) {
                const QString path = *item.worktreePath;
                if (!item.facts.isMainCopy) {
                    const WorktreeIdentity::Finding identity =
                        co_await WorktreeIdentity::check(repository, path);
                    result.headUnreadable = identity.headUnreadable;
                    if (identity.mismatch) {
                        result.worktreeMismatch = identity.mismatch;
                        item.facts.folderReadable = false;
                    } else {
                        filters.vouch(path, identity.gitDirectory, repository, identity.gitFile);
                        // As the clearing asks before it moves the folder.
                        const WorktreeSubmodules::Finding submodules = co_await WorktreeSubmodules::check(
                            git, path, identity.gitDirectory, RepositoryReader::gitTimeout, token);
                        result.holdsSubmodule = submodules.holds;
                        if (submodules.failed)
                            item.facts.folderReadable = false;
                    }
                } else if (const std::optional<FileStamp> main = co_await runOnPool([repository, path] {
                               return WorktreeIdentity::mainFolder(repository, path);
                           })) {
                    filters.vouch(path, repository, repository, *main);
                }
            }
            RepositoryReader::RowProbe& probe = result.probe;
            if (item.tip && !counts) {
                probe = co_await RepositoryReader::probe(git, item, repository, base, token, filters);
                co_return result;
            }
            if (item.worktreePath && item.facts.folderExists && item.facts.folderReadable)
                probe.counts = co_await statusOf(git, *item.worktreePath, token, filters);
            if (!item.tip)
                probe.commitsAtRisk = 0;
            else if (const auto count = counts->constFind(*item.tip); count != counts->cend())
                probe.commitsAtRisk = *count;
            co_return result;
        },
        [&](Probe result) -> QCoro::Task<void> {
            const auto row = rows.find(result.id);
            if (row != rows.end()) {
                WorkFacts& facts = row->second.facts;
                facts.worktreeMismatch = result.worktreeMismatch;
                facts.headUnreadable = result.headUnreadable;
                facts.holdsSubmodule = result.holdsSubmodule;
                if (result.probe.counts) {
                    facts.changedFiles = result.probe.counts->changed;
                    facts.untrackedFiles = result.probe.counts->untracked;
                } else if (facts.hasWorktree && facts.folderExists && facts.folderReadable) {
                    facts.folderReadable = false;
                }
                facts.commitsAtRisk = result.probe.commitsAtRisk;
            }
            ++done;
            activity = BranchesActivity::checking(done, total);
            co_await publishIfDue(publish);
        },
        token);
}

QCoro::Task<void> BranchesScanner::State::measureSizes(bool force, const Publish& publish, CancelToken token,
                                                       FilterAnswers filters) {
    const QDateTime now = environment.now();
    struct Target {
        QString id;
        QString path;
        qsizetype order = 0;
    };
    QList<Target> targets;
    for (const auto& [id, row] : rows)
        if (row.worktreePath && row.facts.folderExists && row.facts.folderReadable)
            targets.append({id, *row.worktreePath, targets.size()});
    // Nested worktrees first, so their totals are known when their containers are measured.
    std::sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) {
        return a.path.size() != b.path.size() ? a.path.size() > b.path.size() : a.order < b.order;
    });

    QHash<QString, qint64> measured;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        if (token.isCancelled())
            co_return;
        const Target target = targets[i];
        activity = BranchesActivity::measuring(int(i), int(targets.size()));
        const auto cached = cache.sizes.constFind(target.path);
        if (!force && cached != cache.sizes.cend() && !isOlderThan(cached->measuredAt, now, sizeLifetime)) {
            measured.insert(target.path, cached->totalBytes);
        } else if (environment.git) {
            const CommandOutput output = co_await filters.runOnFiles(
                *environment.git, target.path,
                {QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z"),
                 QStringLiteral("--ignored"), QStringLiteral("--untracked-files=normal"),
                 QStringLiteral("--ignore-submodules=none")},
                statusTimeout, token);
            if (output.usable()) {
                const GitStatusCounts counts = co_await parsedStatus(output.standardOutput);
                if (const auto row = rows.find(target.id); row != rows.end())
                    row->second.ignoredFiles = counts.ignored;
                const std::optional<FolderSize> size =
                    co_await FolderSizer::measure(target.path, counts.ignored, measured, now, token);
                if (size) {
                    cache.sizes.insert(target.path, *size);
                    measured.insert(target.path, size->totalBytes);
                    if (const auto row = rows.find(target.id); row != rows.end())
                        row->second.size = *size;
                }
            }
        }
        co_await publishIfDue(publish);
    }
    QSet<QString> paths;
    for (const auto& [id, row] : rows)
        if (row.worktreePath)
            paths.insert(*row.worktreePath);
    cache.sizes.removeIf(
        [&](const QHash<QString, FolderSize>::iterator& it) { return !paths.contains(it.key()); });
}

} // namespace tallix
