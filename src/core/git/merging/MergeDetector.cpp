#include "core/git/merging/MergeDetector.h"

#include "core/async/RunOnPool.h"
#include "core/git/reading/CommandRunner.h"
#include "core/git/reading/GitParsing.h"
#include "core/git/reading/ParsedAnswer.h"

namespace tallix::MergeDetector {

namespace {

// Exit status 1 without a time-out: git answered "not an ancestor". Anything else is
// either yes or no answer at all.
bool answeredNo(const CommandOutput& output) {
    return output.status == 1 && !output.timedOut;
}

QCoro::Task<CommandOutput> isAncestor(const GitClient& git, const QString& repository,
                                      const QString& ancestor, const QString& descendant,
                                      const CancelToken& token) {
    co_return co_await git.run(
        repository, {QStringLiteral("merge-base"), QStringLiteral("--is-ancestor"), ancestor, descendant},
        gitTimeout, token);
}

QCoro::Task<std::optional<QList<GitPatchID>>> patchIDs(const GitClient& git, const QString& repository,
                                                       QStringList arguments,
                                                       std::chrono::milliseconds timeout,
                                                       const CancelToken& token) {
    CommandOutput output = co_await git.patchIDs(repository, arguments, timeout, token);
    if (!output.usable())
        co_return std::nullopt;
    co_return co_await parsedAnswer(std::move(output.standardOutput), [](const QByteArray& bytes) {
        return GitParsing::patchIDs(QString::fromUtf8(bytes));
    });
}

} // namespace

const QStringList& diffOptions() {
    static const QStringList options = {
        QStringLiteral("--no-ext-diff"),   QStringLiteral("--no-textconv"), QStringLiteral("--no-color"),
        QStringLiteral("--no-renames"),    QStringLiteral("--binary"),      QStringLiteral("--src-prefix=a/"),
        QStringLiteral("--dst-prefix=b/"), QStringLiteral("-U3"),
    };
    return options;
}

const QStringList& logOptions() {
    static const QStringList options = {
        QStringLiteral("log"),
        QStringLiteral("-p"),
        QStringLiteral("--no-merges"),
        QStringLiteral("--format=medium"),
        QStringLiteral("--no-abbrev-commit"),
        QStringLiteral("--no-decorate"),
    };
    return options;
}

bool isObjectName(const QString& text) {
    if (text.size() < 4 || text.size() > 64)
        return false;
    for (QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

QCoro::Task<std::optional<MainBranchIndex>> updatedIndex(GitClient git, QString repository,
                                                         QString baseCommit,
                                                         std::optional<MainBranchIndex> previous,
                                                         CancelToken token) {
    if (previous && previous->baseCommit == baseCommit)
        co_return previous;
    if (!isObjectName(baseCommit))
        co_return std::nullopt;

    QStringList revisions = {QStringLiteral("-n"), QString::number(historyLimit), baseCommit};
    QHash<QString, QString> start;
    if (previous && isObjectName(previous->baseCommit)) {
        const CommandOutput ancestry =
            co_await isAncestor(git, repository, previous->baseCommit, baseCommit, token);
        if (ancestry.usable()) {
            revisions = {previous->baseCommit + QStringLiteral("..") + baseCommit};
            start = std::move(previous->commitsByPatchID);
        }
    }

    CommandOutput output =
        co_await git.patchIDs(repository, logOptions() + diffOptions() + revisions, indexTimeout, token);
    if (!output.usable())
        co_return std::nullopt;
    // Thousands of lines: parsed off the main thread.
    MainBranchIndex index = co_await runOnPool(
        [bytes = std::move(output.standardOutput), map = std::move(start), base = baseCommit]() mutable {
            const QList<GitPatchID> pairs = GitParsing::patchIDs(QString::fromUtf8(bytes));
            map.reserve(map.size() + pairs.size());
            // git lists newest first: walking backwards lets the newest commit win a tie.
            for (auto it = pairs.crbegin(); it != pairs.crend(); ++it)
                map.insert(it->patchID, it->commit);
            return MainBranchIndex{base, std::move(map)};
        });
    co_return index;
}

QCoro::Task<std::optional<QSet<QString>>> firstParentCommits(GitClient git, QString repository,
                                                             QString baseCommit, CancelToken token) {
    if (!isObjectName(baseCommit))
        co_return std::nullopt;
    CommandOutput output = co_await git.run(repository,
                                            {QStringLiteral("rev-list"), QStringLiteral("--first-parent"),
                                             QStringLiteral("-n"), QString::number(historyLimit), baseCommit},
                                            firstParentTimeout, token);
    if (!output.usable())
        co_return std::nullopt;
    co_return co_await parsedAnswer(std::move(output.standardOutput), [](const QByteArray& bytes) {
        const QStringList lines = QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
        return QSet<QString>(lines.cbegin(), lines.cend());
    });
}

QCoro::Task<std::optional<MergeEvidence>> contentEvidence(GitClient git, QString repository, QString tip,
                                                          qint64 ownCommits, QString baseCommit,
                                                          MainBranchIndex index, CancelToken token) {
    if (!isObjectName(tip) || !isObjectName(baseCommit))
        co_return std::nullopt;
    const CommandOutput forkOutput =
        co_await git.run(repository, {QStringLiteral("merge-base"), tip, baseCommit}, gitTimeout, token);
    const QString fork = forkOutput.text().trimmed();
    if (!forkOutput.usable() || !isObjectName(fork))
        co_return std::nullopt;

    // The whole change at once: a squash merge puts all of it into one main commit.
    const std::optional<QList<GitPatchID>> whole = co_await patchIDs(
        git, repository, QStringList{QStringLiteral("diff")} + diffOptions() + QStringList{fork, tip},
        patchTimeout, token);
    if (whole && !whole->isEmpty()) {
        const QString commit = index.commitsByPatchID.value(whole->first().patchID);
        if (isObjectName(commit)) {
            const CommandOutput ancestry = co_await isAncestor(git, repository, commit, fork, token);
            // A main commit older than the fork is a change the branch merely repeats.
            if (answeredNo(ancestry)) {
                CommandOutput subjectOutput = co_await git.run(
                    repository,
                    {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s"), commit},
                    gitTimeout, token);
                std::optional<qint64> pullRequest;
                if (subjectOutput.usable())
                    pullRequest = co_await parsedAnswer(
                        std::move(subjectOutput.standardOutput), [](const QByteArray& bytes) {
                            return GitParsing::pullRequestNumber(QString::fromUtf8(bytes));
                        });
                co_return MergeEvidence::sameChanges(commit, pullRequest);
            }
        }
    }

    const QString range = baseCommit + QStringLiteral("..") + tip;
    // A branch with merges of its own is not matched commit by commit.
    const CommandOutput merges = co_await git.run(
        repository,
        {QStringLiteral("rev-list"), QStringLiteral("--count"), QStringLiteral("--merges"), range},
        gitTimeout, token);
    if (!merges.usable() || merges.text().trimmed() != QStringLiteral("0"))
        co_return std::nullopt;

    const std::optional<QList<GitPatchID>> commits = co_await patchIDs(
        git, repository, logOptions() + diffOptions() + QStringList{range}, patchTimeout, token);
    // A commit without a patch (an empty one) gives no pair, so the counts differ.
    if (!commits || commits->size() != ownCommits)
        co_return std::nullopt;
    for (const GitPatchID& pair : *commits) {
        const QString commit = index.commitsByPatchID.value(pair.patchID);
        if (!isObjectName(commit))
            co_return std::nullopt;
        const CommandOutput ancestry = co_await isAncestor(git, repository, commit, fork, token);
        if (!answeredNo(ancestry))
            co_return std::nullopt;
    }
    co_return MergeEvidence::sameCommits();
}

QCoro::Task<std::optional<QString>> subject(GitClient git, QString repository, QString tip,
                                            QString baseCommit, std::optional<MergeEvidence> merge,
                                            CancelToken token) {
    if (!isObjectName(tip) || !isObjectName(baseCommit))
        co_return std::nullopt;
    const QStringList newest = {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--no-merges"),
                                QStringLiteral("--format=%s")};
    // A commit's message is the repository's to make long.
    const auto trimmed = [](const QByteArray& bytes) { return QString::fromUtf8(bytes).trimmed(); };
    CommandOutput own = co_await git.run(
        repository, newest + QStringList{tip, QStringLiteral("--not"), baseCommit}, gitTimeout, token);
    if (!own.usable())
        co_return std::nullopt;
    if (QString text = co_await parsedAnswer(std::move(own.standardOutput), trimmed); !text.isEmpty())
        co_return text;
    if (!merge || merge->kind() != MergeEvidence::Kind::mergeCommit)
        co_return QString();
    CommandOutput reachable = co_await git.run(repository, newest + QStringList{tip}, gitTimeout, token);
    if (!reachable.usable())
        co_return std::nullopt;
    co_return co_await parsedAnswer(std::move(reachable.standardOutput), trimmed);
}

} // namespace tallix::MergeDetector
