// The update transport's deadlines against an HTTPS test server that never falls silent.
#include "FakeUpdateService.h"

#include "core/network/CappedReply.h"
#include "core/update/UpdateSession.h"

#include "support/AwaitTask.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallix;
using namespace std::chrono_literals;

// A server that sends a byte now and then never lets the silence time-out pass: the
// manifest's and the archive's deadlines end them.
TEST(UpdateSessionDeadlineTest, AServerThatTricklesEndsAtTheDeadline) {
    if (!test::testTLSIdentity())
        GTEST_SKIP() << "openssl could not make the test certificate";
    test::FakeUpdateService service(*test::testTLSIdentity());
    const auto trickle = [](QTcpSocket* socket) {
        test::answerInTrickles(socket, "HTTP/1.1 200 OK\r\n", 20s);
    };
    service.on(QStringLiteral("/manifest.json"), trickle);
    service.on(QStringLiteral("/Tallix.tar.gz"), trickle);
    UpdateSessionLimits limits;
    limits.manifestTimeout = 10s;
    limits.downloadTimeout = 10s;
    limits.manifestDeadline = 500ms;
    limits.downloadDeadline = 500ms;
    UpdateSession session(limits);

    EXPECT_EQ(test::await(session.fetch(service.url(QStringLiteral("/manifest.json")))).outcome,
              UpdateSessionReply::Outcome::timedOut);
    QTemporaryDir folder;
    EXPECT_EQ(test::await(session.download(service.url(QStringLiteral("/Tallix.tar.gz")),
                                           folder.filePath(QStringLiteral("archive"))))
                  .outcome,
              UpdateSessionReply::Outcome::timedOut);
}

// Fetches that end at their deadline let their connections go: after more of them than the
// manager keeps connections per host, the next check's fetch still goes out.
TEST(UpdateSessionDeadlineTest, FetchesGoOnAfterAnyNumberOfTimedOutOnes) {
    if (!test::testTLSIdentity())
        GTEST_SKIP() << "openssl could not make the test certificate";
    test::FakeUpdateService service(*test::testTLSIdentity());
    service.on(QStringLiteral("/trickle.json"),
               [](QTcpSocket* socket) { test::answerInTrickles(socket, "HTTP/1.1 200 OK\r\n"); });
    service.serve(QStringLiteral("/manifest.json"), 200, "{}");
    const auto manager = makeNetworkAccessManager();
    UpdateSessionLimits hasty;
    hasty.manifestTimeout = 10s;
    hasty.manifestDeadline = 100ms;
    UpdateSession abandoned(hasty, manager);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(test::await(abandoned.fetch(service.url(QStringLiteral("/trickle.json")))).outcome,
                  UpdateSessionReply::Outcome::timedOut)
            << "fetch " << i;
    EXPECT_TRUE(test::spinUntil([&] { return service.openConnections() == 0; }))
        << service.openConnections() << " connections are still open";

    UpdateSessionLimits patientLimits;
    patientLimits.manifestDeadline = 20s; // passed only by a fetch never sent
    UpdateSession patient(patientLimits, manager);
    const UpdateSessionReply reply =
        test::await(patient.fetch(service.url(QStringLiteral("/manifest.json"))));
    EXPECT_TRUE(reply.isOK()) << "the fetch after them got no answer";
    EXPECT_EQ(reply.body, QByteArray("{}"));
}
