#pragma once
// The scanner of a child program that clears rows as the branches store would. Its arguments:
// the repository's folder, then the scanner's home, cache file, deletion log and pending
// removals file; any further ones are the program's own. Nothing when they are not all there.
#include "core/branches/BranchesScanner.h"

#include <QStringList>

#include <optional>

namespace tallix::test {

inline std::optional<BranchesScanner::Environment> scannerChildEnvironment(const QStringList& arguments) {
    if (arguments.size() < 6)
        return std::nullopt;
    BranchesScanner::Environment environment;
    environment.home = arguments[2];
    environment.cacheFile = arguments[3];
    environment.deletionLogFile = arguments[4];
    environment.pendingRemovalsFile = arguments[5];
    environment.git = GitClient(QStringLiteral("/usr/bin/git"));
    environment.addedFolders = [folder = arguments[1]] { return QStringList{folder}; };
    environment.processes = [] { return std::optional(QList<WorkProcess>()); };
    environment.indexSessions = [](const SessionLogIndexer&, const SessionLogIndex&) {
        return SessionLogIndex();
    };
    return environment;
}

} // namespace tallix::test
