#pragma once
// The ships shown on the paperweights, as pictures: one still, or a 20-frame strip of the 4-second
// motion loop, per kind and pixel size. `image` never renders or waits: a miss asks the renderer
// (requests for one key share one job) and returns what is at hand; `imageReady` follows and
// views repaint. Stills and strips are kept within their own count and byte budgets, evicting the
// least recently used exactly. A key whose render failed is tried again after a back-off that
// doubles from 30 s up to 10 min; a missing renderer is not a failure of any key. Main thread.
#include "core/async/Clock.h"
#include "core/async/FreedMemory.h"
#include "core/paperweights/PaperweightShipKind.h"
#include "ships/sprites/ShipImageRenderer.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSizeF>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tallix {

// The pixel size, not the point size or the scale, tells pictures apart.
struct ShipImageKey {
    PaperweightShipKind kind = PaperweightShipKind::galleon;
    int pixelWidth = 0;
    int pixelHeight = 0;

    friend bool operator==(const ShipImageKey&, const ShipImageKey&) = default;
};

inline size_t qHash(const ShipImageKey& key, size_t seed = 0) {
    return qHashMulti(seed, int(key.kind), key.pixelWidth, key.pixelHeight);
}

class PaperweightShipImageCache : public QObject {
    Q_OBJECT
  public:
    static constexpr int maxImages = 128;
    static constexpr qint64 maxImageBytes = 16 * 1024 * 1024;
    static constexpr int maxStrips = 8;
    static constexpr qint64 maxStripBytes = 32 * 1024 * 1024;
    static constexpr int maxFailedKeys = 128;
    static constexpr std::chrono::seconds firstRetry{30};
    static constexpr std::chrono::seconds longestRetry{600};
    // A strip no view has asked for in this long, as a strip or as the still of its key, goes at
    // the next ask for any picture: the largest pictures kept, left behind by a view that has
    // gone (a closed window's ocean) or shows another ship. No timer: nothing wakes the process
    // for it. A view that shows it again gets it drawn anew, with its still meanwhile.
    static constexpr std::chrono::seconds unaskedStripLifetime{60};

    // What a view draws: the image when there is one; otherwise nothing while the key's first
    // picture is on its way (no fallback flashing up at start), else its fallback.
    struct Lookup {
        QImage image;
        bool pending = false;
    };

    using MakeRenderer = std::function<std::unique_ptr<ShipImageRenderer>()>;

    // The renderer is made on the first request that needs one. `giveBack` hands the memory of
    // strips that went back to the system.
    explicit PaperweightShipImageCache(MakeRenderer makeRenderer,
                                       std::shared_ptr<Clock> clock = Clock::live(),
                                       std::function<void()> giveBack = giveBackFreedMemory,
                                       QObject* parent = nullptr);
    ~PaperweightShipImageCache() override;

    // size in points, scale in pixels per point; an animation time that is finite asks for the
    // strip frame at that time, else a still. Invalid sizes or scales give nothing and change
    // nothing.
    Lookup image(PaperweightShipKind kind, QSizeF size, double scale,
                 std::optional<double> animationTime = std::nullopt);

    // Whether pictures can be drawn: nothing until the renderer has said. Makes the renderer
    // when there is none yet, as a request would.
    std::optional<bool> isRendererAvailable();

    // The pixel size of a request: the longer side at most 512 pixels, the scale counted
    // within 1…4. Nothing when the size is not finite and positive or the scale not finite.
    static std::optional<ShipImageKey> key(PaperweightShipKind kind, QSizeF size, double scale);

    // For checks: the access clock, what is kept and what failed.
    qint64 accessClock() const { return m_access; }
    QList<ShipImageKey> stillKeys() const { return m_images.keys(); }
    QList<ShipImageKey> stripKeys() const { return m_strips.keys(); }
    qint64 stillBytes() const;
    qint64 stripBytes() const;
    QList<ShipImageKey> failedKeys() const { return m_failures.keys(); }

    // The process-wide cache views use when none is handed to them: the one the application
    // installed, else none (views then draw their fallback).
    static PaperweightShipImageCache* shared();
    // Not owned; must outlive the views that read it. Null removes it.
    static void setShared(PaperweightShipImageCache* cache);

  signals:
    // A request for the key has ended: its picture, or its failure, is at hand.
    void imageReady(const tallix::ShipImageKey& key);
    // The renderer said whether it can draw.
    void availabilityChanged(bool available);

  private:
    template <typename T> struct Cached {
        T value;
        qint64 cost = 0;
        qint64 access = 0;
        QDateTime asked;
    };
    struct Failure {
        QDateTime retryAt;
        std::chrono::seconds backOff{};
    };
    // Requests for one key and kind of picture share one job; the newest stamp goes with it.
    struct PendingKey {
        ShipImageKey key;
        bool animated = false;
        friend bool operator==(const PendingKey&, const PendingKey&) = default;
        friend size_t qHash(const PendingKey& p, size_t seed = 0) {
            return qHashMulti(seed, p.key, p.animated);
        }
    };

    ShipImageRenderer* renderer();
    void delivered(const ShipRenderRequest& request, const QList<QImage>& frames);
    void recordFailure(const ShipImageKey& key);
    // Drops the strips left unasked for their lifetime, once the soonest of them is due.
    void dropUnaskedStrips(const QDateTime& now);
    template <typename T>
    static void trim(QHash<ShipImageKey, Cached<T>>& store, int maxCount, qint64 maxBytes);

    MakeRenderer m_makeRenderer;
    std::shared_ptr<Clock> m_clock;
    std::function<void()> m_giveBack;
    std::unique_ptr<ShipImageRenderer> m_renderer;
    QHash<ShipImageKey, Cached<QImage>> m_images;
    QHash<ShipImageKey, Cached<QList<QImage>>> m_strips;
    QHash<ShipImageKey, Failure> m_failures;
    QHash<PendingKey, qint64> m_pending;
    qint64 m_access = 0;
    // When the soonest strip is due to go; null while none is kept.
    QDateTime m_stripsDue;
};

} // namespace tallix

Q_DECLARE_METATYPE(tallix::ShipImageKey)
