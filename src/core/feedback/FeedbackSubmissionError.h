#pragma once
// A feedback message the service did not accept.
#include "core/async/AppError.h"

#include <QString>

namespace tallix {

class FeedbackSubmissionError final : public AppError {
  public:
    enum class Kind {
        server,          // refused; carries the service's cleaned message or the fallback
        invalidResponse, // the answer was no HTTP answer we could use
    };

    static FeedbackSubmissionError server(QString message) {
        return FeedbackSubmissionError(Kind::server, std::move(message));
    }
    static FeedbackSubmissionError invalidResponse() {
        return FeedbackSubmissionError(Kind::invalidResponse, {});
    }

    Kind kind() const { return m_kind; }
    QString message() const override {
        return m_kind == Kind::server ? m_message
                                      : QStringLiteral("The feedback server returned an invalid response.");
    }

  private:
    FeedbackSubmissionError(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind;
    QString m_message;
};

} // namespace tallix
