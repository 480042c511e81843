#pragma once
// What is at a path, as lstat says: a link is "other", never its target. Blocking.
#include <QString>

#include <QtGlobal>

namespace tallix {

enum class PathKind { missing, folder, other };

struct PathState {
    PathKind kind = PathKind::missing;
    quint64 inode = 0;
    QString failure; // lstat failed for another reason than a missing path

    static PathState of(const QString& path);
};

} // namespace tallix
