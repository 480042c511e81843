#include "core/feedback/FeedbackClient.h"
#include "core/feedback/FeedbackSubmissionError.h"
#include "core/relay/RelayDecodingError.h"
#include "core/relay/RelayHTTPSession.h"
#include "core/relay/RelayTransportError.h"

#include "support/AwaitTask.h"
#include "support/LoopbackHTTPServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;

namespace {

const QDateTime submittedAt(QDate(2026, 7, 19), QTime(12, 30, 5, 750), QTimeZone::utc());

FeedbackEnvironment environment() {
    return FeedbackEnvironment{"1.4.0",  "42",    "com.kestovar.tallix", "Debian GNU/Linux 12 (bookworm)",
                               "x86_64", "de_DE", {"de-DE", "en-US"}};
}

} // namespace

TEST(FeedbackSubmission, IsBuiltFromTheDraftAndTheEnvironment) {
    const FeedbackSubmission submission =
        FeedbackSubmission::make({" \n\tThe rail is great.\u2028\n "}, submittedAt, environment());
    EXPECT_EQ(submission.content, "The rail is great.");
    EXPECT_EQ(submission.platform, "Linux");
    EXPECT_EQ(submission.language, "de-DE");

    const QJsonObject json = QJsonDocument::fromJson(submission.encoded()).object();
    EXPECT_EQ(json.keys(), QStringList({"appBuild", "appBundleIdentifier", "appVersion", "architecture",
                                        "content", "language", "locale", "platform", "schemaVersion",
                                        "submittedAt", "systemVersion"}));
    EXPECT_EQ(json.value("schemaVersion"), 1);
    EXPECT_EQ(json.value("submittedAt"), "2026-07-19T12:30:05Z");
    EXPECT_EQ(json.value("systemVersion"), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(json.value("architecture"), "x86_64");
    EXPECT_EQ(json.value("locale"), "de_DE");
    EXPECT_EQ(json.value("appVersion"), "1.4.0");
    EXPECT_EQ(json.value("appBuild"), "42");
    EXPECT_EQ(json.value("appBundleIdentifier"), "com.kestovar.tallix");

    FeedbackEnvironment bare = environment();
    bare.preferredLanguages.clear();
    EXPECT_EQ(FeedbackSubmission::make({"x"}, submittedAt, bare).language, "unknown");
}

TEST(FeedbackSubmission, ContentIsCutToFourThousandCharacters) {
    const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD"); // one character, four UTF-16 units
    const QString accented = QStringLiteral("e\u0301");            // one character, two code points
    const QList<std::tuple<QString, QString>> cases{
        {QString(5000, 'a'), QString(4000, 'a')},
        {thumbs.repeated(4001), thumbs.repeated(4000)},
        {accented.repeated(3999) + "xyz", accented.repeated(3999) + "x"},
        {"  " + QString(4000, 'b') + "  ", QString(4000, 'b')},
    };
    for (const auto& [draft, sent] : cases)
        EXPECT_EQ(FeedbackSubmission::make({draft}, submittedAt, environment()).content, sent);
}

TEST(FeedbackEnvironment, ReadsTheBundleWithItsFallbacks) {
    const ApplicationBundle empty{"/x/build", {}};
    const FeedbackEnvironment fallback = FeedbackEnvironment::of(empty);
    EXPECT_EQ(fallback.appVersion, "Development build");
    EXPECT_EQ(fallback.appBuild, "unknown");
    EXPECT_EQ(fallback.appBundleIdentifier, "com.kestovar.tallix");
    EXPECT_EQ(fallback.architecture, QSysInfo::buildCpuArchitecture());
    EXPECT_NE(fallback.architecture, "arm64");
    EXPECT_EQ(fallback.systemVersion, QSysInfo::prettyProductName());

    const ApplicationBundle emptyTexts{
        "/x/Tallix.app", {{ApplicationBundle::versionKey, ""}, {ApplicationBundle::buildKey, 7}}};
    EXPECT_EQ(FeedbackEnvironment::appVersionOf(emptyTexts), "");
    EXPECT_EQ(FeedbackEnvironment::appBuildOf(emptyTexts), "unknown");
}

namespace {

class FeedbackClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testTLSIdentity())
            GTEST_SKIP() << "openssl could not make the test certificate";
        server.emplace(*testTLSIdentity());
    }

    void answer(int status, const QByteArray& body, const QByteArray& headers = {}) {
        server->respond = [=](QTcpSocket* socket, const QByteArray&) {
            answerAndClose(socket, status, body, headers);
        };
    }

    Awaited<FeedbackReceipt> send() {
        const FeedbackClient client{server->url("/project/tallix/api/v1/feedback"),
                                    std::make_shared<RelayHTTPSession>()};
        return awaitOutcome(client.submit(FeedbackSubmission::make({"Hello"}, submittedAt, environment())));
    }

    std::optional<LoopbackHTTPServer> server;
};

} // namespace

