#include "core/branches/TipCheck.h"

#include "core/async/RunOnPool.h"
#include "core/git/DecimalInteger.h"
#include "core/git/merging/MergeDetector.h"
#include "core/git/reading/CommandRunner.h"
#include "core/git/reading/GitParsing.h"
#include "core/git/reading/ParsedAnswer.h"

#include <algorithm>

namespace tallix::TipCheck {

namespace {

using MergeDetector::isObjectName;

QCoro::Task<CommandOutput> runGit(const GitClient& git, const QString& repository, QStringList arguments,
                                  std::chrono::milliseconds timeout, const CancelToken& token,
                                  std::optional<QByteArray> input = std::nullopt) {
    ShellCommand command = git.command(repository, arguments);
    command.standardInput = std::move(input);
    co_return co_await CommandRunner::execute({std::move(command)}, timeout,
                                              CommandRunner::defaultMaximumOutputBytes, token);
}

QByteArray lines(const QStringList& texts, const QString& suffix = {}) {
    QByteArray bytes;
    for (const QString& text : texts)
        bytes += text.toLatin1() + '\n';
    if (!suffix.isEmpty())
        bytes += suffix.toLatin1() + '\n';
    return bytes;
}

// Two-level diff settings that leave patch text alone once our own diff options are given.
// Any other (an algorithm, more context between hunks, an order file) makes git diff and
// diff-tree print different patches, so the whole-change diffs are not batched.
const QSet<QString>& harmlessDiffSettings() {
    static const QSet<QString> keys = {
        QStringLiteral("diff.renames"),
        QStringLiteral("diff.renamelimit"),
        QStringLiteral("diff.noprefix"),
        QStringLiteral("diff.mnemonicprefix"),
        QStringLiteral("diff.external"),
        QStringLiteral("diff.autorefreshindex"),
        QStringLiteral("diff.tool"),
        QStringLiteral("diff.guitool"),
        QStringLiteral("diff.statgraphwidth"),
        QStringLiteral("diff.dirstat"),
        QStringLiteral("diff.wserrorhighlight"),
        QStringLiteral("diff.colormoved"),
        QStringLiteral("diff.colormovedws"),
        // Pinned by every git run's own options, which the listing shows too.
        QStringLiteral("diff.submodule"),
        QStringLiteral("diff.ignoresubmodules"),
    };
    return keys;
}

QCoro::Task<bool> diffSettingsAreDefault(const GitClient& git, const QString& repository,
                                         const CancelToken& token) {
    CommandOutput output = co_await runGit(
        git, repository,
        {QStringLiteral("config"), QStringLiteral("--get-regexp"), QStringLiteral("^diff\\.[^.]*$")},
        MergeDetector::gitTimeout, token);
    // Status 1: no such setting at all.
    if (output.status == 1 && !output.timedOut)
        co_return true;
    if (!output.usable())
        co_return false;
    co_return co_await parsedAnswer(std::move(output.standardOutput), [](const QByteArray& bytes) {
        const QStringList lines = QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
        return std::all_of(lines.cbegin(), lines.cend(), [](const QString& line) {
            return harmlessDiffSettings().contains(line.section(u' ', 0, 0).toLower());
        });
    });
}

// "%H NUL %P NUL %s" lines of log --no-walk: parents and subject by commit.
struct CommitInfo {
    qsizetype parents = 0;
    QString subject;
};
QHash<QString, CommitInfo> parseCommitInfo(const QByteArray& output) {
    QHash<QString, CommitInfo> infos;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> fields = line.split('\0');
        if (fields.size() != 3 || !isObjectName(QString::fromLatin1(fields[0])))
            continue;
        const QList<QByteArray> parents = fields[1].split(' ');
        infos.insert(QString::fromLatin1(fields[0]),
                     {fields[1].isEmpty() ? 0 : parents.size(), QString::fromUtf8(fields[2]).trimmed()});
    }
    return infos;
}

QCoro::Task<std::optional<QHash<QString, CommitInfo>>> commitInfo(const GitClient& git,
                                                                  const QString& repository,
                                                                  const QStringList& commits,
                                                                  const CancelToken& token) {
    const CommandOutput output =
        co_await runGit(git, repository,
                        {QStringLiteral("log"), QStringLiteral("--no-walk=unsorted"),
                         QStringLiteral("--format=%H%x00%P%x00%s"), QStringLiteral("--stdin")},
                        MergeDetector::gitTimeout, token, lines(commits));
    if (!output.usable())
        co_return std::nullopt;
    co_return co_await runOnPool([bytes = output.standardOutput] { return parseCommitInfo(bytes); });
}

// Patch id by the commit its patch came from.
QHash<QString, QString> patchIDsByCommit(const QString& text) {
    QHash<QString, QString> byCommit;
    for (const GitPatchID& pair : GitParsing::patchIDs(text))
        if (!byCommit.contains(pair.commit))
            byCommit.insert(pair.commit, pair.patchID);
    return byCommit;
}

QCoro::Task<std::optional<QHash<QString, QString>>> patchIDs(const GitClient& git, const QString& repository,
                                                             QStringList arguments, QByteArray input,
                                                             const CancelToken& token) {
    QList<ShellCommand> stages = {
        git.command(repository, arguments),
        git.command(repository, {QStringLiteral("patch-id"), QStringLiteral("--verbatim")})};
    stages.first().standardInput = std::move(input);
    const CommandOutput output = co_await CommandRunner::execute(
        std::move(stages), MergeDetector::patchTimeout, CommandRunner::defaultMaximumOutputBytes, token);
    if (!output.usable())
        co_return std::nullopt;
    co_return co_await runOnPool(
        [bytes = output.standardOutput] { return patchIDsByCommit(QString::fromUtf8(bytes)); });
}

} // namespace

