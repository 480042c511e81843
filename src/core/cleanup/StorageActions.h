#pragma once
// The cleanup panel of a page without the usage overview: in one headline and one detail
// line what clearing merged or empty work would free, what a cleanup is doing, or what the
// last one did, and the buttons that fit that moment. A running cleanup ranks first, then a
// result waiting, then a missing git, then the picks (or the previewed disk).
#include "core/branches/ClearPicks.h"
#include "core/branches/DiskSpace.h"
#include "core/branches/WorkRows.h"
#include "core/cleanup/CleanupState.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tallix {

struct StorageActions {
    struct Button {
        enum class Kind {
            stop,       // "Stop After Current Item" / "Stopping…": stops the clearing
            undo,       // restores the shown result's records
            reviewRest, // "Review the Rest…": the review input
            done,       // drops the result
            review,     // "Review and Clear…": the review input
        };
        Kind kind = Kind::done;
        QString title;
        bool enabled = true;
        QString help;           // empty: none
        bool prominent = false; // the bordered-prominent style

        friend bool operator==(const Button&, const Button&) = default;
    };

    CleanupState store;
    WorkRows safeToClear;    // the board's whole safe lane
    ClearPicks defaultPicks; // what the default ticks take of it
    qint64 pickedBytes = 0;
    qsizetype pickedCount = 0;
    bool isReviewing = false;
    QDateTime now;
    std::optional<DiskSpace> previewDisk; // only while the page previews clearing

    // A clearing's result (at least one row cleared) while no review is open.
    std::optional<BranchesStore::ResultMessage> clearedMessage() const;
    // The lines after the first of a cleared result with problems, then the folders earlier
    // cleanups could not delete whole; none when there are none.
    std::optional<QString> problems() const;
    // "<available> free now"; none without a disk reading.
    std::optional<QString> freeText() const;
    QString headline() const;
    QString detail() const;
    // In order; empty when nothing fits.
    QList<Button> buttons() const;
};

} // namespace tallix
