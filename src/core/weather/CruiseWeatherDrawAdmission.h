#pragma once
// At most two weather frames in flight; a request beyond that is remembered as one pending
// redraw that the next completion performs. The render thread's completion and the main
// thread's requests meet only here, under the lock.
#include <mutex>

namespace tallix {

class CruiseWeatherDrawAdmission {
  public:
    static constexpr int maxInFlight = 2;

    // True when the frame may be drawn (counted in flight); false leaves a pending redraw.
    bool admit();
    // A frame that could not be drawn after admission: frees its place; a redraw is pending
    // exactly when others are still in flight (their completion retries).
    void abandon();
    // A frame finished: frees its place; true when a redraw was pending (and clears it).
    bool complete();

    int inFlight() const;
    bool pending() const;

  private:
    mutable std::mutex m_lock;
    int m_inFlight = 0;
    bool m_pending = false;
};

} // namespace tallix
