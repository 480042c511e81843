#include "core/git/merging/TipFacts.h"

#include "core/git/CacheCoding.h"

namespace tallix {

QJsonObject TipFacts::toJson() const {
    QJsonObject object{{QStringLiteral("baseCommit"), baseCommit},
                       {QStringLiteral("ownCommits"), ownCommits}};
    if (merge)
        object.insert(QStringLiteral("merge"), merge->toJson());
    return object;
}

std::optional<TipFacts> TipFacts::fromJson(const QJsonObject& object) {
    const QJsonValue base = object.value(QStringLiteral("baseCommit"));
    const std::optional<qint64> own = CacheCoding::integer(object.value(QStringLiteral("ownCommits")));
    if (!base.isString() || !own)
        return std::nullopt;
    TipFacts facts{base.toString(), *own, std::nullopt};
    const QJsonValue merge = object.value(QStringLiteral("merge"));
    if (!merge.isUndefined() && !merge.isNull()) {
        if (!merge.isObject())
            return std::nullopt;
        facts.merge = MergeEvidence::fromJson(merge.toObject());
        if (!facts.merge)
            return std::nullopt;
    }
    return facts;
}

} // namespace tallix
