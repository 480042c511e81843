#pragma once
// What a clear review reads of its rows before its sheet opens: each row's group and tick, and
// each group's rows in the order it lists them with their ids, the keys its column shows them by.
// It is made in one piece of work that reads every row, which a review opened from the page runs
// off the main thread; the sheet then costs what it shows, however many rows the review holds.
#include "core/async/RunOnPool.h"
#include "core/branches/ClearGroup.h"
#include "core/cleanup/ClearReviewTicks.h"
#include "core/cleanup/ReviewRequests.h"

#include <QStringList>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace tallix {

struct ClearReviewListing {
    // The group's rows by their places in the review, in listing order, and their ids in it.
    std::vector<qsizetype> places;
    QStringList ids;
};

struct ClearReviewReading {
    ClearReviewRequest request;
    ClearReviewTicks ticks;
    // By group; empty for a group without rows. Shared, as the sheet's rows keep what they list.
    std::array<std::shared_ptr<const ClearReviewListing>, allClearGroups.size()> listings;

    ClearReviewReading() = default;
    // Reads the request's rows on the calling thread, which may be any: the rows are shared, and
    // only read.
    explicit ClearReviewReading(ClearReviewRequest request);

    std::shared_ptr<const ClearReviewListing> listing(ClearGroup group) const {
        return listings[size_t(group)];
    }

    // The reading of request, made on pool() and awaited.
    static QCoro::Task<ClearReviewReading> read(ClearReviewRequest request);
    // Threads of the readings' own: a scan hands the shared pool enough work to hold every thread
    // of it for seconds, and a review is read while the user waits for it. Never destroyed, as a
    // pool's destructor waits for its jobs.
    static QThreadPool* pool();

    // The rows readings made on the main thread read since the process began: the page reads none
    // there.
    static quint64 rowsReadOnMainThread();
};

namespace detail {

// Called as each reading starts, on the thread that makes it, where a test holds it at a gate;
// none otherwise.
inline std::atomic<void (*)()> readingWatch{nullptr};

} // namespace detail

} // namespace tallix
