#include "ui/settings/FeedbackPage.h"

#include "core/async/AppError.h"
#include "core/async/Detached.h"
#include "ui/drawing/FocusRing.h"
#include "ui/hudview/ProgressSpinner.h"
#include "ui/settings/HUDSettingsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tallix {

namespace {

QCoro::Task<void> send(QPointer<HUDSettingsView> view,
                       std::function<QCoro::Task<FeedbackReceipt>(FeedbackSubmission)> submit,
                       FeedbackSubmission submission) {
    std::optional<QString> failure;
    try {
        co_await submit(std::move(submission));
    } catch (const AppError& error) {
        failure = error.message();
    } catch (...) {
        failure = QStringLiteral("Feedback could not be sent.");
    }
    if (!view)
        co_return;
    view->updateState([&](SettingsViewState& state) {
        if (failure)
            state.feedback.didFail(*failure);
        else
            state.feedback.didSend();
    });
}

} // namespace

FeedbackPage::FeedbackPage(HUDSettingsView* view, QWidget* parent) : SettingsPage(view, 0, parent) {
    const SettingsContext& c = context();

    SettingsSection* yours = addSection(QStringLiteral("Your Feedback"));
    m_editor = new QPlainTextEdit;
    m_editor->setMinimumHeight(120);
    m_editor->setPlaceholderText(placeholder);
    m_editor->setAccessibleName(QStringLiteral("Your Feedback"));
    m_editor->setTabChangesFocus(true);
    // The style marks a focused editor with its caret alone.
    FocusRing::drawOver(m_editor, c.appearance, 4, 0);
    connect(m_editor, &QPlainTextEdit::textChanged, this, &FeedbackPage::textChanged);
    yours->addRow(m_editor);
    yours->addRow(SettingsStyle::label(
        QStringLiteral(
            "Write one sentence or several. Please don’t include passwords, API keys, or other secrets."),
        SettingsStyle::Size::caption, SettingsStyle::Tint::secondary, true));

    SettingsSection* sending = addSection();
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_statusSymbol = new SymbolView(QString(), 12, SettingsStyle::Tint::green);
    row->addWidget(m_statusSymbol, 0, Qt::AlignTop);
    m_status = SettingsStyle::label({}, SettingsStyle::Size::caption, SettingsStyle::Tint::green, true);
    m_status->setMaximumHeight(m_status->fontMetrics().lineSpacing() * 2 + 2);
    row->addWidget(m_status, 1);
    m_spinner = new ProgressSpinner(14, c.appearance, c.clock);
    row->addWidget(m_spinner);
    m_send = new QPushButton;
    m_send->setDefault(true);
    FocusRing::drawOver(m_send, c.appearance);
    connect(m_send, &QPushButton::clicked, this, &FeedbackPage::submitFeedback);
    row->addWidget(m_send, 0, Qt::AlignRight);
    sending->addRow(row);
    sending->setFooter(
        QStringLiteral("Tallix sends this message with the platform, system version, architecture, "
                       "locale, app version/build, and submission time. No account is required."));
}

void FeedbackPage::reload() {
    const FeedbackForm& form = view()->state().feedback;
    if (m_editor->toPlainText() != form.draft().content) {
        const QSignalBlocker block(m_editor);
        m_editor->setPlainText(form.draft().content);
        m_editor->moveCursor(QTextCursor::End);
    }
    const FeedbackSubmissionState& state = form.state();
    const bool submitting = state.kind == FeedbackSubmissionState::Kind::submitting;
    m_spinner->setVisible(submitting);
    m_send->setText(submitting ? QStringLiteral("Sending…") : QStringLiteral("Send Feedback"));
    m_send->setIcon(submitting ? QIcon()
                               : SettingsStyle::symbolIcon(QStringLiteral("paperplane"),
                                                           SettingsStyle::Tint::primary, 12));
    m_send->setEnabled(form.canSend());

    const bool sent = state.kind == FeedbackSubmissionState::Kind::sent;
    const bool failed = state.kind == FeedbackSubmissionState::Kind::failed;
    m_status->setVisible(sent || failed);
    m_statusSymbol->setVisible(sent || failed);
    m_status->setText(sent ? FeedbackForm::sentText : failed ? state.message : QString());
    const SettingsStyle::Tint tint = sent ? SettingsStyle::Tint::green : SettingsStyle::Tint::red;
    SettingsStyle::tint(m_status, tint);
    m_statusSymbol->setTint(tint);
    m_statusSymbol->setName(sent ? QStringLiteral("checkmark.circle.fill")
                                 : QStringLiteral("exclamationmark.triangle.fill"));
}

void FeedbackPage::textChanged() {
    const QString text = m_editor->toPlainText();
    QString kept;
    view()->updateState([&](SettingsViewState& state) { kept = state.feedback.setText(text); });
    if (kept != text) {
        // A paste past the limit is cut there.
        const QSignalBlocker block(m_editor);
        m_editor->setPlainText(kept);
        m_editor->moveCursor(QTextCursor::End);
    }
}

void FeedbackPage::submitFeedback() {
    if (!view()->state().feedback.canSend())
        return;
    const SettingsContext& c = context();
    FeedbackSubmission submission;
    view()->updateState([&](SettingsViewState& state) {
        submission = state.feedback.beginSend(c.clock->now(), c.feedbackEnvironment());
    });
    runDetached(send(view(), c.submitFeedback, std::move(submission)), "sending feedback");
}

} // namespace tallix
