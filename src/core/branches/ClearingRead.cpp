// A batch's read: each repository its rows are in read once with git, its rows made and linked to
// what runs, and the evidence of the rows' tips as a scan finds it.
#include "core/branches/ClearingRun.h"

#include "core/async/RunOnPool.h"
#include "core/files/PathState.h"
#include "core/git/RepositoryLocator.h"
#include "core/git/merging/MergeDetector.h"

namespace tallix {

QCoro::Task<ClearingRun::Read> ClearingRun::read(QList<WorkItem> rows, CancelToken token) {
    const std::shared_ptr<ClearingRun> self = shared_from_this();
    const BranchesScanner::Environment& environment = m_scanner->environment();
    const auto started = std::chrono::steady_clock::now();
    Read reading;
    reading.processes =
        co_await runOnPool([read = environment.processes]() -> std::optional<QList<WorkProcess>> {
            return read ? read() : std::nullopt;
        });
    const RepositoryLocator locator(environment.home,
                                    environment.addedFolders ? environment.addedFolders() : QStringList(),
                                    environment.protectedFolders);
    for (const WorkItem& reviewed : rows) {
        const QString repository = reviewed.repositoryID;
        if (reading.fresh.contains(repository))
            continue;
        const std::optional<LocatedRepository> located = m_scanner->located(repository);
        if (!located)
            continue;
        Fresh fresh;
        // Tallix's own looks, each bounded as a scan's: a disk that gives no answer refuses the rows.
        fresh.snapshot =
            co_await RepositoryReader::read(m_git, *located, token, m_scanner->looksAt(repository, token),
                                            RepositoryReader::Reading::forClearing);
        if (token.isCancelled())
            co_return reading;
        // Refused by Tallix's own look or bound: said as it is, no git's doing.
        if (fresh.snapshot.diskUnanswered || fresh.snapshot.ownRefusal) {
            fresh.unread = fresh.snapshot.failure;
            reading.fresh.insert(repository, std::move(fresh));
            continue;
        }
        if (fresh.snapshot.failure) {
            // Deleted since the review: the scan would no longer find it either.
            const std::optional<PathState> now = co_await RepositoryReader::lookWith(
                m_scanner->looksAt(repository, token), [repository] { return PathState::of(repository); });
            if (!now) {
                fresh.unread = RepositoryReader::diskUnanswered;
                reading.fresh.insert(repository, std::move(fresh));
                continue;
            }
            if (now->kind == PathKind::missing)
                fresh.gone = ChangeSinceReview::Kind::repositoryGone;
        }
        if (fresh.snapshot.failure || !fresh.snapshot.baseCommit) {
            fresh.unread = BranchesScanner::cannotReread;
            reading.fresh.insert(repository, std::move(fresh));
            continue;
        }
        const QString base = *fresh.snapshot.baseCommit;
        fresh.base = base;
        // The commits at risk of the tips reviewed, asked while the rest of the read is made: a row
        // whose branch or tip changed since is refused before they are looked up.
        using AtRisk = SharedTask<std::optional<QHash<QString, qint64>>>;
        QStringList branchTips, detachedTips;
        for (const WorkItem& row : rows)
            if (row.repositoryID == repository && row.tip)
                (row.branch ? branchTips : detachedTips).append(*row.tip);
        branchTips.removeDuplicates();
        detachedTips.removeDuplicates();
        AtRisk branchesAtRisk, detachedAtRisk;
        if (!branchTips.isEmpty())
            branchesAtRisk = AtRisk(TipCheck::commitsAtRisk(
                m_git, repository, branchTips, {QStringLiteral("--remotes"), QStringLiteral("--tags"), base},
                token));
        if (!detachedTips.isEmpty())
            detachedAtRisk = AtRisk(TipCheck::commitsAtRisk(
                m_git, repository, detachedTips,
                {QStringLiteral("--branches"), QStringLiteral("--tags"), QStringLiteral("--remotes")},
                token));
        // Each folder looked at as a scan looks: a disk that gives no answer within the bound leaves
        // the rows there not checked, and the clearing refuses them.
        {
            const CancelToken looking = token.child();
            const std::unique_ptr<ClockTimer> bound = environment.clock->startTimer(
                BranchesScanner::gitAnswerBound, false, nullptr, [looking] { looking.cancel(); });
            fresh.rows = (co_await RepositoryReader::rowsOf(fresh.snapshot, locator, looking)).items;
        }
        // Every row of the repository is walked on the pool, never here: at tens of thousands of
        // branches that walk is the batch's largest cost after git's.
        struct Indexed {
            QList<WorkItem> rows;
            QHash<QString, qsizetype> byID;
            BranchesScanner::Links links;
            QList<WorkItem> unanswered;
        };
        Indexed indexed = co_await runOnPool([rows = std::move(fresh.rows), sessions = m_scanner->sessions(),
                                              processes = reading.processes]() mutable {
            Indexed result;
            result.byID.reserve(rows.size());
            for (qsizetype i = 0; i < rows.size(); ++i) {
                result.byID.insert(rows[i].id, i);
                if (rows[i].facts.diskUnanswered)
                    result.unanswered.append(rows[i]);
            }
            if (processes)
                result.links = BranchesScanner::link(rows, sessions.values(), *processes,
                                                     BranchesScanner::commonBranchNames());
            result.rows = std::move(rows);
            return result;
        });
        fresh.rows = std::move(indexed.rows);
        fresh.byID = std::move(indexed.byID);
        fresh.links = std::move(indexed.links);
        co_await m_scanner->askDisks(std::move(indexed.unanswered), token);

        // The rows' tips, each where its row still stands at the tip reviewed.
        QStringList standing;
        for (const WorkItem& row : rows) {
            const auto at = fresh.byID.constFind(row.id);
            if (row.repositoryID != repository || at == fresh.byID.cend())
                continue;
            const WorkItem& now = fresh.rows[*at];
            if (now.tip && now.tip == row.tip)
                standing.append(*now.tip);
        }
        standing.removeDuplicates();
        co_await tipFactsOf(repository, standing, fresh, token);
        // Waited for whatever comes: a read leaves no git of its own running.
        if (branchesAtRisk.isValid())
            fresh.branchesAtRisk = co_await branchesAtRisk.result();
        if (detachedAtRisk.isValid())
            fresh.detachedAtRisk = co_await detachedAtRisk.result();
        if (token.isCancelled())
            co_return reading;
        reading.fresh.insert(repository, std::move(fresh));
    }
    reading.cost = std::chrono::steady_clock::now() - started;
    co_return reading;
}

QCoro::Task<ClearingRun::Read> ClearingRun::readAhead(QList<WorkItem> rows) {
    const std::shared_ptr<ClearingRun> self = shared_from_this();
    auto read = std::make_shared<Read>(co_await this->read(rows, m_stop));
    if (!rows.isEmpty() && !m_stop.isCancelled())
        read->first = Read::First{rows.first().id, co_await lookAhead(rows.first(), read)};
    // Nothing else holds it by now.
    Read made = std::move(*read);
    co_return made;
}

// As the scan's cache holds them where it does, as the scan takes them (so the board and the
// clearing judge a tip alike), else as an earlier batch of the run found them, else found now.
QCoro::Task<void> ClearingRun::tipFactsOf(QString repository, QStringList tips, Fresh& fresh,
                                          CancelToken token) {
    const std::shared_ptr<ClearingRun> self = shared_from_this();
    Base& known = m_bases[repository + u'\n' + fresh.base];
    const std::optional<BranchesCacheFile::Repository> record = m_scanner->scanned(repository);
    // What the scan found holds as the scan takes it: evidence stays true, facts without it hold
    // only for the base they were computed on. So does what an earlier batch found.
    QStringList left;
    for (const QString& tip : std::as_const(tips)) {
        if (const auto found = known.tips.constFind(tip); found != known.tips.cend()) {
            fresh.tips.insert(tip, *found);
            continue;
        }
        if (record) {
            const auto facts = record->tips.constFind(tip);
            if (facts != record->tips.cend() && (facts->merge || facts->baseCommit == fresh.base)) {
                fresh.tips.insert(tip, *facts);
                continue;
            }
        }
        left.append(tip);
    }
    if (left.isEmpty())
        co_return;
    const BranchesScanner::Environment& environment = m_scanner->environment();
    if (!known.read) {
        known.read = true;
        const std::optional<MainBranchIndex> previous = record ? record->index : std::nullopt;
        if (environment.updateIndex)
            known.index =
                (co_await environment.updateIndex(m_git, repository, fresh.base, previous, token)).index;
        if (known.index && !token.isCancelled())
            known.line = co_await TipCheck::firstParentLine(m_git, repository, fresh.base, token,
                                                            MergeDetector::historyLimit);
        // Cut short by a stop: asked again should the run go on.
        if (token.isCancelled()) {
            known = {};
            co_return;
        }
    }
    if (!known.index || !known.line)
        co_return;
    // As the scan finds them: one walk and one patch-id run for the batch, the tips it can't
    // settle one by one.
    const TipCheck::Batch found =
        co_await TipCheck::many(m_git, repository, left, fresh.base, *known.index, *known.line, token);
    QHash<QString, TipFacts> facts = found.facts;
    QList<std::pair<QString, std::optional<qint64>>> unsettled;
    for (auto it = found.unsettled.cbegin(); it != found.unsettled.cend(); ++it)
        unsettled.append({it.key(), it.value()});
    for (const QString& tip : found.uncounted)
        unsettled.append({tip, std::nullopt});
    for (const auto& [tip, own] : unsettled) {
        if (token.isCancelled())
            co_return;
        if (const std::optional<TipFacts> one = co_await TipCheck::one(m_git, repository, tip, fresh.base,
                                                                       *known.index, *known.line, own, token))
            facts.insert(tip, *one);
    }
    // A walk cut short by a stop may have settled less: nothing of it is kept.
    if (token.isCancelled())
        co_return;
    for (auto it = facts.cbegin(); it != facts.cend(); ++it) {
        fresh.tips.insert(it.key(), it.value());
        known.tips.insert(it.key(), it.value());
    }
}

} // namespace tallix
