#pragma once
// Patch id to the main commit that carries it, over the recent non-merge history of a
// repository's main branch, as of one main commit. Kept in the branches cache.
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tallix {

struct MainBranchIndex {
    QString baseCommit; // the main commit the index was built for
    QHash<QString, QString> commitsByPatchID;

    QJsonObject toJson() const;
    // Nothing unless both keys are present with the right types.
    static std::optional<MainBranchIndex> fromJson(const QJsonObject& object);

    friend bool operator==(const MainBranchIndex&, const MainBranchIndex&) = default;
};

} // namespace tallix
