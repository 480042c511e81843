#pragma once
// A git repository found on disk, identified by its common git directory (the folder
// with the objects and refs that all its worktrees share).
#include <QString>

namespace tallix {

struct LocatedRepository {
    QString commonDirectory; // normalised
    QString name;

    friend bool operator==(const LocatedRepository&, const LocatedRepository&) = default;
};

} // namespace tallix
