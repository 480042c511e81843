#include "core/git/merging/MainBranchIndex.h"

namespace tallix {

QJsonObject MainBranchIndex::toJson() const {
    QJsonObject map;
    for (auto it = commitsByPatchID.cbegin(); it != commitsByPatchID.cend(); ++it)
        map.insert(it.key(), it.value());
    return {{QStringLiteral("baseCommit"), baseCommit}, {QStringLiteral("commitsByPatchID"), map}};
}

std::optional<MainBranchIndex> MainBranchIndex::fromJson(const QJsonObject& object) {
    const QJsonValue base = object.value(QStringLiteral("baseCommit"));
    const QJsonValue map = object.value(QStringLiteral("commitsByPatchID"));
    if (!base.isString() || !map.isObject())
        return std::nullopt;
    MainBranchIndex index;
    index.baseCommit = base.toString();
    const QJsonObject entries = map.toObject();
    index.commitsByPatchID.reserve(entries.size());
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        index.commitsByPatchID.insert(it.key(), it.value().toString());
    }
    return index;
}

} // namespace tallix
