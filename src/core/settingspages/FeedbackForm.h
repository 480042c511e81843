#pragma once
// The Send Feedback page's draft and where its last send stands. The draft never holds more
// than 4000 user-perceived characters; a send in progress keeps the form from sending again.
#include "core/feedback/FeedbackDraft.h"
#include "core/feedback/FeedbackEnvironment.h"
#include "core/feedback/FeedbackSubmission.h"

#include <QDateTime>
#include <QString>

namespace tallix {

struct FeedbackSubmissionState {
    enum class Kind {
        failed,     // the last send failed; message says why
        idle,       // nothing to report
        submitting, // a send is in progress
        sent,       // the service took the last message
    };
    Kind kind = Kind::idle;
    QString message;

    static FeedbackSubmissionState idle() { return {}; }
    static FeedbackSubmissionState submitting() { return {Kind::submitting, {}}; }
    static FeedbackSubmissionState sent() { return {Kind::sent, {}}; }
    static FeedbackSubmissionState failed(QString message) { return {Kind::failed, std::move(message)}; }

    friend bool operator==(const FeedbackSubmissionState&, const FeedbackSubmissionState&) = default;
};

class FeedbackForm {
  public:
    static constexpr qsizetype maximumLength = FeedbackSubmission::maximumContentLength;
    static inline const QString sentText = QStringLiteral("Feedback sent. Thank you!");

    const FeedbackDraft& draft() const { return m_draft; }
    const FeedbackSubmissionState& state() const { return m_state; }

    // The editor now holds `text`; returns what it must hold (the first 4000 characters).
    // A new non-empty text clears a sent or failed report, except while sending.
    QString setText(const QString& text);

    bool showsPlaceholder() const { return m_draft.content.isEmpty(); }
    bool canSend() const;

    // The message to send now; the form is then submitting.
    FeedbackSubmission beginSend(const QDateTime& now, const FeedbackEnvironment& environment);
    // The service took it: the draft empties (typing meanwhile included) and "sent" shows.
    void didSend();
    // The draft stays for another try.
    void didFail(const QString& message);

  private:
    FeedbackDraft m_draft;
    FeedbackSubmissionState m_state;
};

} // namespace tallix
