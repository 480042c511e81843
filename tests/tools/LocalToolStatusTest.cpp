#include "core/tools/LocalToolStatus.h"
#include "core/async/ResumeOnce.h"
#include "core/tools/LocalToolStatusRegistry.h"
#include "core/tools/LocalToolUsageError.h"
#include "core/tools/TallixUserAgent.h"

#include "support/AwaitTask.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace tallix;
using E = LocalToolUsageError;
using S = LocalToolStatus::Case;

TEST(LocalToolUsageErrorTest, MessagesCarryTheirStatusInDecimal) {
    EXPECT_EQ(E::http(500).message(), "The provider returned HTTP 500");
    EXPECT_EQ(E::keychain(-25300).message(), "Keychain read failed (-25300)");
    EXPECT_EQ(E(E::Case::timedOut).message(), "The provider did not respond in time");
    EXPECT_STREQ(E(E::Case::rateLimited).what(), "The provider is rate limiting usage checks");
}

TEST(LocalToolUsageErrorTest, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(E::http(500), E::http(500));
    EXPECT_FALSE(E::http(500) == E::http(503));
    EXPECT_FALSE(E::http(0) == E(E::Case::invalidResponse));
}

TEST(LocalToolStatusTest, ErrorsMapToTheirOwnStatusOrToFailedWithTheirText) {
    struct Row {
        E error;
        LocalToolStatus expected;
    };
    const Row rows[] = {
        {E(E::Case::notInstalled), S::notInstalled},
        {E(E::Case::notSignedIn), S::signedOut},
        {E(E::Case::credentialExpired), S::credentialExpired},
        {E(E::Case::missingScope), S::missingScope},
        {E(E::Case::rateLimited), S::rateLimited},
        {E(E::Case::keychainAccessDenied), S::keychainAccessDenied},
        {E::http(503), LocalToolStatus::failed("The provider returned HTTP 503")},
        {E::keychain(-25300), LocalToolStatus::failed("Keychain read failed (-25300)")},
        {E(E::Case::invalidResponse),
         LocalToolStatus::failed("The provider returned an unexpected response")},
        {E(E::Case::timedOut), LocalToolStatus::failed("The provider did not respond in time")},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(LocalToolStatus::fromError(row.error), row.expected) << row.error.what();
        EXPECT_EQ(LocalToolStatus::fromError(std::make_exception_ptr(row.error)), row.expected)
            << row.error.what();
    }
    EXPECT_EQ(LocalToolStatus::fromError(std::runtime_error("socket closed")),
              LocalToolStatus::failed("socket closed"));
}

TEST(LocalToolStatusRegistryTest, PublishesOnlyRealChanges) {
    LocalToolStatusRegistry registry;
    QSignalSpy changed(&registry, &LocalToolStatusRegistry::statusesChanged);
    const auto cursor = AIToolID::cursor();

    EXPECT_TRUE(registry.statuses().isEmpty());
    EXPECT_EQ(registry.status(cursor), S::unknown);

    registry.report(S::connected, cursor);
    registry.report(S::connected, cursor);
    EXPECT_EQ(changed.count(), 1);

    registry.report(LocalToolStatus::failed("The provider returned HTTP 500"), cursor);
    registry.report(LocalToolStatus::failed("The provider returned HTTP 500"), cursor);
    registry.report(LocalToolStatus::failed("The provider returned HTTP 502"), cursor);
    EXPECT_EQ(changed.count(), 3);

    registry.report(S::connected, AIToolID::grok());
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(registry.status(cursor), LocalToolStatus::failed("The provider returned HTTP 502"));
    EXPECT_EQ(registry.statuses().size(), 2);
}

TEST(TallixUserAgentTest, ShortVersionFallsBackToDev) {
    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(TallixUserAgent::shortVersion(), "dev");
    QCoreApplication::setApplicationVersion("1.4.2");
    EXPECT_EQ(TallixUserAgent::shortVersion(), "1.4.2");
    QCoreApplication::setApplicationVersion(saved);
}

namespace {
QCoro::Task<int> awaitOnce(std::shared_ptr<ResumeOnce<int>> once) {
    co_return co_await once->wait();
}
} // namespace

TEST(ResumeOnceTest, TheWaiterReceivesOnlyTheFirstValue) {
    // Resumed while waiting.
    auto once = ResumeOnce<int>::make();
    auto waiting = awaitOnce(once);
    EXPECT_TRUE(once->resume(1));
    EXPECT_FALSE(once->resume(2));
    EXPECT_EQ(test::await(std::move(waiting)), 1);

    // Resumed before the wait began.
    auto early = ResumeOnce<int>::make();
    EXPECT_TRUE(early->resume(7));
    EXPECT_FALSE(early->resume(8));
    EXPECT_EQ(test::await(awaitOnce(early)), 7);
}

TEST(ResumeOnceTest, AResumeFromAnotherThreadContinuesTheWaiterOnItsOwnThread) {
    auto once = ResumeOnce<int>::make();
    QThread* resumedOn = nullptr;
    auto waiting = [](std::shared_ptr<ResumeOnce<int>> o, QThread** where) -> QCoro::Task<int> {
        const int value = co_await o->wait();
        *where = QThread::currentThread();
        co_return value;
    }(once, &resumedOn);

    std::unique_ptr<QThread> racer(QThread::create([once] {
        once->resume(3);
        once->resume(4);
    }));
    racer->start();
    racer->wait();
    EXPECT_EQ(test::await(std::move(waiting)), 3);
    EXPECT_EQ(resumedOn, QThread::currentThread());
}
