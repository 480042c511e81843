#pragma once
// What the row check asks git about branch tips: their own commits and merge evidence,
// their subjects and their commits at risk. The one-tip forms run the commands merge
// detection defines for one tip; the batched forms answer many tips with a few git runs
// (one history walk, one patch-id pipeline) and give the same facts. A tip a batch cannot
// settle exactly (a fork with several merge bases, a twin off main's first-parent line,
// a merge commit at the tip, diff settings that change patches) comes back unsettled, for
// the one-tip form.
//
// Never throws; git failures answer nothing (or leave tips unsettled). Commit arguments
// must be object names. Large outputs are parsed on the pool.
#include "core/async/CancelToken.h"
#include "core/git/MergeEvidence.h"
#include "core/git/merging/MainBranchIndex.h"
#include "core/git/merging/TipFacts.h"
#include "core/git/reading/GitClient.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace tallix::TipCheck {

// Main's first-parent line from the base commit, newest first.
struct FirstParentLine {
    QStringList commits;
    QHash<QString, qsizetype> positions;
    bool isCut = false; // the line goes on beyond the commits read

    bool contains(const QString& commit) const { return positions.contains(commit); }
    // Whether ancestor is descendant or one of its ancestors, when both lie on the line
    // (one of them then lies behind the other); nothing otherwise.
    std::optional<bool> isAncestor(const QString& ancestor, const QString& descendant) const;

    // From rev-list's lines; cut when more than limit commits were printed.
    static FirstParentLine parse(const QString& text, int limit);
};

// The newest `limit` commits of the line (and one more, to tell whether it goes on).
QCoro::Task<std::optional<FirstParentLine>> firstParentLine(GitClient git, QString repository,
                                                            QString baseCommit, CancelToken token = {},
                                                            int limit = 5000);

// A tip without commits of its own lies on main's history: on its first-parent line (no
// evidence), or reached through a merge (merged with a merge commit). A tip missing from a
// line that was cut may lie further down it, so it gets no evidence either.
TipFacts withoutOwnCommits(const QString& tip, const QString& baseCommit, const FirstParentLine& line);

// One tip: rev-list --count against the base (skipped when ownCommits is known), then
// content evidence or the rule above. Nothing when the count fails.
QCoro::Task<std::optional<TipFacts>> one(GitClient git, QString repository, QString tip, QString baseCommit,
                                         MainBranchIndex index, FirstParentLine line,
                                         std::optional<qint64> ownCommits, CancelToken token = {});

// Commits reachable from some start and from none of the excluded ones, with their parents.
using CommitGraph = QHash<QString, QStringList>;
// From "commit parent…" lines; nothing when a line is not object names.
std::optional<CommitGraph> parseGraph(const QByteArray& output);

struct TipShape {
    qint64 ownCommits = 0; // the graph's commits reachable from the tip
    qint64 merges = 0;     // of those, the ones with more than one parent
    QStringList boundary;  // their parents outside the graph: where the tip meets the excluded history
    QStringList members;
};
TipShape shape(const CommitGraph& graph, const QString& tip);

struct Batch {
    QHash<QString, TipFacts> facts;
    // Counted by the walk but left for one(): settled by nothing else.
    QHash<QString, qint64> unsettled;
    // Every tip's own commit count, when the walk ran.
    QHash<QString, qint64> ownCommits;
    // Tips the walk could not count at all (it failed): one() from scratch.
    QStringList uncounted;
};
QCoro::Task<Batch> many(GitClient git, QString repository, QStringList tips, QString baseCommit,
                        MainBranchIndex index, FirstParentLine line, CancelToken token = {});

// One tip's subject: merge detection's own command pair.
QCoro::Task<std::optional<QString>> subject(GitClient git, QString repository, QString tip,
                                            QString baseCommit, std::optional<MergeEvidence> merge,
                                            CancelToken token = {});

struct SubjectRequest {
    QString tip;
    std::optional<qint64> ownCommits; // from this check's walk; none sends the tip to subject()
    std::optional<MergeEvidence> merge;
};
struct Subjects {
    QHash<QString, QString> subjects;
    QStringList unsettled; // for subject()
};
QCoro::Task<Subjects> subjects(GitClient git, QString repository, QString baseCommit,
                               QList<SubjectRequest> requests, CancelToken token = {});

// Commits of each tip that no excluded revision reaches (rev-list --count tip --not
// exclusions, for all tips in one walk); nothing when git failed. Exclusions are options
// or object names.
QCoro::Task<std::optional<QHash<QString, qint64>>> commitsAtRisk(GitClient git, QString repository,
                                                                 QStringList tips, QStringList exclusions,
                                                                 CancelToken token = {});

} // namespace tallix::TipCheck
