#include "ships/sprites/PaperweightShipImageCache.h"

#include "core/paperweights/RailPaperweightShipTiming.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tallix {

namespace {

QPointer<PaperweightShipImageCache>& installed() {
    static QPointer<PaperweightShipImageCache> cache;
    return cache;
}

qint64 costOf(const QImage& image) {
    return qint64(image.bytesPerLine()) * image.height();
}

} // namespace

PaperweightShipImageCache::PaperweightShipImageCache(MakeRenderer makeRenderer, std::shared_ptr<Clock> clock,
                                                     std::function<void()> giveBack, QObject* parent)
    : QObject(parent), m_makeRenderer(std::move(makeRenderer)),
      m_clock(clock ? std::move(clock) : Clock::live()), m_giveBack(std::move(giveBack)) {}

PaperweightShipImageCache::~PaperweightShipImageCache() {
    if (installed() == this)
        installed() = nullptr;
}

PaperweightShipImageCache* PaperweightShipImageCache::shared() {
    return installed();
}

void PaperweightShipImageCache::setShared(PaperweightShipImageCache* cache) {
    installed() = cache;
}

std::optional<ShipImageKey> PaperweightShipImageCache::key(PaperweightShipKind kind, QSizeF size,
                                                           double scale) {
    const double width = size.width(), height = size.height();
    if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0) ||
        !std::isfinite(scale))
        return std::nullopt;
    const double f = std::min(512.0 / std::max(width, height), std::clamp(scale, 1.0, 4.0));
    auto pixels = [](double points) {
        // Halves away from zero; sizes beyond an int are not pictures anyone asks for.
        return int(std::clamp(std::round(points), 1.0, double(std::numeric_limits<int>::max())));
    };
    return ShipImageKey{kind, pixels(width * f), pixels(height * f)};
}

ShipImageRenderer* PaperweightShipImageCache::renderer() {
    if (!m_renderer && m_makeRenderer) {
        m_renderer = m_makeRenderer();
        m_makeRenderer = nullptr;
        if (m_renderer) {
            connect(m_renderer.get(), &ShipImageRenderer::rendered, this,
                    &PaperweightShipImageCache::delivered);
            connect(m_renderer.get(), &ShipImageRenderer::availabilityKnown, this,
                    &PaperweightShipImageCache::availabilityChanged);
        }
    }
    return m_renderer.get();
}

std::optional<bool> PaperweightShipImageCache::isRendererAvailable() {
    ShipImageRenderer* drawer = renderer();
    return drawer ? drawer->isAvailable() : std::optional<bool>(false);
}

PaperweightShipImageCache::Lookup PaperweightShipImageCache::image(PaperweightShipKind kind, QSizeF size,
                                                                   double scale,
                                                                   std::optional<double> animationTime) {
    const std::optional<ShipImageKey> found = key(kind, size, scale);
    if (!found)
        return {};
    const ShipImageKey k = *found;
    const qint64 stamp = ++m_access;
    const bool animated = animationTime && std::isfinite(*animationTime);
    const QDateTime now = m_clock->now();
    if (animated) {
        if (auto hit = m_strips.find(k); hit != m_strips.end()) {
            hit->access = stamp;
            hit->asked = now;
            const QImage frame = hit->value.value(RailPaperweightShipTiming::frameIndex(*animationTime));
            // After the stamp: a strip asked for again after a while out of sight stays.
            dropUnaskedStrips(now);
            return {frame, false};
        }
    }
    if (!animated) {
        // A view showing the ship still at this size shows its strip again when it moves.
        if (auto strip = m_strips.find(k); strip != m_strips.end())
            strip->asked = now;
    }
    dropUnaskedStrips(now);
    if (!animated) {
        if (auto hit = m_images.find(k); hit != m_images.end()) {
            hit->access = stamp;
            return {hit->value, false};
        }
    }

    // A strip not drawn yet shows the still of its key meanwhile.
    const QImage atHand = animated ? m_images.value(k).value : QImage();
    if (const auto failure = m_failures.constFind(k);
        failure != m_failures.constEnd() && m_clock->now() < failure->retryAt)
        return {atHand, false};
    ShipImageRenderer* drawer = renderer();
    if (!drawer || drawer->isAvailable() == false)
        return {atHand, false};
    const PendingKey pending{k, animated};
    const bool asked = m_pending.contains(pending);
    m_pending.insert(pending, stamp);
    if (!asked)
        drawer->request(ShipRenderRequest{kind, QSize(k.pixelWidth, k.pixelHeight), animated});
    return {atHand, true};
}

