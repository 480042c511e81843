#include "core/async/WhenAll.h"
#include "core/async/VirtualClock.h"

#include "AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;
using tallix::VirtualClock;

namespace {

const QDateTime kWhenAllStart = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);

QCoro::Task<int> after(VirtualClock* clock, std::chrono::seconds d, int value, QList<int>* finishOrder) {
    co_await clock->sleep(d);
    finishOrder->append(value);
    if (value < 0)
        throw std::runtime_error("failed " + std::to_string(value));
    co_return value;
}

QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    }
}

} // namespace

TEST(WhenAll, RunsSideBySideAndKeepsMixedResultsByIndex) {
    VirtualClock clock(kWhenAllStart);
    QList<int> finishOrder;
    std::vector<QCoro::Task<int>> tasks;
    tasks.push_back(after(&clock, 3s, 1, &finishOrder));
    tasks.push_back(after(&clock, 1s, -2, &finishOrder));
    tasks.push_back(after(&clock, 2s, 3, &finishOrder));
    tasks.push_back(after(&clock, 0s, -4, &finishOrder)); // fails before any suspension
    auto all = tallix::whenAll(std::move(tasks));
    EXPECT_FALSE(all.isReady());

    // Concurrent: all three sleeps are pending at once and end within 3 s.
    EXPECT_EQ(clock.pendingCount(), 3);
    clock.advance(3s);
    ASSERT_TRUE(all.isReady());
    EXPECT_EQ(finishOrder, (QList<int>{-4, -2, 3, 1}));

    const auto outcomes = tallix::test::awaitOrThrow(std::move(all));
    ASSERT_EQ(outcomes.size(), 4);
    EXPECT_EQ(outcomes[0].value, 1);
    EXPECT_FALSE(outcomes[0].error);
    EXPECT_FALSE(outcomes[1].value);
    EXPECT_EQ(errorText(outcomes[1].error), "failed -2");
    EXPECT_EQ(outcomes[2].value, 3);
    EXPECT_TRUE(outcomes[2].succeeded());
    EXPECT_EQ(errorText(outcomes[3].error), "failed -4");
}

TEST(WhenAll, VoidTasksAndEmptyList) {
    VirtualClock clock(kWhenAllStart);
    auto work = [](VirtualClock* c, bool fail) -> QCoro::Task<void> {
        co_await c->sleep(1s);
        if (fail)
            throw std::runtime_error("boom");
    };
    std::vector<QCoro::Task<void>> tasks;
    tasks.push_back(work(&clock, true));
    tasks.push_back(work(&clock, false));
    auto all = tallix::whenAll(std::move(tasks));
    clock.advance(1s);
    const auto outcomes = tallix::test::awaitOrThrow(std::move(all));
    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_FALSE(outcomes[0].succeeded());
    EXPECT_TRUE(outcomes[1].succeeded());

    EXPECT_TRUE(tallix::test::awaitOrThrow(tallix::whenAll(std::vector<QCoro::Task<int>>{})).isEmpty());
}
