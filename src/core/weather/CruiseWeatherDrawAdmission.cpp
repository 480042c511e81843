#include "core/weather/CruiseWeatherDrawAdmission.h"

namespace tallix {

bool CruiseWeatherDrawAdmission::admit() {
    std::lock_guard lock(m_lock);
    if (m_inFlight >= maxInFlight) {
        m_pending = true;
        return false;
    }
    ++m_inFlight;
    m_pending = false;
    return true;
}

void CruiseWeatherDrawAdmission::abandon() {
    std::lock_guard lock(m_lock);
    if (m_inFlight > 0) {
        --m_inFlight;
        m_pending = m_inFlight > 0;
    }
}

bool CruiseWeatherDrawAdmission::complete() {
    std::lock_guard lock(m_lock);
    if (m_inFlight <= 0)
        return false;
    --m_inFlight;
    const bool wasPending = m_pending;
    m_pending = false;
    return wasPending;
}

int CruiseWeatherDrawAdmission::inFlight() const {
    std::lock_guard lock(m_lock);
    return m_inFlight;
}

bool CruiseWeatherDrawAdmission::pending() const {
    std::lock_guard lock(m_lock);
    return m_pending;
}

} // namespace tallix
