// How a capped reply ended, for replies that end as Qt's HTTP layer may end them: a body cut
// short reported as a whole answer, or as its error status alone, and the last piece of a body
// still unread when the reply says it finished; and answers whose announced length tells no
// body (a HEAD's, a 204's, a chunked one's).
#include "core/network/CappedReply.h"

#include "support/AwaitTask.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <optional>

#include <gtest/gtest.h>

using namespace tallix;

namespace tallix {
void PrintTo(CappedReply::Ending ending, std::ostream* out) {
    constexpr const char* names[] = {"complete", "timedOut", "failed", "cutShort"};
    *out << names[int(ending)];
}
} // namespace tallix

namespace {

// The request a staged reply answers, and the transfer coding its answer names.
struct StagedRequest {
    QNetworkAccessManager::Operation operation = QNetworkAccessManager::GetOperation;
    QByteArray customVerb;
    QByteArray transferEncoding;
};

// A reply whose status, announced length, pieces of body and ending are set by the test.
class StagedReply : public QNetworkReply {
  public:
    StagedReply(std::optional<int> status, std::optional<qint64> announced, const StagedRequest& staged) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1/usage")));
        if (!staged.customVerb.isEmpty())
            request.setAttribute(QNetworkRequest::CustomVerbAttribute, staged.customVerb);
        setRequest(request);
        setOperation(staged.operation);
        setUrl(request.url());
        if (status)
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, *status);
        if (announced)
            setHeader(QNetworkRequest::ContentLengthHeader, *announced);
        if (!staged.transferEncoding.isEmpty())
            setRawHeader("Transfer-Encoding", staged.transferEncoding);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // Bytes that came; readyRead tells of them only when `told`.
    void arrive(const QByteArray& data, bool told) {
        m_pending += data;
        if (told)
            emit readyRead();
    }

    void end(NetworkError error) {
        if (error != NoError)
            setError(error, QStringLiteral("staged"));
        setFinished(true);
        emit finished();
    }

    void abort() override {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_pending.size() + QNetworkReply::bytesAvailable(); }

  protected:
    qint64 readData(char* data, qint64 maximum) override {
        const qint64 size = std::min<qint64>(maximum, m_pending.size());
        std::copy_n(m_pending.constData(), size, data);
        m_pending.remove(0, size);
        return size;
    }

  private:
    QByteArray m_pending;
};

struct Case {
    const char* name;
    std::optional<int> status;
    std::optional<qint64> announced;
    QByteArray told;   // the body's pieces readyRead tells of
    QByteArray untold; // then the last piece, still unread when the reply finishes
    QNetworkReply::NetworkError error;
    CappedReply::Ending ending;
    StagedRequest request = {};
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class CappedReplyEndingTest : public ::testing::TestWithParam<Case> {};

QCoro::Task<void> finished(CappedReply& reply) {
    co_await reply.finished();
}

} // namespace

TEST_P(CappedReplyEndingTest, TheAnnouncedLengthDecidesForEveryStatus) {
    const Case& c = GetParam();
    auto* staged = new StagedReply(c.status, c.announced, c.request);
    CappedReply reply(staged, 1024, {});
    // After the await has begun, as the network delivers.
    QTimer::singleShot(0, staged, [&c, staged] {
        staged->arrive(c.told, true);
        staged->arrive(c.untold, false);
        staged->end(c.error);
    });
    test::await(finished(reply));

    EXPECT_EQ(reply.ending(), c.ending);
    EXPECT_EQ(reply.received(), c.told.size() + c.untold.size());
    EXPECT_EQ(reply.takeBody(), c.told + c.untold);
}

using Ending = CappedReply::Ending;
using Error = QNetworkReply::NetworkError;

INSTANTIATE_TEST_SUITE_P(
    Endings, CappedReplyEndingTest,
    ::testing::Values(
        Case{"OkCutShortToldAsFinishedWithoutError",
             200,
             100,
             "partial",
             {},
             Error::NoError,
             Ending::cutShort},
        Case{"OkWholeItsLastPieceUnreadWhenFinished", 200, 7, "par", "tial", Error::NoError,
             Ending::complete},
        Case{"OkWithNoAnnouncedLength", 200, std::nullopt, "partial", {}, Error::NoError, Ending::complete},
        Case{"NotFoundCutShortToldAsItsStatusAlone",
             404,
             100,
             "partial",
             {},
             Error::ContentNotFoundError,
             Ending::cutShort},
        Case{"NotFoundWholeItsLastPieceUnreadWhenFinished", 404, 7, "par", "tial",
             Error::ContentNotFoundError, Ending::complete},
        Case{"NoAnswer", std::nullopt, std::nullopt, {}, {}, Error::ConnectionRefusedError, Ending::failed},
        // Answers whose Content-Length tells no body's length.
        Case{"HeadWithTheLengthOfWhatAGetWouldBring",
             200,
             100,
             {},
             {},
             Error::NoError,
             Ending::complete,
             {QNetworkAccessManager::HeadOperation}},
        Case{"HeadAsACustomVerb",
             200,
             100,
             {},
             {},
             Error::NoError,
             Ending::complete,
             {QNetworkAccessManager::CustomOperation, "HEAD"}},
        Case{"CustomVerbCutShort",
             200,
             100,
             "partial",
             {},
             Error::NoError,
             Ending::cutShort,
             {QNetworkAccessManager::CustomOperation, "POST"}},
        Case{"InformationalWithALength", 101, 100, {}, {}, Error::NoError, Ending::complete},
        Case{"NoContentWithALength", 204, 100, {}, {}, Error::NoError, Ending::complete},
        Case{"NotModifiedWithALength", 304, 100, {}, {}, Error::NoError, Ending::complete},
        Case{"ChunkedWithALengthItOverrides",
             200,
             100,
             "partial",
             {},
             Error::NoError,
             Ending::complete,
             {QNetworkAccessManager::GetOperation, {}, "chunked"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
