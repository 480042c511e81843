#pragma once
// The cleanup panel of a page without the usage overview (see StorageActions): the headline,
// the detail, git's problem lines in orange to copy, and the buttons of the moment in a row,
// or in a column when the row does not fit.
#include "core/appearance/AppearanceSource.h"
#include "core/cleanup/StorageActions.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tallix {

class FirstFitLayout;
class PlainTextView;

class StorageActionsView : public QWidget {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void()> stop;
        std::function<void(const QList<DeletionRecord>& records)> undo;
        std::function<void()> review;
        std::function<void()> done;
    };

    explicit StorageActionsView(Actions actions, AppearanceSource* appearance = nullptr,
                                QWidget* parent = nullptr);

    void display(const StorageActions& panel);
    const StorageActions& shown() const { return m_panel; }

    QString headline() const;
    QString detail() const;
    // Empty while none is shown.
    QString problems() const;
    QList<QPushButton*> buttons() const { return m_buttons; }

  private:
    void press(StorageActions::Button::Kind kind);

    Actions m_actions;
    AppearanceSource* m_appearance;
    StorageActions m_panel;
    QList<StorageActions::Button> m_shownButtons;
    PlainTextView* m_headline = nullptr;
    PlainTextView* m_detail = nullptr;
    QLabel* m_problems = nullptr;
    QWidget* m_buttonBox = nullptr;
    FirstFitLayout* m_buttonLayout = nullptr;
    QList<QPushButton*> m_buttons;
};

} // namespace tallix
