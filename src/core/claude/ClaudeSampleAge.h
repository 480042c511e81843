#pragma once

#include <QDateTime>

namespace tallix::ClaudeSampleAge {

// A usage sample dated in the future or more than 30 minutes old is never shown.
inline constexpr qint64 maximumMilliseconds = 1800 * 1000;

inline bool isFresh(const QDateTime& recorded, const QDateTime& now) {
    const qint64 age = recorded.msecsTo(now);
    return age >= 0 && age <= maximumMilliseconds;
}

} // namespace tallix::ClaudeSampleAge