std::optional<bool> FirstParentLine::isAncestor(const QString& ancestor, const QString& descendant) const {
    const auto a = positions.constFind(ancestor);
    const auto d = positions.constFind(descendant);
    if (a == positions.cend() || d == positions.cend())
        return std::nullopt;
    // Newest first: an ancestor stands at or after its descendant.
    return *a >= *d;
}

FirstParentLine FirstParentLine::parse(const QString& text, int limit) {
    FirstParentLine line;
    for (const QString& commit : text.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.commits.size() == limit) {
            line.isCut = true;
            break;
        }
        line.positions.insert(commit, line.commits.size());
        line.commits.append(commit);
    }
    return line;
}

QCoro::Task<std::optional<FirstParentLine>>
firstParentLine(GitClient git, QString repository, QString baseCommit, CancelToken token, int limit) {
    if (!isObjectName(baseCommit))
        co_return std::nullopt;
    const CommandOutput output =
        co_await runGit(git, repository,
                        {QStringLiteral("rev-list"), QStringLiteral("--first-parent"), QStringLiteral("-n"),
                         QString::number(limit + 1), baseCommit},
                        MergeDetector::firstParentTimeout, token);
    if (!output.usable())
        co_return std::nullopt;
    co_return co_await runOnPool([bytes = output.standardOutput, limit] {
        return FirstParentLine::parse(QString::fromUtf8(bytes), limit);
    });
}

TipFacts withoutOwnCommits(const QString& tip, const QString& baseCommit, const FirstParentLine& line) {
    TipFacts facts{baseCommit, 0, std::nullopt};
    if (!line.contains(tip) && !line.isCut)
        facts.merge = MergeEvidence::mergeCommit();
    return facts;
}

