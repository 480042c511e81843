#pragma once
// A path with every link followed, as realpath gives it (QFileInfo::canonicalFilePath), from
// one walk down the path instead of one per component: what a check that resolves several
// paths per folder would otherwise pay in system calls. Blocking.
#include <QString>

namespace tallix::RealPath {

// Empty where the path leads nowhere.
QString of(const QString& path);

} // namespace tallix::RealPath
