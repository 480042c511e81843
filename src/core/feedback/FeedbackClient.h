#pragma once
// Sends one feedback message to the maker's feedback service and turns the answer into a
// receipt or an error the feedback page shows. Nothing is retried or queued: a failed message
// stays in the form. No credential is involved.
#include "core/async/CancelToken.h"
#include "core/feedback/FeedbackReceipt.h"
#include "core/feedback/FeedbackSubmission.h"

#include <QUrl>

#include <memory>

#include <qcoro/qcorotask.h>

namespace tallix {

class RelayHTTPSession;

struct FeedbackClient {
    QUrl endpoint;
    // Follows no redirect and caps the answer at 2 MiB.
    std::shared_ptr<RelayHTTPSession> session;

    // The service host with "/project/tallix/api/v1/feedback".
    static QUrl productionURL();
    // The production endpoint over a session of its own.
    static FeedbackClient production();

    // POSTs the submission as JSON (20 s time-out). A 2xx answer must be a receipt (else
    // RelayDecodingError); any other status throws FeedbackSubmissionError::server with the
    // answer's "error" text cleaned to one line of at most 200 characters, or "Feedback could
    // not be sent."; a redirect is such a status. Transport failures are RelayTransportError.
    QCoro::Task<FeedbackReceipt> submit(FeedbackSubmission submission, CancelToken token = {}) const;
};

} // namespace tallix
