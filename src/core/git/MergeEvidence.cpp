#include "core/git/MergeEvidence.h"

#include "core/git/CacheCoding.h"

namespace tallix {

namespace {

const QString mergeCommitKey = QStringLiteral("mergeCommit");
const QString sameChangesKey = QStringLiteral("sameChanges");
const QString sameCommitsKey = QStringLiteral("sameCommits");

} // namespace

QJsonObject MergeEvidence::toJson() const {
    switch (m_kind) {
    case Kind::mergeCommit:
        return {{mergeCommitKey, QJsonObject()}};
    case Kind::sameCommits:
        return {{sameCommitsKey, QJsonObject()}};
    case Kind::sameChanges: {
        QJsonObject payload{{QStringLiteral("commit"), m_commit}};
        if (m_pullRequest)
            payload.insert(QStringLiteral("pullRequest"), *m_pullRequest);
        return {{sameChangesKey, payload}};
    }
    }
    return {};
}

std::optional<MergeEvidence> MergeEvidence::fromJson(const QJsonObject& object) {
    // Exactly one known key; unknown keys do not count.
    int known = 0;
    for (const QString& key : {mergeCommitKey, sameChangesKey, sameCommitsKey})
        known += object.contains(key) ? 1 : 0;
    if (known != 1)
        return std::nullopt;
    if (object.contains(mergeCommitKey))
        return object.value(mergeCommitKey).isObject() ? std::optional(mergeCommit()) : std::nullopt;
    if (object.contains(sameCommitsKey))
        return object.value(sameCommitsKey).isObject() ? std::optional(sameCommits()) : std::nullopt;
    const QJsonValue payload = object.value(sameChangesKey);
    if (!payload.isObject())
        return std::nullopt;
    const QJsonObject fields = payload.toObject();
    const QJsonValue commit = fields.value(QStringLiteral("commit"));
    const QJsonValue number = fields.value(QStringLiteral("pullRequest"));
    if (!commit.isString())
        return std::nullopt;
    std::optional<qint64> pullRequest;
    if (!number.isUndefined() && !number.isNull()) {
        pullRequest = CacheCoding::integer(number);
        if (!pullRequest)
            return std::nullopt;
    }
    return sameChanges(commit.toString(), pullRequest);
}

} // namespace tallix
