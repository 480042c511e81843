#pragma once
#include <QString>

namespace tallix {

// The text of a feedback form as typed; each form keeps its own, and nothing stores it.
struct FeedbackDraft {
    QString content;

    friend bool operator==(const FeedbackDraft&, const FeedbackDraft&) = default;
};

} // namespace tallix