void PaperweightShipImageCache::delivered(const ShipRenderRequest& request, const QList<QImage>& frames) {
    const ShipImageKey k{request.kind, request.pixelSize.width(), request.pixelSize.height()};
    const PendingKey pending{k, request.animated};
    const auto asked = m_pending.constFind(pending);
    if (asked == m_pending.constEnd())
        return;
    const qint64 stamp = *asked;
    m_pending.erase(asked);

    const int wanted = request.animated ? RailPaperweightShipTiming::frameCount : 1;
    const bool whole = frames.size() == wanted &&
                       std::none_of(frames.begin(), frames.end(), [](const QImage& f) { return f.isNull(); });
    if (!whole) {
        // Without a renderer no key is to blame.
        if (m_renderer && m_renderer->isAvailable() == true)
            recordFailure(k);
        emit imageReady(k);
        return;
    }
    m_failures.remove(k);
    qint64 cost = 0;
    for (const QImage& frame : frames)
        cost += costOf(frame);
    if (request.animated) {
        const QDateTime now = m_clock->now();
        m_strips.insert(k, {frames, cost, stamp, now});
        trim(m_strips, maxStrips, maxStripBytes);
        if (m_stripsDue.isNull())
            m_stripsDue = now.addMSecs(std::chrono::milliseconds(unaskedStripLifetime).count());
    } else {
        m_images.insert(k, {frames.first(), cost, stamp});
        trim(m_images, maxImages, maxImageBytes);
    }
    emit imageReady(k);
}

void PaperweightShipImageCache::recordFailure(const ShipImageKey& key) {
    std::chrono::seconds backOff = firstRetry;
    if (const auto earlier = m_failures.constFind(key); earlier != m_failures.constEnd()) {
        backOff = std::min(earlier->backOff * 2, longestRetry);
    } else if (m_failures.size() >= maxFailedKeys) {
        m_failures.clear();
    }
    m_failures.insert(key, {m_clock->now().addSecs(backOff.count()), backOff});
}

void PaperweightShipImageCache::dropUnaskedStrips(const QDateTime& now) {
    const qint64 lifetime = std::chrono::milliseconds(unaskedStripLifetime).count();
    // A clock set back further than a lifetime counts the waits from now.
    if (m_stripsDue.isNull() || (now < m_stripsDue && now.msecsTo(m_stripsDue) <= lifetime))
        return;
    m_stripsDue = QDateTime();
    bool dropped = false;
    for (auto it = m_strips.begin(); it != m_strips.end();) {
        if (it->asked > now)
            it->asked = now;
        const QDateTime due = it->asked.addMSecs(lifetime);
        if (due <= now) {
            it = m_strips.erase(it);
            dropped = true;
            continue;
        }
        if (m_stripsDue.isNull() || due < m_stripsDue)
            m_stripsDue = due;
        ++it;
    }
    // The frames were made on the render thread, and freed here into its heap they stay with the
    // process; they go back after the paint that asked.
    if (dropped && m_giveBack)
        QMetaObject::invokeMethod(this, [this] { m_giveBack(); }, Qt::QueuedConnection);
}

template <typename T>
void PaperweightShipImageCache::trim(QHash<ShipImageKey, Cached<T>>& store, int maxCount, qint64 maxBytes) {
    qint64 total = 0;
    for (const Cached<T>& entry : std::as_const(store))
        total += entry.cost;
    while (!store.isEmpty() && (store.size() > maxCount || total > maxBytes)) {
        auto oldest = store.begin();
        for (auto it = store.begin(); it != store.end(); ++it) {
            if (it->access < oldest->access)
                oldest = it;
        }
        total -= oldest->cost;
        store.erase(oldest);
    }
}

qint64 PaperweightShipImageCache::stillBytes() const {
    qint64 total = 0;
    for (const auto& entry : m_images)
        total += entry.cost;
    return total;
}

qint64 PaperweightShipImageCache::stripBytes() const {
    qint64 total = 0;
    for (const auto& entry : m_strips)
        total += entry.cost;
    return total;
}

} // namespace tallix
