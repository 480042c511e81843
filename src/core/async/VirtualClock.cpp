#include "core/async/VirtualClock.h"

#include <QPointer>

#include <coroutine>
#include <map>

namespace tallix {

using std::chrono::milliseconds;

namespace {
struct TimerState;
}

struct VirtualClock::Core {
    // Entries are ordered by due time on the elapsed timeline, then by scheduling order.
    using Key = std::pair<qint64, quint64>;
    struct Entry {
        std::coroutine_handle<> sleeper;
        QMetaObject::Connection cancelConnection;
        std::shared_ptr<TimerState> timer;
    };

    QDateTime base; // now() == base + elapsed
    qint64 elapsed = 0;
    quint64 sequence = 0;
    std::map<Key, Entry> entries;
    QObject context; // receiver of the cancel connections of sleeps

    Key schedule(qint64 due, Entry entry) {
        const Key key{due, sequence++};
        entries.emplace(key, std::move(entry));
        return key;
    }
};

namespace {

using Core = VirtualClock::Core;

struct TimerState {
    std::weak_ptr<Core> core;
    qint64 interval = 0;
    bool repeating = false;
    bool guarded = false;
    QPointer<QObject> context;
    std::function<void()> onFire;
    std::optional<Core::Key> key;

    void stop() {
        if (!key)
            return;
        if (auto c = core.lock())
            c->entries.erase(*key);
        key.reset();
    }
};

class VirtualTimer final : public ClockTimer {
  public:
    explicit VirtualTimer(std::shared_ptr<TimerState> state) : m_state(std::move(state)) {}
    ~VirtualTimer() override { m_state->stop(); }
    void stop() override { m_state->stop(); }
    bool isActive() const override { return m_state->key.has_value() && !m_state->core.expired(); }

  private:
    std::shared_ptr<TimerState> m_state;
};

struct VirtualSleep {
    std::shared_ptr<Core> core;
    qint64 due;
    CancelToken token;

    bool await_ready() const noexcept { return token.isCancelled(); }
    void await_suspend(std::coroutine_handle<> h) {
        // Locals only from here: onCancel may resume (and end) the coroutine at once.
        const std::shared_ptr<Core> c = core;
        const Core::Key key = c->schedule(due, Core::Entry{h, {}, {}});
        Core* raw = c.get();
        const auto connection = token.onCancel(&c->context, [raw, key, h] {
            const auto it = raw->entries.find(key);
            if (it == raw->entries.end())
                return;
            raw->entries.erase(it);
            h.resume();
        });
        if (const auto it = c->entries.find(key); it != c->entries.end())
            it->second.cancelConnection = connection;
    }
    void await_resume() const noexcept {}
};

} // namespace

VirtualClock::VirtualClock(QDateTime start) : m_core(std::make_shared<Core>()) {
    m_core->base = start.toUTC();
}

VirtualClock::~VirtualClock() {
    for (auto it = m_core->entries.begin(); it != m_core->entries.end();) {
        if (it->second.timer) {
            it->second.timer->key.reset();
            it = m_core->entries.erase(it);
        } else {
            ++it;
        }
    }
}

QDateTime VirtualClock::now() const {
    return m_core->base.addMSecs(m_core->elapsed);
}

QCoro::Task<void> VirtualClock::sleep(milliseconds d, CancelToken token) {
    if (d.count() <= 0 || token.isCancelled())
        co_return;
    std::shared_ptr<Core> core = m_core;
    const qint64 due = core->elapsed + d.count();
    co_await VirtualSleep{std::move(core), due, std::move(token)};
}

std::unique_ptr<ClockTimer> VirtualClock::startTimer(milliseconds interval, bool repeating, QObject* context,
                                                     std::function<void()> onFire) {
    auto state = std::make_shared<TimerState>();
    state->core = m_core;
    // A repeating timer needs a step forward each time or advance() would never end.
    state->interval = std::max<qint64>(interval.count(), repeating ? 1 : 0);
    state->repeating = repeating;
    state->guarded = context != nullptr;
    state->context = context;
    state->onFire = std::move(onFire);
    state->key = m_core->schedule(m_core->elapsed + state->interval, Core::Entry{{}, {}, state});
    return std::make_unique<VirtualTimer>(std::move(state));
}

void VirtualClock::advance(milliseconds d) {
    const std::shared_ptr<Core> core = m_core;
    const qint64 target = core->elapsed + std::max<qint64>(d.count(), 0);
    while (!core->entries.empty() && core->entries.begin()->first.first <= target) {
        const auto it = core->entries.begin();
        const Core::Key key = it->first;
        Core::Entry entry = std::move(it->second);
        core->entries.erase(it);
        core->elapsed = std::max(core->elapsed, key.first);
        if (entry.timer) {
            const std::shared_ptr<TimerState> timer = std::move(entry.timer);
            timer->key.reset();
            if (timer->guarded && !timer->context)
                continue;
            // Re-arm first so onFire may stop (or destroy) its own timer.
            if (timer->repeating)
                timer->key = core->schedule(key.first + timer->interval, Core::Entry{{}, {}, timer});
            timer->onFire();
        } else {
            QObject::disconnect(entry.cancelConnection);
            entry.sleeper.resume();
        }
    }
    core->elapsed = std::max(core->elapsed, target);
}

void VirtualClock::setNow(QDateTime now) {
    m_core->base = now.toUTC().addMSecs(-m_core->elapsed);
}

int VirtualClock::pendingCount() const {
    return int(m_core->entries.size());
}

std::optional<milliseconds> VirtualClock::nextDue() const {
    if (m_core->entries.empty())
        return std::nullopt;
    return milliseconds(m_core->entries.begin()->first.first - m_core->elapsed);
}

} // namespace tallix
