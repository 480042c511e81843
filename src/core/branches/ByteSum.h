#pragma once
// Totals of many measured sizes: a corrupt or hostile size must not wrap a sum around, and
// signed overflow is undefined, so each addition holds at the 64-bit limit it would pass.
#include <QtGlobal>

#include <limits>

namespace tallix::ByteSum {

inline qint64 add(qint64 sum, qint64 term) {
    qint64 result = 0;
    if (__builtin_add_overflow(sum, term, &result))
        return term > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return result;
}

// Memory counts are unsigned; the views write them capped at the signed maximum anyway.
inline quint64 add(quint64 sum, quint64 term) {
    quint64 result = 0;
    if (__builtin_add_overflow(sum, term, &result))
        return std::numeric_limits<quint64>::max();
    return result;
}

// A total that sizes come into and go out of in any order, as rows come and go: exact whatever
// the sizes (128 bits hold any sum of 64-bit sizes a list can hold), read at the 64-bit limit
// it passes, as add would have held it.
class Total {
  public:
    void add(qint64 term) { m_sum += term; }
    void remove(qint64 term) { m_sum -= term; }
    void add(const Total& other) { m_sum += other.m_sum; }
    qint64 value() const {
        return m_sum > std::numeric_limits<qint64>::max()   ? std::numeric_limits<qint64>::max()
               : m_sum < std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::min()
                                                            : qint64(m_sum);
    }

    friend bool operator==(const Total&, const Total&) = default;

  private:
    __int128 m_sum = 0;
};

} // namespace tallix::ByteSum
