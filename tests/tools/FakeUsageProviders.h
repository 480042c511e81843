#pragma once
// Scripted usage sources for tests of the pacing and merging layers. Each reading
// takes `delay` on the given clock, then answers `result` or throws `error`.
#include "core/async/AsyncChannel.h"
#include "core/async/Clock.h"
#include "core/domain/LocalUsageProviding.h"
#include "core/domain/ThrottledUsageProviding.h"

#include <QTimeZone>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace tallix::test {

inline QuotaSnapshot snapshot(const QString& id, const QString& tool = "chatGPT") {
    QuotaSnapshot s;
    s.id = id;
    s.toolID = AIToolID(tool);
    s.displayName = id;
    s.usedPercent = 10;
    s.remainingPercent = 90;
    s.updatedAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    return s;
}

inline AccountUsageResult signedIn(std::initializer_list<QString> ids, const QString& tool = "chatGPT") {
    QList<QuotaSnapshot> list;
    for (const QString& id : ids)
        list.append(snapshot(id, tool));
    return AccountUsageResult::authenticated(list);
}

class FakeUsageProvider : public virtual CodexUsageProviding {
  public:
    explicit FakeUsageProvider(std::shared_ptr<Clock> clock = Clock::live()) : clock(std::move(clock)) {}

    std::shared_ptr<Clock> clock;
    std::chrono::milliseconds delay{0};
    std::optional<AccountUsageResult> result = AccountUsageResult::authenticated({});
    std::exception_ptr error;
    int refreshCount = 0;
    int stopCount = 0;
    // Every list sent here is pushed to the updates() subscribers.
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> pushes = AsyncChannel<QList<QuotaSnapshot>>::create();
    // Names of calls, in order, shared between fakes to check ordering.
    std::shared_ptr<QStringList> journal;
    QString name;

    template <class E> void fail(E e) { error = std::make_exception_ptr(std::move(e)); }
    void succeed(AccountUsageResult r) {
        result = std::move(r);
        error = nullptr;
    }

    QCoro::Task<AccountUsageResult> refresh() override { return answer("refresh"); }
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() override { return pushes; }
    QCoro::Task<void> stop() override {
        ++stopCount;
        note("stop");
        co_return;
    }

  protected:
    void note(const char* what) {
        if (journal)
            journal->append(name + ":" + what);
    }

    QCoro::Task<AccountUsageResult> answer(const char* what) {
        note(what);
        ++refreshCount;
        const auto e = error;
        const auto r = result;
        if (delay > std::chrono::milliseconds(0))
            co_await clock->sleep(delay);
        if (e)
            std::rethrow_exception(e);
        co_return *r;
    }
};

// A source that can also read local files.
class FakeLocalUsageProvider : public FakeUsageProvider, public LocalUsageProviding {
  public:
    using FakeUsageProvider::FakeUsageProvider;
    using FakeUsageProvider::refresh;
    using FakeUsageProvider::stop;
    using FakeUsageProvider::updates;

    std::optional<AccountUsageResult> localResult;
    int localCount = 0;

    QCoro::Task<std::optional<AccountUsageResult>> refreshLocalUsage() override {
        ++localCount;
        note("local");
        co_return std::optional<AccountUsageResult>(localResult); // a copy: co_return moves from lvalues
    }
};

// A paced source as the composite sees one: tells manual from automatic readings.
class FakePacedUsageProvider : public FakeLocalUsageProvider, public ThrottledUsageProviding {
  public:
    using FakeLocalUsageProvider::FakeLocalUsageProvider;
    using FakeUsageProvider::stop;
    using FakeUsageProvider::updates;

    int manualCount = 0;

    QCoro::Task<AccountUsageResult> refresh() override { return answer("automatic"); }
    QCoro::Task<AccountUsageResult> refresh(bool manual) override {
        if (!manual)
            return answer("automatic");
        ++manualCount;
        return answer("manual");
    }
};

} // namespace tallix::test
