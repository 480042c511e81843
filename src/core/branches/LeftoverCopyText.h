#pragma once
// The texts of a leftover copy card.
#include "core/branches/LeftoverCopy.h"

#include <QDateTime>
#include <QDir>
#include <QString>

namespace tallix::LeftoverCopyText {

// "1 branch in an older copy of web", "4 branches and worktrees in an older copy of web".
QString title(const LeftoverCopy& copy);
// The copy's folder, home-abbreviated.
QString folder(const LeftoverCopy& copy, const QString& home = QDir::homePath());

struct Status {
    QString text;
    bool isLoss = false; // red when some rows hold work found nowhere else, else orange

    friend bool operator==(const Status&, const Status&) = default;
};
// "3 hold work that's only on this computer", or "Pushed, but not on main yet".
Status status(const LeftoverCopy& copy);
// "Last used 3 days ago · 2.1 GB"; "Not used lately" without a known use; no size at 0.
QString meta(const LeftoverCopy& copy, const QDateTime& now);
// Why the copy is shown, in the unfolded card.
QString explanation(const LeftoverCopy& copy);

} // namespace tallix::LeftoverCopyText