QCoro::Task<std::optional<TipFacts>> one(GitClient git, QString repository, QString tip, QString baseCommit,
                                         MainBranchIndex index, FirstParentLine line,
                                         std::optional<qint64> ownCommits, CancelToken token) {
    if (!isObjectName(tip) || !isObjectName(baseCommit))
        co_return std::nullopt;
    if (!ownCommits) {
        const CommandOutput count = co_await runGit(
            git, repository,
            {QStringLiteral("rev-list"), QStringLiteral("--count"), tip, QStringLiteral("--not"), baseCommit},
            MergeDetector::gitTimeout, token);
        if (!count.usable())
            co_return std::nullopt;
        ownCommits = decimalInteger(count.text().trimmed());
        if (!ownCommits)
            co_return std::nullopt;
    }
    if (*ownCommits == 0)
        co_return withoutOwnCommits(tip, baseCommit, line);
    std::optional<MergeEvidence> merge = co_await MergeDetector::contentEvidence(
        git, repository, tip, *ownCommits, baseCommit, std::move(index), token);
    co_return TipFacts{baseCommit, *ownCommits, std::move(merge)};
}

std::optional<CommitGraph> parseGraph(const QByteArray& output) {
    CommitGraph graph;
    for (const QByteArray& line : output.split('\n')) {
        if (line.isEmpty())
            continue;
        QStringList ids;
        for (const QByteArray& word : line.split(' ')) {
            const QString id = QString::fromLatin1(word);
            if (!isObjectName(id))
                return std::nullopt;
            ids.append(id);
        }
        const QString commit = ids.takeFirst();
        graph.insert(commit, std::move(ids));
    }
    return graph;
}

TipShape shape(const CommitGraph& graph, const QString& tip) {
    TipShape result;
    if (!graph.contains(tip))
        return result;
    QSet<QString> seen{tip};
    QSet<QString> boundary;
    QStringList stack{tip};
    while (!stack.isEmpty()) {
        const QString commit = stack.takeLast();
        result.members.append(commit);
        const QStringList& parents = *graph.constFind(commit);
        if (parents.size() > 1)
            ++result.merges;
        for (const QString& parent : parents) {
            if (!graph.contains(parent)) {
                if (!boundary.contains(parent)) {
                    boundary.insert(parent);
                    result.boundary.append(parent);
                }
            } else if (!seen.contains(parent)) {
                seen.insert(parent);
                stack.append(parent);
            }
        }
    }
    result.ownCommits = result.members.size();
    return result;
}

