#pragma once
// Decides which usage-limit notifications a refresh deserves: a threshold event when
// a window's usage climbs into a new step of the alert interval, a reset event when
// the limit has reset. Pure and synchronous; it remembers per window what it saw last.
#include "core/domain/QuotaSnapshot.h"
#include "core/usage/UsageLimitThresholdEvent.h"

#include <QList>
#include <map>
#include <tuple>

namespace tallix {

class UsageLimitThresholdTracker {
  public:
    // stepPercent is the alert interval, 1...100 (the owner clamps it).
    explicit UsageLimitThresholdTracker(int stepPercent = 10) : m_stepPercent(stepPercent) {}

    int stepPercent() const { return m_stepPercent; }

    // Evaluates every window of every snapshot and returns the events in snapshot
    // order, primary before secondary, at most one per window. A window's first
    // reading is only a baseline; a window missing from the list is forgotten.
    QList<UsageLimitThresholdEvent> events(const QList<QuotaSnapshot>& snapshots);

    // True when the reset time moved ahead by at least half the window (never less
    // than 60 s); false when either time is absent.
    static bool resetDateAdvanced(const std::optional<QDateTime>& from, const std::optional<QDateTime>& to,
                                  std::optional<int> windowDurationMinutes);

  private:
    struct WindowKey {
        AIToolID toolID;
        QString bucketID;
        UsageLimitWindowKind windowKind;
        friend bool operator<(const WindowKey& a, const WindowKey& b) {
            return std::tie(a.toolID, a.bucketID, a.windowKind) <
                   std::tie(b.toolID, b.bucketID, b.windowKind);
        }
    };

    struct Observation {
        double usedPercent = 0;
        int band = 0;
        int highWaterBand = 0; // highest band announced or passed since the last reset
        std::optional<QDateTime> resetAt;
        std::optional<int> availableResetCount;
        bool pendingReset = false;       // usage fell; an advance of the reset time confirms it
        bool pendingResetCredit = false; // a credit was spent; a fall of usage confirms it
    };

    struct Window {
        WindowKey key;
        QString displayName;
        double usedPercent;
        double remainingPercent;
        std::optional<QDateTime> resetAt;
        std::optional<int> windowDurationMinutes;
        std::optional<int> availableResetCount;
        QString tag;
    };

    std::optional<UsageLimitThresholdEvent> evaluate(const Window& window);

    int m_stepPercent;
    std::map<WindowKey, Observation> m_observations;
};

} // namespace tallix
