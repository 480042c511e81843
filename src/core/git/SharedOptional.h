#pragma once
// An optional whose value is held apart, shared by its copies until one changes it (as Qt's
// implicitly shared values are): a pointer where std::optional holds the whole value. For the
// facts of a row that few rows have: tens of thousands of rows each paid for them in full.
// Reads like std::optional; a change through a copy that shares the value copies it first.
#include <QSharedData>
#include <QSharedDataPointer>

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace tallix {

template <class T> class SharedOptional {
    struct Held : QSharedData {
        template <class... Args>
        explicit Held(std::in_place_t, Args&&... args) : value(std::forward<Args>(args)...) {}
        T value;
    };

  public:
    using value_type = T;

    SharedOptional() noexcept = default;
    SharedOptional(std::nullopt_t) noexcept {}
    SharedOptional(const T& value) : m_held(new Held(std::in_place, value)) {}
    SharedOptional(T&& value) : m_held(new Held(std::in_place, std::move(value))) {}
    template <class U>
        requires(!std::same_as<std::remove_cvref_t<U>, SharedOptional> &&
                 !std::same_as<std::remove_cvref_t<U>, T> &&
                 !std::same_as<std::remove_cvref_t<U>, std::nullopt_t> &&
                 !std::same_as<std::remove_cvref_t<U>, std::optional<T>> && std::constructible_from<T, U &&>)
    SharedOptional(U&& value) : m_held(new Held(std::in_place, std::forward<U>(value))) {}
    SharedOptional(const std::optional<T>& value) {
        if (value)
            m_held = new Held(std::in_place, *value);
    }
    SharedOptional(std::optional<T>&& value) {
        if (value)
            m_held = new Held(std::in_place, std::move(*value));
    }

    SharedOptional& operator=(std::nullopt_t) noexcept {
        reset();
        return *this;
    }
    template <class U>
        requires(!std::same_as<std::remove_cvref_t<U>, SharedOptional> &&
                 std::constructible_from<SharedOptional, U &&>)
    SharedOptional& operator=(U&& value) {
        return *this = SharedOptional(std::forward<U>(value));
    }

    bool has_value() const noexcept { return bool(m_held); }
    explicit operator bool() const noexcept { return bool(m_held); }
    void reset() noexcept { m_held.reset(); }
    template <class... Args> T& emplace(Args&&... args) {
        m_held = new Held(std::in_place, std::forward<Args>(args)...);
        return m_held->value;
    }

    // Unchecked, as std::optional's.
    const T& operator*() const { return m_held->value; }
    T& operator*() { return m_held->value; }
    const T* operator->() const { return &m_held->value; }
    T* operator->() { return &m_held->value; }
    const T& value() const {
        if (!m_held)
            throw std::bad_optional_access();
        return m_held->value;
    }
    T& value() {
        if (!m_held)
            throw std::bad_optional_access();
        return m_held->value;
    }
    template <class U> T value_or(U&& fallback) const {
        return m_held ? m_held->value : static_cast<T>(std::forward<U>(fallback));
    }

    operator std::optional<T>() const& { return m_held ? std::optional<T>(m_held->value) : std::nullopt; }
    std::optional<T> toOptional() const { return *this; }

    friend bool operator==(const SharedOptional& a, const SharedOptional& b) {
        if (a.m_held.constData() == b.m_held.constData())
            return true;
        return a.m_held && b.m_held && a.m_held->value == b.m_held->value;
    }
    friend bool operator==(const SharedOptional& a, std::nullopt_t) noexcept { return !a; }
    friend bool operator==(const SharedOptional& a, const std::optional<T>& b) {
        return a ? b && *a == *b : !b;
    }
    friend bool operator==(const SharedOptional& a, const T& b) { return a && *a == b; }

  private:
    QSharedDataPointer<Held> m_held;
};

} // namespace tallix
