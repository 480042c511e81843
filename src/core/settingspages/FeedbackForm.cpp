#include "core/settingspages/FeedbackForm.h"

#include "core/relay/RelayText.h"

namespace tallix {

QString FeedbackForm::setText(const QString& text) {
    // Counting characters is only needed past 4000 UTF-16 units.
    const QString kept = text.size() > maximumLength ? RelayText::prefix(text, maximumLength) : text;
    if (kept == m_draft.content)
        return kept;
    m_draft.content = kept;
    if (!kept.isEmpty() && m_state.kind != FeedbackSubmissionState::Kind::submitting)
        m_state = FeedbackSubmissionState::idle();
    return kept;
}

bool FeedbackForm::canSend() const {
    return !m_draft.content.trimmed().isEmpty() && m_state.kind != FeedbackSubmissionState::Kind::submitting;
}

FeedbackSubmission FeedbackForm::beginSend(const QDateTime& now, const FeedbackEnvironment& environment) {
    m_state = FeedbackSubmissionState::submitting();
    return FeedbackSubmission::make(m_draft, now, environment);
}

void FeedbackForm::didSend() {
    m_draft.content.clear();
    m_state = FeedbackSubmissionState::sent();
}

void FeedbackForm::didFail(const QString& message) {
    m_state = FeedbackSubmissionState::failed(message);
}

} // namespace tallix
