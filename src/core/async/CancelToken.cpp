#include "core/async/CancelToken.h"

namespace tallix {

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

void CancelToken::cancel() const {
    // Callbacks may drop the last other handle to this state while it emits.
    const std::shared_ptr<State> keep = m_state;
    {
        const std::lock_guard lock(keep->lock);
        if (keep->cancelled.exchange(true))
            return;
    }
    emit keep->notifier.cancelled();
}

bool CancelToken::isCancelled() const {
    return m_state->cancelled.load();
}

QMetaObject::Connection CancelToken::onCancel(QObject* context, std::function<void()> f) const {
    {
        const std::lock_guard lock(m_state->lock);
        if (!m_state->cancelled.load())
            return QObject::connect(&m_state->notifier, &detail::CancelNotifier::cancelled,
                                    context ? context : &m_state->notifier, std::move(f));
    }
    f();
    return {};
}

CancelToken CancelToken::child() const {
    CancelToken token;
    // The child's own notifier is the context: the link dies with the child.
    std::weak_ptr<State> weak = token.m_state;
    onCancel(&token.m_state->notifier, [weak] {
        if (auto state = weak.lock())
            CancelToken(std::move(state)).cancel();
    });
    return token;
}

} // namespace tallix
