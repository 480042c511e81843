#include "core/cleanup/ClearReviewReading.h"

#include "core/cleanup/ClearReviewText.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace tallix {

namespace {

std::atomic<quint64> mainThreadRows{0};

} // namespace

ClearReviewReading::ClearReviewReading(ClearReviewRequest request) : request(std::move(request)) {
    if (const auto watch = detail::readingWatch.load(std::memory_order_relaxed))
        watch();
    ticks = ClearReviewTicks(this->request.items, this->request.ticks, this->request.now);
    for (const ClearGroup group : ticks.groups()) {
        auto listing = std::make_shared<ClearReviewListing>();
        listing->places = ClearReviewText::listingOrder(ticks.rows(), ticks.places(group), &listing->ids);
        listings[size_t(group)] = std::move(listing);
    }
    if (const QCoreApplication* application = QCoreApplication::instance();
        application && QThread::currentThread() == application->thread())
        mainThreadRows.fetch_add(quint64(ticks.rows().size()), std::memory_order_relaxed);
}

QCoro::Task<ClearReviewReading> ClearReviewReading::read(ClearReviewRequest request) {
    co_return co_await detail::runIn(pool(),
                                     [request = std::move(request)] { return ClearReviewReading(request); });
}

QThreadPool* ClearReviewReading::pool() {
    static QThreadPool* const instance = [] {
        auto* made = new QThreadPool;
        // A review replaced while it is read goes on being read beside the newer one.
        made->setMaxThreadCount(2);
        made->setObjectName(QStringLiteral("clear review readings"));
        return made;
    }();
    return instance;
}

quint64 ClearReviewReading::rowsReadOnMainThread() {
    return mainThreadRows.load(std::memory_order_relaxed);
}

} // namespace tallix
