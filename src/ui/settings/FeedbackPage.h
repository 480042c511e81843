#pragma once
// The Send Feedback page: a text editor holding at most 4000 characters, a hint not to paste
// secrets, and the send button with the outcome of the last send beside it. The draft and the
// outcome belong to the settings view, so leaving the page loses neither, and a send under
// way still reports when it ends.
#include "ui/settings/SettingsPage.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tallix {

class ProgressSpinner;

class FeedbackPage : public SettingsPage {
    Q_OBJECT
  public:
    static inline const QString placeholder =
        QStringLiteral("What happened, or what would you like us to improve?");

    explicit FeedbackPage(HUDSettingsView* view, QWidget* parent = nullptr);

    void reload() override;
    void submitFeedback();

    QPlainTextEdit* editor() const { return m_editor; }
    QPushButton* sendButton() const { return m_send; }
    QLabel* statusLabel() const { return m_status; }

  private:
    void textChanged();

    QPlainTextEdit* m_editor = nullptr;
    QPushButton* m_send = nullptr;
    ProgressSpinner* m_spinner = nullptr;
    SymbolView* m_statusSymbol = nullptr;
    QLabel* m_status = nullptr;
};

} // namespace tallix