QCoro::Task<Batch> many(GitClient git, QString repository, QStringList tips, QString baseCommit,
                        MainBranchIndex index, FirstParentLine line, CancelToken token) {
    Batch batch;
    tips.removeIf([](const QString& tip) { return !isObjectName(tip); });
    if (tips.isEmpty() || !isObjectName(baseCommit))
        co_return batch;

    // One walk over every tip's own commits: the same sets rev-list --count counts one tip at a time.
    const CommandOutput walk = co_await runGit(
        git, repository, {QStringLiteral("rev-list"), QStringLiteral("--parents"), QStringLiteral("--stdin")},
        MergeDetector::firstParentTimeout, token, lines(tips, u'^' + baseCommit));
    if (!walk.usable()) {
        batch.uncounted = tips;
        co_return batch;
    }
    const std::optional<QHash<QString, TipShape>> shapes =
        co_await runOnPool([bytes = walk.standardOutput, tips]() -> std::optional<QHash<QString, TipShape>> {
            const std::optional<CommitGraph> graph = parseGraph(bytes);
            if (!graph)
                return std::nullopt;
            QHash<QString, TipShape> result;
            for (const QString& tip : tips)
                result.insert(tip, shape(*graph, tip));
            return result;
        });
    if (!shapes) {
        batch.uncounted = tips;
        co_return batch;
    }

    // Tips whose own commits may match main's: the fork point where they meet main.
    QHash<QString, QString> forks;
    for (const QString& tip : std::as_const(tips)) {
        const TipShape& tipShape = *shapes->constFind(tip);
        batch.ownCommits.insert(tip, tipShape.ownCommits);
        if (tipShape.ownCommits == 0)
            batch.facts.insert(tip, withoutOwnCommits(tip, baseCommit, line));
        else if (index.commitsByPatchID.isEmpty() || tipShape.boundary.isEmpty())
            // Nothing to match against, or no history shared with main: no evidence.
            batch.facts.insert(tip, {baseCommit, tipShape.ownCommits, std::nullopt});
        else if (tipShape.boundary.size() > 1)
            // Several meeting points: only git's merge-base knows which is the fork.
            batch.unsettled.insert(tip, tipShape.ownCommits);
        else
            forks.insert(tip, tipShape.boundary.first());
    }
    if (forks.isEmpty())
        co_return batch;
    const auto leave = [&](const QString& tip) { batch.unsettled.insert(tip, batch.ownCommits.value(tip)); };

    // Whole changes, fork to tip, one diff-tree line per tip ("tip fork" diffs fork to tip and
    // names the tip above its patch).
    QStringList forked = forks.keys();
    QHash<QString, QString> wholeChanges;
    if (co_await diffSettingsAreDefault(git, repository, token)) {
        QByteArray pairs;
        for (const QString& tip : std::as_const(forked))
            pairs += tip.toLatin1() + ' ' + forks.value(tip).toLatin1() + '\n';
        const std::optional<QHash<QString, QString>> whole = co_await patchIDs(
            git, repository,
            QStringList{QStringLiteral("diff-tree"), QStringLiteral("--stdin"), QStringLiteral("-p")} +
                MergeDetector::diffOptions(),
            pairs, token);
        if (!whole) {
            for (const QString& tip : std::as_const(forked))
                leave(tip);
            co_return batch;
        }
        wholeChanges = *whole;
    } else {
        for (const QString& tip : std::as_const(forked))
            leave(tip);
        co_return batch;
    }

    QHash<QString, QString> squashedInto; // tip to the main commit holding its whole change
    QStringList commitByCommit;           // tips whose commits are matched one by one
    for (const QString& tip : std::as_const(forked)) {
        const QString commit = index.commitsByPatchID.value(wholeChanges.value(tip));
        if (!isObjectName(commit)) {
            commitByCommit.append(tip);
            continue;
        }
        const std::optional<bool> before = line.isAncestor(commit, forks.value(tip));
        if (!before)
            leave(tip);
        else if (*before)
            // A main commit older than the fork is a change the branch merely repeats.
            commitByCommit.append(tip);
        else
            squashedInto.insert(tip, commit);
    }

    if (!squashedInto.isEmpty()) {
        QStringList commits = squashedInto.values();
        commits.removeDuplicates();
        const std::optional<QHash<QString, CommitInfo>> infos =
            co_await commitInfo(git, repository, commits, token);
        for (auto it = squashedInto.cbegin(); it != squashedInto.cend(); ++it) {
            if (!infos || !infos->contains(it.value())) {
                leave(it.key());
                continue;
            }
            batch.facts.insert(
                it.key(), {baseCommit, batch.ownCommits.value(it.key()),
                           MergeEvidence::sameChanges(
                               it.value(), GitParsing::pullRequestNumber(infos->value(it.value()).subject))});
        }
    }

    QStringList withoutMerges;
    for (const QString& tip : std::as_const(commitByCommit)) {
        if (shapes->constFind(tip)->merges > 0)
            batch.facts.insert(tip, {baseCommit, batch.ownCommits.value(tip), std::nullopt});
        else
            withoutMerges.append(tip);
    }
    if (withoutMerges.isEmpty())
        co_return batch;

    // Every own commit's patch id, each commit once however many tips reach it.
    const std::optional<QHash<QString, QString>> own = co_await patchIDs(
        git, repository,
        MergeDetector::logOptions() + MergeDetector::diffOptions() + QStringList{QStringLiteral("--stdin")},
        lines(withoutMerges, u'^' + baseCommit), token);
    for (const QString& tip : std::as_const(withoutMerges)) {
        if (!own) {
            leave(tip);
            continue;
        }
        bool matched = true;
        bool unknown = false;
        for (const QString& commit : shapes->constFind(tip)->members) {
            // A commit without a patch, or one main has no twin of: not rebased.
            const QString twin = index.commitsByPatchID.value(own->value(commit));
            if (!own->contains(commit) || !isObjectName(twin)) {
                matched = false;
                break;
            }
            const std::optional<bool> before = line.isAncestor(twin, forks.value(tip));
            if (!before)
                unknown = true;
            else if (*before) {
                matched = false;
                break;
            }
        }
        if (matched && unknown)
            leave(tip);
        else
            batch.facts.insert(tip, {baseCommit, batch.ownCommits.value(tip),
                                     matched ? std::optional(MergeEvidence::sameCommits()) : std::nullopt});
    }
    co_return batch;
}

