#pragma once
// The body of one feedback message: the user's text and a small description of Tallix and
// the system. Every field is always sent.
#include "core/feedback/FeedbackDraft.h"
#include "core/feedback/FeedbackEnvironment.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace tallix {

struct FeedbackSubmission {
    static constexpr qsizetype maximumContentLength = 4000;

    int schemaVersion = 1;
    QString content;
    QString platform;
    QString systemVersion;
    QString architecture;
    QString locale;
    QString language;
    QString appVersion;
    QString appBuild;
    QString appBundleIdentifier;
    QDateTime submittedAt; // sent in UTC with whole seconds

    // The draft trimmed of white space and line breaks at both ends and cut to its first 4000
    // user-perceived characters; platform "Linux"; language the first preferred one, or
    // "unknown"; submittedAt the moment the user asked to send.
    static FeedbackSubmission make(const FeedbackDraft& draft, const QDateTime& submittedAt,
                                   const FeedbackEnvironment& environment = FeedbackEnvironment::current());

    // One compact JSON object under the fields' names.
    QByteArray encoded() const;

    friend bool operator==(const FeedbackSubmission&, const FeedbackSubmission&) = default;
};

} // namespace tallix
