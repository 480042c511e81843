#include "core/weather/WeatherBuildRetry.h"

#include <algorithm>

namespace tallix {

bool WeatherBuildRetry::mayBuild(int program, const QDateTime& now) {
    const auto found = m_failures.find(program);
    if (found == m_failures.end())
        return true;
    Failure& failure = found->second;
    // A clock set back counts the waits from now.
    failure.failed = std::min(failure.failed, now);
    const qint64 absent = std::min(failure.asked, now).msecsTo(now);
    failure.asked = now;
    if (absent < m_gone.count() && failure.failed.msecsTo(now) < m_pause.count())
        return false;
    m_failures.erase(found);
    return true;
}

void WeatherBuildRetry::failed(int program, const QDateTime& now) {
    m_failures[program] = Failure{now, now};
}

} // namespace tallix
