#pragma once
// What the cleanup sheet shows for the store's state: a running clearing or restore with its
// progress, Stop and Hide; else the last run's result with Restore Cleared Items and Done;
// else that no cleanup is running.
#include "core/cleanup/CleanupState.h"

#include <QString>

#include <optional>

namespace tallix {

struct CleanupProgressText {
    enum class Body { progress, result, idle };
    enum class Control {
        stop,    // "Stop After Current Item" / "Stopping…"
        restore, // "Restore Cleared Items"
        hide,    // closes the sheet; the run goes on (Escape)
        done,    // drops the result and closes the sheet (Return)
    };
    struct Button {
        Control control = Control::done;
        QString title;
        bool enabled = true;

        friend bool operator==(const Button&, const Button&) = default;
    };

    CleanupState store;

    Body body() const;
    // "Restoring Items" while a restore runs, else "Cleanup".
    QString title() const;

    // Progress: "Stopping after the current item", "Restoring items" or "Clearing reviewed
    // items", with "arrow.uturn.backward" or "sparkles".
    QString progressLabel() const;
    QString progressSymbol() const;
    // The bar: completed of total, a total of 1 or less counting as 1.
    double barValue() const;
    double barTotal() const;
    // "3 of 10 items processed".
    QString countLine() const;
    // The row in hand, or "Preparing…".
    QString nameLine() const;

    // Result: "Needs attention" with "exclamationmark.triangle", or "Operation complete"
    // with "checkmark.circle".
    QString resultLabel() const;
    QString resultSymbol() const;
    // "Freed about 1.2 GB"; none below 1 byte.
    std::optional<QString> freedLine() const;
    bool showsRestorationNote() const;
    // A result's folder that could not be deleted whole, for "Show in Files"; none otherwise.
    std::optional<QString> leftoverToShow() const;
    static const QString showLeftoverTitle;

    // The first control (none, stop or restore) and the last (hide or done).
    std::optional<Button> firstButton() const;
    Button lastButton() const;

    static const QString footnote;
    static const QString idleText;
    static const QString restorationNote;
};

} // namespace tallix
