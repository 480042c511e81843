#include "core/async/Detached.h"
#include "core/async/AppError.h"
#include "core/async/SharedTask.h"
#include "core/async/VirtualClock.h"

#include "AsyncTestSupport.h"
#include "support/CapturedWarnings.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace std::chrono_literals;
using namespace tallix;
using tallix::test::Warnings;

namespace {

const QDateTime start = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);

struct KindError : AppError {
    enum class Kind { first, second };
    explicit KindError(Kind k) : kind(k) {}
    Kind kind;
    Kind kindOf() const { return kind; }
    QString message() const override {
        return kind == Kind::first ? "first went wrong" : "second went wrong";
    }
};

QCoro::Task<void> failAfter(VirtualClock* clock, std::chrono::milliseconds d, int* ran) {
    co_await clock->sleep(d);
    ++*ran;
    throw KindError(KindError::Kind::second);
}

QCoro::Task<void> failAtOnce() {
    throw std::runtime_error("broken at once");
    co_return;
}

QCoro::Task<int> countedRun(VirtualClock* clock, int* runs, bool fail) {
    const int run = ++*runs;
    co_await clock->sleep(5s);
    if (fail)
        throw KindError(KindError::Kind::first);
    co_return run;
}

} // namespace

TEST(Detached, EscapingErrorsEndOnlyTheirCoroutineAndAreReported) {
    Warnings warnings;
    VirtualClock clock(start);
    int ran = 0;
    runDetached(failAfter(&clock, 1s, &ran), "the first loop");
    runDetached(failAfter(&clock, 2s, &ran), "the second loop");
    runDetached(failAtOnce(), "a start");
    EXPECT_EQ(warnings.lines, QStringList{"Tallix: a start failed: broken at once"});

    clock.advance(1s);
    EXPECT_EQ(ran, 1);
    clock.advance(1s);
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(warnings.lines, (QStringList{"Tallix: a start failed: broken at once",
                                           "Tallix: the first loop failed: second went wrong",
                                           "Tallix: the second loop failed: second went wrong"}));

    // A callback from outside, run inside a loop, is contained the same way.
    runContained("the consumer", [] { throw KindError(KindError::Kind::first); });
    EXPECT_EQ(warnings.lines.last(), "Tallix: the consumer failed: first went wrong");
}

TEST(ReadError, GivesTheKindOfOneTypeOfError) {
    const auto kindOf = [](const std::exception_ptr& error) {
        return readError<KindError>(error, &KindError::kindOf);
    };
    EXPECT_EQ(kindOf(std::make_exception_ptr(KindError(KindError::Kind::second))), KindError::Kind::second);
    EXPECT_EQ(kindOf(std::make_exception_ptr(std::runtime_error("other"))), std::nullopt);
    EXPECT_EQ(kindOf(std::make_exception_ptr(42)), std::nullopt);
    EXPECT_EQ(kindOf(nullptr), std::nullopt);
    // Any reading, through a base class too.
    EXPECT_EQ(readError<AppError>(std::make_exception_ptr(KindError(KindError::Kind::first)),
                                  [](const AppError& e) { return e.message(); }),
              std::optional<QString>("first went wrong"));
}

TEST(JoinableTask, CallersJoinTheRunningOperationAndALaterCallStartsAnother) {
    VirtualClock clock(start);
    int runs = 0;
    bool fail = true;
    auto owner = std::make_unique<JoinableTask<int>>();
    const auto join = [&] { return owner->join([&] { return countedRun(&clock, &runs, fail); }); };

    auto a = join();
    auto b = join();
    EXPECT_TRUE(owner->isRunning());
    clock.advance(5s);
    EXPECT_FALSE(owner->isRunning());
    EXPECT_EQ(runs, 1);
    // Both get the one error.
    for (auto* task : {&a, &b}) {
        const auto outcome = test::awaitOutcome(std::move(*task));
        EXPECT_EQ(outcome.errorAs<KindError>()->kind, KindError::Kind::first);
    }

    // Ended: the next caller runs it again, and its joiners may outlive the owner.
    fail = false;
    auto c = join();
    auto d = join();
    owner.reset();
    clock.advance(5s);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(test::await(std::move(c)), 2);
    EXPECT_EQ(test::await(std::move(d)), 2);
}
