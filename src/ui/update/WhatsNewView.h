#pragma once
// The content of the What's New window: the notes of a release with its highlights, and a
// footer with the update's status line, "Close" (Escape) and, for an update that can be
// installed, the update button (Return). It only draws the records it is given and calls
// its actions; every text from outside is shown as plain text.
#include "core/update/UpdateStatus.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace tallix {

class WhatsNewView : public QWidget {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void()> close;
        // The update button: install the available update, or check again.
        std::function<void()> primary;
    };

    explicit WhatsNewView(Actions actions, QWidget* parent = nullptr);

    // Shows these notes and this status; notes equal to the ones shown are left as they are
    // (and so is the scroll position).
    void display(const WhatsNewPresentation& presentation, const UpdateStatus& status);

    // The height that shows the notes and the footer whole at this width, without scrolling.
    int fittedHeight(int width) const;

    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* closeButton() const { return m_closeButton; }
    QLabel* statusLabel() const { return m_status; }
    QScrollArea* scrollArea() const { return m_scroll; }

  private:
    QWidget* makeNotes(const WhatsNewPresentation& presentation) const;
    void pressPrimary();

    Actions m_actions;
    std::optional<WhatsNewPresentation> m_shown;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_divider = nullptr;
    QLayout* m_footer = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_primary = nullptr;
};

} // namespace tallix
