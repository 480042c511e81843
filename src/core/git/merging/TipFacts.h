#pragma once
// What merge detection learned about one branch tip against one main commit. Kept in
// the branches cache per tip.
#include "core/git/MergeEvidence.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tallix {

struct TipFacts {
    QString baseCommit;    // the main commit these facts were computed against
    qint64 ownCommits = 0; // reachable from the tip and not from baseCommit
    std::optional<MergeEvidence> merge;

    // "merge" is left out when there is none.
    QJsonObject toJson() const;
    // Nothing when a required key is missing or any key holds a malformed value.
    static std::optional<TipFacts> fromJson(const QJsonObject& object);

    friend bool operator==(const TipFacts&, const TipFacts&) = default;
};

} // namespace tallix