QCoro::Task<std::optional<QString>> subject(GitClient git, QString repository, QString tip,
                                            QString baseCommit, std::optional<MergeEvidence> merge,
                                            CancelToken token) {
    co_return co_await MergeDetector::subject(std::move(git), std::move(repository), std::move(tip),
                                              std::move(baseCommit), std::move(merge), std::move(token));
}

QCoro::Task<Subjects> subjects(GitClient git, QString repository, QString baseCommit,
                               QList<SubjectRequest> requests, CancelToken token) {
    Subjects result;
    if (!isObjectName(baseCommit))
        co_return result;
    QList<SubjectRequest> needTip;
    for (SubjectRequest& request : requests) {
        if (!isObjectName(request.tip))
            continue;
        if (!request.ownCommits)
            result.unsettled.append(request.tip);
        else if (*request.ownCommits == 0 &&
                 (!request.merge || request.merge->kind() != MergeEvidence::Kind::mergeCommit))
            // Nothing of its own, and not merged through a merge: git's answer is empty.
            result.subjects.insert(request.tip, QString());
        else
            needTip.append(std::move(request));
    }
    if (needTip.isEmpty())
        co_return result;

    // The tip itself comes first in both of git's walks: its subject, unless it is a merge.
    QStringList tips;
    for (const SubjectRequest& request : std::as_const(needTip))
        tips.append(request.tip);
    const std::optional<QHash<QString, CommitInfo>> infos = co_await commitInfo(git, repository, tips, token);
    for (const QString& tip : std::as_const(tips)) {
        const auto info = infos ? infos->constFind(tip) : QHash<QString, CommitInfo>::const_iterator();
        if (!infos || info == infos->cend() || info->parents > 1)
            result.unsettled.append(tip);
        else
            result.subjects.insert(tip, info->subject);
    }
    co_return result;
}

QCoro::Task<std::optional<QHash<QString, qint64>>> commitsAtRisk(GitClient git, QString repository,
                                                                 QStringList tips, QStringList exclusions,
                                                                 CancelToken token) {
    tips.removeIf([](const QString& tip) { return !isObjectName(tip); });
    if (tips.isEmpty())
        co_return QHash<QString, qint64>();
    for (const QString& exclusion : std::as_const(exclusions))
        if (!exclusion.startsWith(QStringLiteral("--")) && !isObjectName(exclusion))
            co_return std::nullopt;
    // --stdin before --not: the tips read from it are never taken as exclusions.
    const CommandOutput walk =
        co_await runGit(git, repository,
                        QStringList{QStringLiteral("rev-list"), QStringLiteral("--parents"),
                                    QStringLiteral("--stdin"), QStringLiteral("--not")} +
                            exclusions,
                        MergeDetector::firstParentTimeout, token, lines(tips));
    if (!walk.usable())
        co_return std::nullopt;
    co_return co_await runOnPool(
        [bytes = walk.standardOutput, tips]() -> std::optional<QHash<QString, qint64>> {
            const std::optional<CommitGraph> graph = parseGraph(bytes);
            if (!graph)
                return std::nullopt;
            QHash<QString, qint64> counts;
            for (const QString& tip : tips)
                counts.insert(tip, shape(*graph, tip).ownCommits);
            return counts;
        });
}

} // namespace tallix::TipCheck
