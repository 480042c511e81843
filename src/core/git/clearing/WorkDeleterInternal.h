#pragma once
// What the clearing (WorkDeleter.cpp) and the Undo (WorkRestorer.cpp) share. Not for use
// outside them.
#include "core/git/reading/GitClient.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <utility>

namespace tallix::WorkDeleter::detail {

// "Git couldn't <doing>: <reason>"
QString couldNot(const QString& doing, const QString& reason);

enum class RefState { missing, at, unknown };

// Where the local branch points now; unknown when git can't tell.
QCoro::Task<std::pair<RefState, QString>> branchState(const GitClient& git, const QString& repository,
                                                      const QString& branch);

} // namespace tallix::WorkDeleter::detail
