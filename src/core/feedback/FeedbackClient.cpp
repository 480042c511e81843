#include "core/feedback/FeedbackClient.h"

#include "core/feedback/FeedbackSubmissionError.h"
#include "core/relay/RelayDecodingError.h"
#include "core/relay/RelayHTTPSession.h"
#include "core/relay/RelayJSONReader.h"
#include "core/relay/RelaySyncError.h"
#include "core/relay/RelayText.h"
#include "core/relay/RelayTransportError.h"
#include "core/system/RelayHost.h"

namespace tallix {

QUrl FeedbackClient::productionURL() {
    QUrl url = RelayHost::origin();
    url.setPath(QStringLiteral("/project/tallix/api/v1/feedback"));
    return url;
}

FeedbackClient FeedbackClient::production() {
    return FeedbackClient{productionURL(), std::make_shared<RelayHTTPSession>()};
}

QCoro::Task<FeedbackReceipt> FeedbackClient::submit(FeedbackSubmission submission, CancelToken token) const {
    // The message goes nowhere but over https.
    if (endpoint.scheme().toLower() != QStringLiteral("https"))
        throw RelayTransportError::failed(QStringLiteral("The feedback address is not secure."));
    const std::shared_ptr<RelayHTTPSession> http = session ? session : std::make_shared<RelayHTTPSession>();
    RelayHTTPRequest request;
    request.url = endpoint;
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = submission.encoded();
    request.timeout = std::chrono::seconds(20);

    RelayHTTPReply reply;
    try {
        reply = co_await http->send(std::move(request), std::move(token));
    } catch (const RelaySyncError&) {
        // Only an answer above the cap gets here.
        throw FeedbackSubmissionError::invalidResponse();
    }
    if (!reply.isHTTP)
        throw FeedbackSubmissionError::invalidResponse();
    if (reply.status >= 200 && reply.status <= 299) {
        std::optional<FeedbackReceipt> receipt = FeedbackReceipt::decode(reply.body);
        if (!receipt)
            throw RelayDecodingError();
        co_return std::move(*receipt);
    }
    std::optional<QString> message;
    if (const std::optional<QJsonObject> object = RelayJSONReader::object(reply.body)) {
        RelayJSONReader reader(*object);
        const QString text = reader.requiredString(QStringLiteral("error"));
        if (reader.ok())
            message = text;
    }
    throw FeedbackSubmissionError::server(
        RelayText::sanitizedServerMessage(message, QStringLiteral("Feedback could not be sent.")));
}

} // namespace tallix
