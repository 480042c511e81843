#pragma once
// Why a branch counts as merged although git's ancestry may not say so.
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tallix {

class MergeEvidence {
  public:
    enum class Kind {
        mergeCommit, // no commits outside main, tip off main's first-parent line: merged with a merge commit
        sameChanges, // the whole change equals one main commit's (a squash merge); commit() is that commit
        sameCommits, // every own commit has a twin on main (a rebase or cherry-pick)
    };

    static MergeEvidence mergeCommit() { return MergeEvidence(Kind::mergeCommit, {}, std::nullopt); }
    // pullRequest: the "(#N)" at the end of the main commit's subject, if any.
    static MergeEvidence sameChanges(QString commit, std::optional<qint64> pullRequest) {
        return MergeEvidence(Kind::sameChanges, std::move(commit), pullRequest);
    }
    static MergeEvidence sameCommits() { return MergeEvidence(Kind::sameCommits, {}, std::nullopt); }

    Kind kind() const { return m_kind; }
    // Empty unless sameChanges.
    const QString& commit() const { return m_commit; }
    const std::optional<qint64>& pullRequest() const { return m_pullRequest; }

    // One key, the case name, holding an object: {"sameChanges": {"commit": ..., "pullRequest": N}},
    // the number left out when there is none.
    QJsonObject toJson() const;
    // Nothing unless exactly one known case key is present with a well-formed value.
    static std::optional<MergeEvidence> fromJson(const QJsonObject& object);

    friend bool operator==(const MergeEvidence&, const MergeEvidence&) = default;

  private:
    MergeEvidence(Kind kind, QString commit, std::optional<qint64> pullRequest)
        : m_kind(kind), m_commit(std::move(commit)), m_pullRequest(pullRequest) {}

    Kind m_kind;
    QString m_commit;
    std::optional<qint64> m_pullRequest;
};

} // namespace tallix
