#pragma once
// An older checkout of a project that has a newer one and has not been used for a week:
// its rows that need a look are shown together as one card.
#include "core/branches/BranchesSnapshot.h"
#include "core/branches/WorkRows.h"
#include "core/git/WorkItem.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tallix {

struct LeftoverCopy {
    RepositoryInfo repository;
    QString projectName; // of its project identity, else the repository name
    WorkRows items;      // its rows in the Needs a look lane that pass the filter, in look order
    std::optional<QDateTime> lastUsedAt; // over every row of the repository in the snapshot

    const QString& id() const { return repository.id; }
    // The measured sizes of items; unmeasured rows add nothing.
    qint64 bytes() const;
    // The items whose work exists only on this computer.
    qsizetype unsavedCount() const;

    friend bool operator==(const LeftoverCopy&, const LeftoverCopy&) = default;
};

} // namespace tallix