TEST_F(FeedbackClientTest, PostsJSONAndReturnsTheReceipt) {
    answer(201, R"({"id":"fb_123","receivedAt":"2026-07-19T12:30:07Z","extra":true})");
    const auto outcome = send();
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(outcome.value->id, "fb_123");
    EXPECT_EQ(outcome.value->receivedAt, QDateTime(QDate(2026, 7, 19), QTime(12, 30, 7), QTimeZone::utc()));

    const LoopbackHTTPRequest request = server->request(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/project/tallix/api/v1/feedback");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_FALSE(request.header("Authorization"));
    EXPECT_EQ(QJsonDocument::fromJson(request.body).object().value("content"), "Hello");
}

TEST_F(FeedbackClientTest, AnswersThatAreNotReceiptsFailAsDecodingErrors) {
    for (const QByteArray& body : {QByteArray(R"({"id":"fb_1"})"),
                                   QByteArray(R"({"id":"fb_1","receivedAt":"2026-07-19T12:30:07.250Z"})"),
                                   QByteArray("<html>OK</html>")}) {
        SCOPED_TRACE(body.toStdString());
        answer(200, body);
        EXPECT_TRUE(send().errorAs<RelayDecodingError>());
    }
}

TEST_F(FeedbackClientTest, RefusalsCarryTheServersCleanedMessage) {
    const QString fallback = QStringLiteral("Feedback could not be sent.");
    const QList<std::tuple<const char*, int, QByteArray, QByteArray, QString>> cases{
        {"429 on several lines",
         429,
         R"({"error":"Too many messages.\nTry again\r\nlater."})",
         {},
         "Too many messages. Try again later."},
        {"500 with a long message",
         500,
         "{\"error\":\"" + QByteArray(250, 'e') + "\"}",
         {},
         QString(200, 'e')},
        {"500 HTML", 500, "<html><body>Internal error</body></html>", {}, fallback},
        {"400 without error", 400, R"({"message":"nope"})", {}, fallback},
        {"error not text", 422, R"({"error":5})", {}, fallback},
        {"blank error", 422, R"({"error":" \n "})", {}, fallback},
        {"302 redirect", 302, {}, "Location: https://elsewhere.example/feedback\r\n", fallback},
    };
    for (const auto& [name, status, body, headers, text] : cases) {
        SCOPED_TRACE(name);
        answer(status, body, headers);
        const auto error = send().errorAs<FeedbackSubmissionError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), FeedbackSubmissionError::Kind::server);
        EXPECT_EQ(error->message(), text);
    }
    EXPECT_EQ(server->requests.size(), 7) << "a redirect is not followed";
}

TEST_F(FeedbackClientTest, TransportFailuresAndHugeAnswersAreNotReceipts) {
    server->respond = [](QTcpSocket* socket, const QByteArray&) { socket->disconnectFromHost(); };
    EXPECT_TRUE(send().errorAs<RelayTransportError>());

    answer(201, QByteArray(3 * 1024 * 1024, ' '));
    const auto huge = send().errorAs<FeedbackSubmissionError>();
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->message(), "The feedback server returned an invalid response.");

    const FeedbackClient plain{QUrl("http://127.0.0.1:9/feedback"), std::make_shared<RelayHTTPSession>()};
    EXPECT_TRUE(awaitOutcome(plain.submit(FeedbackSubmission::make({"x"}, submittedAt, environment())))
                    .errorAs<RelayTransportError>());
}

TEST(FeedbackClient, ProductionEndpointIsTheServiceHost) {
    EXPECT_EQ(FeedbackClient::productionURL().toString(),
              QStringLiteral(TALLIX_RELAY_HOST "/project/tallix/api/v1/feedback"));
    EXPECT_EQ(FeedbackClient::productionURL().scheme(), "https");
}
