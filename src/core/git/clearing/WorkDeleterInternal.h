#pragma once
// What the clearing (WorkDeleter.cpp) and the Undo (WorkRestorer.cpp) share. Not for use
// outside them.
#include "core/git/clearing/DeletionRecord.h"
#include "core/git/reading/GitClient.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <utility>

namespace tallix::WorkDeleter::detail {

// "Git couldn't <doing>: <reason>"
QString couldNot(const QString& doing, const QString& reason);

enum class RefState { missing, at, unknown };

// Where the local branch points now (a symbolic ref under its name is no branch: missing);
// unknown when git can't tell.
QCoro::Task<std::pair<RefState, QString>> branchState(const GitClient& git, const QString& repository,
                                                      const QString& branch);

// The branches' sections of the repository's own config (not what it includes), each in git's
// order; a branch without one has none. Nothing when git can't tell.
QCoro::Task<std::optional<QHash<QString, QList<BranchSetting>>>>
branchSettings(const GitClient& git, const QString& repository, QStringList branches,
               std::chrono::milliseconds timeout);

} // namespace tallix::WorkDeleter::detail
