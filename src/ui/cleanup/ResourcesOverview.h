#pragma once
// The top of the resources section: the front resource's name, its large figure (with the
// cleanup status beside it for storage) and a note on the left; on the right the buttons
// that bring either paperweight to the front and, for storage, the cleanup button.
#include "core/appearance/AppearanceSource.h"
#include "core/branches/ClearPicks.h"
#include "core/branches/WorkRows.h"
#include "core/cleanup/CleanupState.h"
#include "core/cleanup/StorageCleanup.h"
#include "core/paperweights/PaperweightConfiguration.h"

#include <QWidget>

#include <functional>

class QPushButton;

namespace tallix {

class BorderedButton;
class PlainTextView;

class ResourcesOverview : public QWidget {
    Q_OBJECT
  public:
    struct Actions {
        // A paperweight button was pressed.
        std::function<void(PaperweightID id)> choose;
        // The cleanup button: the clear review of the whole safe lane, or the cleanup sheet.
        std::function<void()> review;
        std::function<void()> showProgress;
    };
    struct Shown {
        PaperweightID front = PaperweightID::storage;
        PaperweightConfiguration memory;
        PaperweightConfiguration storage;
        bool hasLiveWork = false;
        bool preview = false;
        CleanupState cleanup;
        WorkRows safeToClear; // the whole lane
        ClearPicks picks;     // what its default ticks take
    };

    // withTitle: the page has the usage overview above it.
    ResourcesOverview(bool withTitle, Actions actions, AppearanceSource* appearance = nullptr,
                      QWidget* parent = nullptr);

    void display(const Shown& shown);

    QString resourceName() const;
    QString value() const;
    QString note() const;
    // The cleanup status beside the storage figure; empty for memory.
    QString summary() const;
    BorderedButton* paperweightButton(PaperweightID id) const;
    QString paperweightCaption(PaperweightID id) const;
    QPushButton* cleanupButton() const { return m_cleanup; }

  private:
    Actions m_actions;
    AppearanceSource* m_appearance;
    StorageCleanupButtonText m_button;
    PlainTextView* m_name = nullptr;
    PlainTextView* m_value = nullptr;
    PlainTextView* m_summary = nullptr;
    PlainTextView* m_note = nullptr;
    BorderedButton* m_memoryButton = nullptr;
    BorderedButton* m_storageButton = nullptr;
    PlainTextView* m_memoryCaption = nullptr;
    PlainTextView* m_storageCaption = nullptr;
    QPushButton* m_cleanup = nullptr;
};

} // namespace tallix
