#pragma once
// The ticks of a clear review: which rows the user means to clear.
#include "core/branches/WorkRows.h"
#include "core/git/WorkItem.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tallix {

struct ClearSelection {
    QSet<QString> chosen; // row ids

    ClearSelection() = default;
    // The default ticks: every row but those used in the last 3 days, whatever lane they
    // come from.
    ClearSelection(const WorkRows& items, const QDateTime& now);

    // true when every row is chosen, false when none is (or the list is empty), nothing
    // when some are: the mixed state of a group checkbox.
    std::optional<bool> state(const WorkRows& items) const;
    void set(const WorkRows& items, bool isChosen);
    // The chosen rows in the list's order; chosen ids matching no row are ignored.
    WorkRows chosenItems(const WorkRows& items) const;
    // The measured sizes of the chosen rows; unmeasured rows add nothing.
    qint64 bytes(const WorkRows& items) const;

    friend bool operator==(const ClearSelection&, const ClearSelection&) = default;
};

} // namespace tallix
