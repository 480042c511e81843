#include "ui/atmosphere/UsageAtmosphereView.h"

#include "core/paperweights/RailPaperweightShipTiming.h"
#include "core/sailing/ResourceOceanLayout.h"
#include "ships/sprites/PaperweightShipImageCache.h"
#include "ui/atmosphere/AtmosphereFallbackPainter.h"
#include "ui/atmosphere/ResourceOceanAccessible.h"
#include "ui/drawing/GaussianBlur.h"
#include "ui/drawing/GlowImageCache.h"
#include "ui/drawing/VisibilityProbe.h"
#include "weatherrender/CruiseWeatherRenderer.h"
#include "weatherrender/WeatherRenderThread.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVarLengthArray>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tallix {

namespace {

constexpr double fadeSeconds = 6;

// A premultiplied pixel times an alpha of 0-255, rounded as Qt's raster engine rounds it.
quint32 timesAlpha(quint32 pixel, quint32 alpha) {
    quint32 t = (pixel & 0xff00ff) * alpha;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 x = ((pixel >> 8) & 0xff00ff) * alpha;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

// The share of the pixel row [row, row + 1) above a straight piece of line from y0 to y1, taken
// over the piece's width.
double shareAbove(double y0, double y1, double row) {
    const auto integral = [](double t) { return t <= 0 ? 0 : t <= 1 ? t * t / 2 : t - 0.5; };
    const double t0 = y0 - row;
    const double t1 = y1 - row;
    if (std::abs(t1 - t0) < 1e-9)
        return std::clamp(t0, 0.0, 1.0);
    return (integral(t1) - integral(t0)) / (t1 - t0);
}

// Keeps what lies above a line (x ascending, in the image's pixels, held level beyond its ends)
// and clears what lies below, a pixel the line crosses kept by its share above: the coverage an
// antialiased clip to the sky side gives, without a path.
void keepAboveLine(QImage& image, const QList<QPointF>& line) {
    if (line.isEmpty())
        return;
    const auto yAt = [&](double x) {
        if (x <= line.front().x())
            return line.front().y();
        if (x >= line.back().x())
            return line.back().y();
        const auto after = std::upper_bound(line.cbegin(), line.cend(), x,
                                            [](double v, const QPointF& p) { return v < p.x(); });
        const QPointF& a = *(after - 1);
        const QPointF& b = *after;
        return b.x() > a.x() ? a.y() + (x - a.x()) / (b.x() - a.x()) * (b.y() - a.y()) : b.y();
    };
    const int height = image.height();
    quint32* const pixels = reinterpret_cast<quint32*>(image.bits());
    const qsizetype stride = image.bytesPerLine() / 4;
    QVarLengthArray<double, 8> xs;
    QVarLengthArray<double, 8> ys;
    qsizetype corner = 0; // the first corner right of the column's left edge
    for (int column = 0; column < image.width(); ++column) {
        // The line over this column: its ends and every corner between them.
        while (corner < line.size() && line[corner].x() <= column)
            ++corner;
        xs.clear();
        xs.append(column);
        for (qsizetype k = corner; k < line.size() && line[k].x() < column + 1; ++k)
            xs.append(line[k].x());
        xs.append(column + 1);
        ys.resize(xs.size());
        double top = std::numeric_limits<double>::infinity();
        double bottom = -top;
        for (qsizetype i = 0; i < xs.size(); ++i) {
            ys[i] = yAt(xs[i]);
            top = std::min(top, ys[i]);
            bottom = std::max(bottom, ys[i]);
        }
        if (!std::isfinite(top) || !std::isfinite(bottom))
            continue;
        const int firstCut = int(std::clamp(std::floor(top), 0.0, double(height)));
        const int firstClear = int(std::clamp(std::ceil(bottom), double(firstCut), double(height)));
        for (int row = firstCut; row < height; ++row) {
            quint32* pixel = pixels + row * stride + column;
            if (row >= firstClear) {
                *pixel = 0;
                continue;
            }
            double share = 0;
            for (qsizetype i = 1; i < xs.size(); ++i)
                share += (xs[i] - xs[i - 1]) * shareAbove(ys[i - 1], ys[i], row);
            const int alpha = std::clamp(int(share * 256), 0, 255);
            if (alpha < 255)
                *pixel = timesAlpha(*pixel, quint32(alpha));
        }
    }
}

QFont labelFont(bool selected) {
    QFont font;
    font.setPointSizeF(12);
    font.setWeight(selected ? QFont::DemiBold : QFont::Medium);
    return font;
}

} // namespace

UsageAtmosphereView::Dependencies UsageAtmosphereView::Dependencies::live() {
    Dependencies d;
    d.thread = WeatherRenderThread::installed();
    d.source = d.thread;
    d.ships = PaperweightShipImageCache::shared();
    return d;
}

UsageAtmosphereView::UsageAtmosphereView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), m_dependencies(std::move(dependencies)),
      m_cycle(m_dependencies.cycle ? *m_dependencies.cycle : CruiseWeatherCycle::shared()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Every pixel is painted (without a rounded outline): nothing beneath is drawn again per tick.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ResourceOceanAccessible::install();
    if (m_dependencies.source) {
        m_renderer = new CruiseWeatherRenderer(*m_dependencies.source, this);
        connect(m_renderer, &CruiseWeatherRenderer::frameReady, this,
                [this](const QImage& image) { acceptSkyImage(image); });
    }
    if (m_dependencies.thread) {
        connect(m_dependencies.thread, &WeatherRenderThread::availabilityKnown, this, [this] {
            updateVisibility();
            invalidateFrame(true);
        });
    }
    if (m_dependencies.ships) {
        connect(m_dependencies.ships, &PaperweightShipImageCache::imageReady, this,
                qOverload<>(&QWidget::update));
        connect(m_dependencies.ships, &PaperweightShipImageCache::availabilityChanged, this,
                qOverload<>(&QWidget::update));
    }
    m_probe = new VisibilityProbe(this);
    connect(m_probe, &VisibilityProbe::visibilityChanged, this, [this](bool onScreen) {
        updateVisibility();
        onScreenChanged(onScreen);
    });
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &UsageAtmosphereView::tick);
    m_sea.configure(QSizeF(0, 0), false, CruiseWeather::sunny);
}

UsageAtmosphereView::~UsageAtmosphereView() = default;

bool UsageAtmosphereView::isInMotion() const {
    return m_active && !m_reduced && !m_capturesWeather && !m_shutDown;
}

bool UsageAtmosphereView::isGPUMode() const {
    if (!m_renderer)
        return false;
    return m_dependencies.thread ? m_dependencies.thread->isAvailable().value_or(false) : true;
}

namespace {

bool softwareOf(const UsageAtmosphereView::Dependencies& d) {
    return d.thread ? d.thread->isSoftware() : d.software;
}

} // namespace

int UsageAtmosphereView::tickIntervalMs() const {
    // A software rasteriser keeps the full view at 12 Hz; the compact one ticks at 12 Hz anyway.
    if (m_compact || softwareOf(m_dependencies))
        return 1000 / 12;
    return 1000 / 24;
}

QSize UsageAtmosphereView::skyPixelSize() const {
    const bool software = softwareOf(m_dependencies);
    // A software rasteriser shades the full view at 360 px: side by side it looks the same as 480
    // and leaves a 12 Hz frame room under the process's budget.
    const double limit = m_compact ? (software ? 120 : 240) : (software ? 360 : 960);
    const double w = width();
    const double h = height();
    const double longest = std::max(w, h);
    const double scale = longest < 1 ? 1 : std::min(limit / longest, 1.0);
    return QSize(std::max(1, int(std::lround(scale * w))), std::max(1, int(std::lround(scale * h))));
}

QSize UsageAtmosphereView::devicePixelSize() const {
    const qreal ratio = devicePixelRatioF();
    return QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
}

QString UsageAtmosphereView::snapshotKeyFor(PaperweightShipKind ship, bool compact, double scale,
                                            std::optional<int> frame) {
    QString number = QString::number(scale, 'g', 17);
    // The shortest text that reads back as the scale, with at least one digit after the point.
    for (int digits = 1; digits <= 17; ++digits) {
        const QString candidate = QString::number(scale, 'f', digits);
        if (candidate.toDouble() == scale) {
            number = candidate;
            break;
        }
    }
    return PaperweightShipKindCoding::rawValue(ship) + QLatin1Char('-') +
           (compact ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('-') + number +
           QLatin1Char('-') + (frame ? QString::number(*frame) : QStringLiteral("rest"));
}

double UsageAtmosphereView::pixelRatio() const {
    if (QWidget* top = window(); top && top->windowHandle())
        return top->windowHandle()->devicePixelRatio();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->devicePixelRatio();
    return 2;
}

void UsageAtmosphereView::configure(const Host& host) {
    const bool reduced = host.reduceMotion || host.frozen;
    bool needsRedraw = !(host.active == m_active && host.compact == m_compact && host.dark == m_dark &&
                         reduced == m_reduced && host.weather == m_weatherPreference && host.ship == m_ship &&
                         host.showsShip == m_showsShip);
    if (!needsRedraw)
        needsRedraw = host.frozen != m_capturesWeather;
    const bool newCommand = host.command && (!m_lastCommandID || *m_lastCommandID != host.command->id);
    const bool layoutChanged = host.compact != m_compact;
    if (host.frozen != m_capturesWeather || needsRedraw)
        m_captureRequested = false;

    m_shutDown = false;
    m_active = host.active;
    m_compact = host.compact;
    m_dark = host.dark;
    m_reduced = reduced;
    m_capturesWeather = host.frozen;
    m_outOfSight = host.outOfSight;

    if (!isOceanMode() || !m_hasWeatherSample) {
        if (!m_hasWeatherSample || host.weather != m_weatherPreference) {
            m_weatherPreference = host.weather;
            m_weatherRecovery.reset();
            m_lastWeatherSampleTime.reset();
            sampleWeather();
        }
    } else {
        const bool differs = host.weather != m_weatherPreference;
        m_weatherPreference = host.weather;
        if (isInMotion()) {
            if (differs || m_resourceNeedsWeatherBlend) {
                m_resourceNeedsWeatherBlend = false;
                m_weatherRecovery = Recovery{m_weatherMix, m_dependencies.now()};
                sampleWeather();
            }
        } else {
            if (differs || m_weatherRecovery)
                m_resourceNeedsWeatherBlend = true;
            m_weatherRecovery.reset();
        }
    }
    m_ship = host.ship;
    m_showsShip = host.showsShip;
    configureSea();
    if (m_reduced)
        m_sea.settle();
    if (newCommand) {
        m_lastCommandID = host.command->id;
        if (isInMotion())
            applyCommand(*host.command);
    }
    updateShipSnapshot();
    if (layoutChanged)
        stopClock();
    if (newCommand || needsRedraw)
        invalidateFrame(true);
    updateVisibility();
}

void UsageAtmosphereView::shutDown() {
    m_active = false;
    m_shutDown = true;
    stopClock();
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = nullptr;
    if (m_watchedHandle)
        m_watchedHandle->removeEventFilter(this);
    m_watchedHandle = nullptr;
}

void UsageAtmosphereView::applyCommand(const PaperweightSceneCommand& command) {
    switch (command.kind) {
    case PaperweightSceneCommand::Kind::shake:
        m_sea.shake(1);
        break;
    case PaperweightSceneCommand::Kind::preview:
        m_sea.shake(0.3);
        break;
    case PaperweightSceneCommand::Kind::shipDrop:
        m_sea.shake(0.45);
        break;
    case PaperweightSceneCommand::Kind::reset:
        m_sea.settle();
        break;
    }
}

void UsageAtmosphereView::sampleWeather() {
    const double now = m_dependencies.now();
    const CruiseWeatherTransition target = m_weatherPreference == CruiseWeather::automatic
                                               ? m_cycle.sample(now)
                                               : CruiseWeatherTransition::resting(m_weatherPreference);
    // After a pause, blend from what was last shown into the present state.
    if (m_hasWeatherSample &&
        (m_weatherPreference == CruiseWeather::automatic || (m_weatherRecovery && isOceanMode())) &&
        m_lastWeatherSampleTime && std::isfinite(now) && now - *m_lastWeatherSampleTime > 1) {
        if (!(target == m_weatherTransition) || m_weatherRecovery)
            m_weatherRecovery = Recovery{m_weatherMix, now};
    }
    const CruiseWeatherMix targetMix(target);
    if (!m_weatherRecovery) {
        m_weatherMix = targetMix;
    } else {
        double p = (now - m_weatherRecovery->start) / fadeSeconds;
        if (!std::isfinite(p) || p < 0)
            p = 0;
        p = std::min(p, 1.0);
        m_weatherMix = m_weatherRecovery->from.interpolated(targetMix, p * p * (3 - 2 * p));
        if (p >= 1)
            m_weatherRecovery.reset();
    }
    m_weatherTransition = target;
    m_seaProfile = m_weatherMix.seaProfile();
    m_hasWeatherSample = true;
    if (std::isfinite(now))
        m_lastWeatherSampleTime = now;
}

void UsageAtmosphereView::configureSea() {
    m_sea.configure(QSizeF(size()), m_compact, m_weatherTransition.dominant(), m_seaProfile);
}

bool UsageAtmosphereView::isSceneVisible() const {
    return !m_shutDown && !m_outOfSight && m_probe->isVisibleNow();
}

bool UsageAtmosphereView::isOnScreen() const {
    return m_probe->isVisibleNow();
}

void UsageAtmosphereView::onScreenChanged(bool) {}

void UsageAtmosphereView::updateVisibility() {
    if (!m_shutDown)
        watchWindow();
    const bool run = isInMotion() && isSceneVisible();
    if (run && !m_clockRunning)
        startClock();
    else if (!run)
        stopClock();
    if (m_skyStale && !m_shutDown && isOnScreen()) {
        m_skyStale = false;
        invalidateFrame(true);
    }
}

void UsageAtmosphereView::startClock() {
    m_lastTick = m_dependencies.now();
    m_clockRunning = true;
    if (m_dependencies.runTimer)
        m_timer.start(tickIntervalMs());
    watchWindow();
    // Moves made while the scene stood still are not shaken afterwards.
    if (m_watchedWindow && m_watchedWindow != this)
        m_lastWindowOrigin = m_watchedWindow->geometry().topLeft();
}

void UsageAtmosphereView::stopClock() {
    m_timer.stop();
    if (!m_clockRunning)
        return;
    m_clockRunning = false;
    updateShipSnapshot();
    repaintScene();
}

void UsageAtmosphereView::tick() {
    if (m_shutDown) {
        stopClock();
        return;
    }
    updateVisibility();
    if (!m_clockRunning)
        return;
    const double now = m_dependencies.now();
    const double dt = std::min(std::max(now - m_lastTick, 0.0), 0.25);
    m_lastTick = now;
    advanceAnimation(dt);
}

void UsageAtmosphereView::advanceAnimation(double dt) {
    if (!isInMotion() || !std::isfinite(dt) || dt <= 0)
        return;
    sampleWeather();
    configureSea();
    m_sea.step(dt);
    invalidateFrame();
}

WeatherFrame UsageAtmosphereView::frameInputs(bool capture) const {
    WeatherFrame frame;
    frame.resolution = skyPixelSize();
    frame.outputSize = devicePixelSize();
    frame.time = std::isfinite(m_sea.time()) ? m_sea.time() : 0;
    frame.weather = m_weatherTransition.dominant();
    frame.dark = m_dark;
    frame.compact = m_compact;
    frame.lightningEnabled = !capture && m_active && !m_reduced;
    frame.transition = m_weatherTransition;
    frame.seaProfile = m_seaProfile;
    frame.oceanTime = std::isfinite(m_sea.oceanTime()) ? m_sea.oceanTime() : 0;
    frame.mix = m_weatherMix;
    frame.resourceOcean = oceanRenderData();
    return frame;
}

std::optional<ResourceOceanRenderData> UsageAtmosphereView::oceanRenderData() const {
    if (!m_resourceConfiguration)
        return std::nullopt;
    return makeResourceOceanRenderData(*m_resourceConfiguration, QSizeF(size()),
                                       [this](double x) { return m_sea.surface(x); });
}

void UsageAtmosphereView::invalidateFrame(bool forceSky) {
    updateShipSnapshot();
    emit frameInvalidated();
    // A tick whose sky is on its way is painted when that sky comes: one paint, with the ship on
    // the sea it was placed on. A sky that has not come by the next tick holds nothing back.
    const bool skyLate = std::exchange(m_skyPending, false);
    if (requestSky(forceSky) && !forceSky && !skyLate)
        m_skyPending = true;
    else
        repaintScene();
}

bool UsageAtmosphereView::requestSky(bool forceSky) {
    if (!isGPUMode() || width() <= 0 || height() <= 0)
        return false;
    // Nobody sees the sky: the newest state is drawn once the view is on screen again.
    if (m_shutDown || !isOnScreen()) {
        m_skyStale = true;
        return false;
    }
    if (m_capturesWeather) {
        // A frozen scene: one frame without lightning, drawn off the main thread; the last
        // picture stays until it comes.
        if (!m_captureRequested) {
            m_captureRequested = true;
            m_renderer->request(frameInputs(true));
        }
        return false;
    }
    const double now = m_dependencies.now();
    // A software rasteriser draws the compact sky at 6 Hz; the ship keeps the 12 Hz ticks.
    const double skyInterval = m_compact && softwareOf(m_dependencies) ? 1.0 / 6 : tickIntervalMs() / 1000.0;
    if (forceSky || !(now - m_lastSkyRequest < skyInterval - 0.004)) {
        m_lastSkyRequest = now;
        m_renderer->request(frameInputs());
        return true;
    }
    return false;
}

void UsageAtmosphereView::updateShipSnapshot() {
    if (!m_showsShip) {
        m_snapshotKey.clear();
        m_snapshotAnimationTime.reset();
        return;
    }
    const bool animated = m_clockRunning && isInMotion() && isSceneVisible();
    std::optional<int> frame;
    if (animated)
        frame = RailPaperweightShipTiming::frameIndex(m_sea.time());
    const QString key = snapshotKeyFor(m_ship, m_compact, pixelRatio(), frame);
    if (key == m_snapshotKey)
        return;
    m_snapshotKey = key;
    m_snapshotAnimationTime =
        frame ? std::optional<double>(*frame * RailPaperweightShipTiming::frameDuration) : std::nullopt;
}

void UsageAtmosphereView::shakeSea(double amplitude) {
    m_sea.shake(amplitude);
    invalidateFrame(true);
}

void UsageAtmosphereView::watchWindow() {
    // Moves come to the window that really shows the view (the HUD rail sits in a graphics view).
    QWidget* top = VisibilityProbe::hostWindow(this);
    QWindow* handle = top ? top->windowHandle() : nullptr;
    if (handle != m_watchedHandle) {
        if (m_watchedHandle)
            m_watchedHandle->removeEventFilter(this);
        m_watchedHandle = handle;
        // Exposure is told to the platform window, not to the widget.
        if (handle)
            handle->installEventFilter(this);
    }
    if (top == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = top;
    m_lastWindowOrigin.reset();
    if (top && top != this) {
        top->installEventFilter(this);
        m_lastWindowOrigin = top->geometry().topLeft();
    }
}

bool UsageAtmosphereView::eventFilter(QObject* watched, QEvent* event) {
    if (watched && watched == m_watchedHandle && event->type() == QEvent::Expose)
        QMetaObject::invokeMethod(this, [this] { updateVisibility(); }, Qt::QueuedConnection);
    if (watched == m_watchedWindow &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::Expose ||
         event->type() == QEvent::WindowStateChange))
        QMetaObject::invokeMethod(this, [this] { updateVisibility(); }, Qt::QueuedConnection);
    if (watched == m_watchedWindow && event->type() == QEvent::Move) {
        const QPoint origin = m_watchedWindow->geometry().topLeft();
        if (m_lastWindowOrigin && isInMotion() && m_showsShip) {
            const QPoint delta = origin - *m_lastWindowOrigin;
            const double distance = std::hypot(delta.x(), delta.y());
            if (distance > 2)
                shakeSea(std::min(distance / 120, 1.0));
        }
        m_lastWindowOrigin = origin;
        updateVisibility();
    }
    return QWidget::eventFilter(watched, event);
}

void UsageAtmosphereView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) {
        watchWindow();
        updateVisibility();
    }
}

void UsageAtmosphereView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchWindow();
    updateShipSnapshot();
    updateVisibility();
}

void UsageAtmosphereView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateVisibility();
}

void UsageAtmosphereView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    configureSea();
    if (m_reduced)
        m_sea.settle();
    m_captureRequested = false;
    invalidateFrame(true);
    updateVisibility();
}

void UsageAtmosphereView::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    paintScene(painter);
}

void UsageAtmosphereView::repaintScene() {
    update();
}

void UsageAtmosphereView::paintScene(QPainter& painter) {
    if (width() <= 0 || height() <= 0)
        return;
    QPainterPath outline;
    if (m_clipRadius > 0)
        outline.addRoundedRect(QRectF(rect()), m_clipRadius, m_clipRadius);
    if (isGPUMode() && !m_skyImage.isNull()) {
        drawSky(painter, outline);
        if (!outline.isEmpty())
            painter.setClipPath(outline);
        drawShipLayer(painter);
        return;
    }
    if (!outline.isEmpty())
        painter.setClipPath(outline);
    if (awaitsFirstSky()) {
        paintPlainScene(painter);
        drawShipLayer(painter);
        return;
    }
    AtmosphereFallbackPainter::paint(painter, m_weatherMix, fallbackScene(),
                                     [this](QPainter& p) { drawShipLayer(p); });
}

bool UsageAtmosphereView::awaitsFirstSky() const {
    return m_renderer && m_dependencies.thread && m_dependencies.thread->isAvailable() != false &&
           m_skyImage.isNull() && !m_skyRefused;
}

AtmosphereFallbackScene UsageAtmosphereView::fallbackScene() const {
    AtmosphereFallbackScene scene;
    scene.size = QSizeF(size());
    scene.compact = m_compact;
    scene.dark = m_dark;
    scene.inMotion = isInMotion();
    scene.sea = &m_sea;
    scene.devicePixelRatio = devicePixelRatioF();
    if (m_resourceConfiguration) {
        QList<FallbackOceanBand> bands;
        for (const ResourceOceanLayout::Band& band : ResourceOceanLayout(*m_resourceConfiguration).bands)
            bands.append({band.start, band.end, QColor::fromRgb(ResourceOceanLayout::bandColor(band.layer))});
        scene.oceanBands = bands;
    }
    return scene;
}

void UsageAtmosphereView::paintPlainScene(QPainter& painter) {
    // The sky and sea colours of the weather that weighs most, without sun, clouds or waves.
    size_t heaviest = 0;
    for (size_t k = 1; k < m_weatherMix.weights.size(); ++k) {
        if (m_weatherMix.weights[k] > m_weatherMix.weights[heaviest])
            heaviest = k;
    }
    const AtmosphereFallbackScene scene = fallbackScene();
    const AtmosphereFallbackPainter::Palette colours =
        AtmosphereFallbackPainter::palette(CruiseWeatherMix::conditions()[heaviest], m_dark);
    const double w = width();
    const double h = height();
    const double line = std::clamp(AtmosphereFallbackPainter::horizon(scene), 0.0, h);
    // The painted scene's own gradients.
    QLinearGradient sky(0, 0, 0, line + 0.12 * h);
    sky.setColorAt(0, colours.sky);
    sky.setColorAt(1, colours.horizon);
    painter.fillRect(QRectF(0, 0, w, line), sky);
    const QRectF water(0, line, w, h - line);
    if (scene.oceanBands) {
        AtmosphereFallbackPainter::drawResourceWater(painter, *scene.oceanBands, colours, m_dark, water);
        return;
    }
    QLinearGradient sea(0, line, 0, h);
    sea.setColorAt(0, colours.sea);
    sea.setColorAt(1, colours.deep);
    painter.fillRect(water, sea);
}

void UsageAtmosphereView::setClipRadius(double radius) {
    if (radius == m_clipRadius)
        return;
    m_clipRadius = radius;
    // Rounded corners leave what is beneath them showing.
    setAttribute(Qt::WA_OpaquePaintEvent, !(radius > 0));
    repaintScene();
}

void UsageAtmosphereView::drawSky(QPainter& painter, const QPainterPath& outline) {
    const auto draw = [&] {
        if (m_skyImage.size() == devicePixelSize() && m_skyImage.devicePixelRatio() == devicePixelRatioF()) {
            painter.drawImage(QPointF(0, 0), m_skyImage);
        } else {
            // A picture of another size (a resize under way) stands in unsmoothed until the
            // next one comes at the new size.
            painter.drawImage(QRectF(rect()), m_skyImage);
        }
    };
    if (outline.isEmpty()) {
        draw();
        return;
    }
    // How far the rounded ends reach up and down.
    const int end = int(std::ceil(std::min(m_clipRadius, height() / 2.0)));
    const QTransform device = painter.deviceTransform();
    const auto onPixels = [&](double x, double y) {
        const QPointF p = device.map(QPointF(x, y));
        return p.x() == std::round(p.x()) && p.y() == std::round(p.y());
    };
    if (device.type() > QTransform::TxScale || 2 * end >= height() || !onPixels(0, 0) ||
        !onPixels(width(), end) || !onPixels(width(), height() - end) || !onPixels(width(), height())) {
        // The pieces would meet on fractional pixels (a rail scale), or there are only ends.
        painter.save();
        painter.setClipPath(outline);
        draw();
        painter.restore();
        return;
    }
    // Only the rounded ends need the outline: the band between them has straight sides and is
    // copied under a plain rectangle, not blended through a path clip line by line.
    painter.save();
    painter.setClipRect(QRect(0, end, width(), height() - 2 * end));
    draw();
    painter.setClipPath(outline);
    painter.setClipRect(QRect(0, 0, width(), end), Qt::IntersectClip);
    draw();
    painter.setClipPath(outline);
    painter.setClipRect(QRect(0, height() - end, width(), end), Qt::IntersectClip);
    draw();
    painter.restore();
}

void UsageAtmosphereView::acceptSkyImage(QImage image) {
    if (image.isNull()) {
        if (m_skyImage.isNull() && !std::exchange(m_skyRefused, true))
            repaintScene();
        return;
    }
    // The sky is opaque and kept in the backing store's pixel order (RGB32, which an
    // ARGB32_Premultiplied store reads as opaque), so painting it 1:1 is a plain copy. The weather
    // thread delivers RGB32; another source's picture is converted once here, never per paint.
    if (image.format() == QImage::Format_ARGB32)
        image.reinterpretAsFormat(QImage::Format_RGB32);
    else if (image.format() != QImage::Format_RGB32)
        image.convertTo(QImage::Format_RGB32);
    if (image.size() == devicePixelSize())
        image.setDevicePixelRatio(devicePixelRatioF());
    m_skyImage = std::move(image);
    m_skyPending = false;
    repaintScene();
}

QList<QPointF> UsageAtmosphereView::seaLine(const QRectF& bounds) const {
    // The sea line as a polyline through the same columns whatever the bounds, so the cut
    // follows the line the water is drawn with.
    const double w = width();
    const int steps = m_compact ? 48 : 144;
    const double column = w / steps;
    const auto lineAt = [&](double x) {
        const int i = std::clamp(int(std::floor(x / column)), 0, steps - 1);
        const double x0 = w * i / steps;
        const double x1 = w * (i + 1) / steps;
        const double t = std::clamp((x - x0) / (x1 - x0), 0.0, 1.0);
        const double y = m_sea.surface(x0) * (1 - t) + m_sea.surface(x1) * t;
        return std::isfinite(y) ? std::clamp(y, bounds.top(), bounds.bottom()) : bounds.top();
    };
    QList<QPointF> line{QPointF(bounds.left(), lineAt(bounds.left()))};
    for (int i = std::max(0, int(std::floor(bounds.left() / column)));
         i <= steps && w * i / steps < bounds.right(); ++i) {
        const double x = w * i / steps;
        if (x > bounds.left())
            line.append(QPointF(x, lineAt(x)));
    }
    line.append(QPointF(bounds.right(), lineAt(bounds.right())));
    return line;
}

const QImage& UsageAtmosphereView::scaledShip(const QImage& source, QSizeF shipSize) {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(std::max(1, int(std::lround(shipSize.width() * ratio))),
                       std::max(1, int(std::lround(shipSize.height() * ratio))));
    if (pixels != m_scaledShipPixels || m_scaledShips.size() > 2 * RailPaperweightShipTiming::frameCount) {
        m_scaledShips.clear();
        m_scaledShipPixels = pixels;
    }
    auto found = m_scaledShips.find(source.cacheKey());
    if (found == m_scaledShips.end()) {
        QImage scaled = source.size() == pixels
                            ? source
                            : source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        ++m_shipScaleCount;
        found = m_scaledShips.insert(source.cacheKey(), scaled);
    }
    return found.value();
}

void UsageAtmosphereView::drawShipLayer(QPainter& painter) {
    const double w = width();
    const double h = height();
    if (w <= 0 || h <= 0)
        return;
    if (m_showsShip) {
        drawShip(painter);
        AtmosphereFallbackPainter::drawWake(painter, m_sea, m_compact);
    }
    drawResourceLabels(painter);
}

void UsageAtmosphereView::drawShip(QPainter& painter) {
    const PaperweightBoat& boat = m_sea.boat();
    const QSizeF ship = m_sea.shipSize();
    const QRectF target(-ship.width() / 2, -SailingSeaSimulation::anchorFromTop * ship.height(), ship.width(),
                        ship.height());
    QTransform place;
    place.translate(boat.x, boat.y);
    place.rotate(boat.angle * 180 / M_PI);
    const QRectF bounds = place.mapRect(target).adjusted(-2, -2, 2, 2).intersected(QRectF(rect()));
    if (bounds.isEmpty())
        return;
    const QImage* picture = nullptr;
    if (m_dependencies.ships) {
        const QSizeF pictureSize = m_compact ? QSizeF(72, 48) : QSizeF(360, 240);
        const PaperweightShipImageCache::Lookup lookup =
            m_dependencies.ships->image(m_ship, pictureSize, pixelRatio(), m_snapshotAnimationTime);
        if (!lookup.image.isNull()) {
            m_shipPicture = scaledShip(lookup.image, ship);
            picture = &m_shipPicture;
        } else if (lookup.pending) {
            return; // the first picture is on its way: nothing, not a flash
        }
    }
    const auto paintShip = [&](QPainter& p) {
        if (picture)
            p.drawImage(target, *picture);
        else
            AtmosphereFallbackPainter::drawFallbackShip(p, ship);
    };
    // Only the sky side of the sea line: the hull below the waterline is under water.
    const QList<QPointF> line = seaLine(bounds);
    const QTransform toDevice = painter.combinedTransform();
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() <= 0 || toDevice.m22() <= 0) {
        // A turned or mirrored painter (none of ours): cut with a path within the ship's bounds.
        QPainterPath sky(bounds.topLeft());
        sky.lineTo(bounds.topRight());
        for (auto point = line.crbegin(); point != line.crend(); ++point)
            sky.lineTo(*point);
        sky.closeSubpath();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipPath(sky, Qt::IntersectClip);
        painter.setTransform(place, true);
        paintShip(painter);
        painter.restore();
        return;
    }
    // The turned ship is drawn into a small device-pixel image, cut at the sea line there, and
    // copied 1:1: no path clip on the view, and no fill big enough for Qt's GUI thread pool.
    const QRect view = toDevice.mapRect(QRectF(rect())).toAlignedRect();
    const QRect area =
        (place * toDevice).mapRect(target).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(view);
    if (area.isEmpty())
        return;
    const size_t pixels = size_t(area.width()) * size_t(area.height());
    if (m_shipLayer.size() < pixels)
        m_shipLayer.resize(pixels);
    std::fill_n(m_shipLayer.begin(), pixels, 0u);
    QImage layer(reinterpret_cast<uchar*>(m_shipLayer.data()), area.width(), area.height(), 4 * area.width(),
                 QImage::Format_ARGB32_Premultiplied);
    {
        QPainter shipPainter(&layer);
        // The picture's edge texels are clear, so the aliased edge draws what an antialiased one
        // would, in one span a row. Qt hands a batch of 96 spans or more to its thread pool and
        // waits: bands of fewer rows (the fallback's antialiased outline makes a few a row).
        shipPainter.setRenderHint(QPainter::SmoothPixmapTransform);
        const int bandRows = picture ? 64 : 24;
        const QTransform toLayer = place * toDevice * QTransform::fromTranslate(-area.left(), -area.top());
        for (int y = 0; y < area.height(); y += bandRows) {
            shipPainter.resetTransform();
            shipPainter.setClipRect(QRect(0, y, area.width(), bandRows));
            shipPainter.setTransform(toLayer);
            paintShip(shipPainter);
        }
    }
    // On the 1/64 pixel grid the raster engine puts a path's points on.
    QList<QPointF> lineOnLayer;
    lineOnLayer.reserve(line.size());
    for (const QPointF& point : line) {
        const QPointF d = toDevice.map(point);
        lineOnLayer.append(QPointF(std::round(d.x() * 64) / 64, std::round(d.y() * 64) / 64) -
                           QPointF(area.topLeft()));
    }
    keepAboveLine(layer, lineOnLayer);
    painter.save();
    // Device pixels 1:1: undo what is left of the mapping (the pixel ratio) once reset.
    painter.resetTransform();
    painter.setWorldTransform(painter.combinedTransform().inverted());
    painter.drawImage(area.topLeft(), layer);
    painter.restore();
}

void UsageAtmosphereView::configureOcean(const PaperweightConfiguration& configuration,
                                         const QString& selectedLayerID,
                                         std::function<void(const QString&)> onSelect) {
    const bool changed = !m_resourceConfiguration || !(*m_resourceConfiguration == configuration) ||
                         selectedLayerID != m_selectedResourceLayerID;
    m_resourceConfiguration = configuration;
    m_selectedResourceLayerID = selectedLayerID;
    m_resourceSelection = std::move(onSelect);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    if (changed) {
        prepareResourceLabels();
        announceSelection();
        invalidateFrame(true);
    }
}

void UsageAtmosphereView::selectResourceLayer(const QString& layerID) {
    if (m_resourceSelection)
        m_resourceSelection(layerID);
}

void UsageAtmosphereView::announceSelection() {
    // The texts are read when asked; a listening assistive tool is only told that they moved.
    if (!QAccessible::isActive())
        return;
    if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(this)) {
        QAccessibleValueChangeEvent event(this, accessible->text(QAccessible::Value));
        QAccessible::updateAccessibility(&event);
    }
}

void UsageAtmosphereView::prepareResourceLabels() {
    m_resourceLabelTexts.clear();
    m_resourceLabelSizes.clear();
    m_resourceLabelElided.clear();
    if (!m_resourceConfiguration)
        return;
    for (const ResourceOceanLayout::Band& band : ResourceOceanLayout(*m_resourceConfiguration).bands) {
        const QString text =
            band.layer.title + QStringLiteral(" \u00b7 ") + ResourceOceanLayout::sizeText(band.layer);
        const QFontMetricsF metrics(labelFont(band.layer.id == m_selectedResourceLayerID));
        m_resourceLabelTexts.insert(band.layer.id, text);
        m_resourceLabelSizes.insert(band.layer.id, QSizeF(metrics.horizontalAdvance(text), metrics.height()));
    }
}

void UsageAtmosphereView::drawResourceLabels(QPainter& painter) {
    if (!m_resourceConfiguration)
        return;
    const ResourceOceanLabelLayout labels(ResourceOceanLayout(*m_resourceConfiguration), QSizeF(size()),
                                          m_resourceLabelSizes, m_selectedResourceLayerID,
                                          [this](double x) { return m_sea.surface(x); });
    painter.save();
    painter.setClipRect(rect(), Qt::IntersectClip);
    for (const ResourceOceanLabelLayout::Placement& placement : labels.placements) {
        const bool selected = placement.layerID == m_selectedResourceLayerID;
        const QFont font = labelFont(selected);
        const double pixelRatio = devicePixelRatioF();
        // Elided, laid out and shadowed once per width: shaping the text every tick cost more
        // than drawing it.
        ElidedLabel& label = m_resourceLabelElided[placement.layerID];
        if (label.width != placement.frame.width() || label.selected != selected ||
            label.pixelRatio != pixelRatio) {
            label.width = placement.frame.width();
            label.selected = selected;
            label.pixelRatio = pixelRatio;
            const QString text = QFontMetricsF(font).elidedText(m_resourceLabelTexts.value(placement.layerID),
                                                                Qt::ElideRight, label.width);
            label.text = QStaticText(text);
            label.text.setTextFormat(Qt::PlainText);
            // The shadow is a blurred copy of the text, made once per text and weight.
            label.shadow = GlowImageCache::shared().layers(
                QStringLiteral("ocean-label|%1|%2").arg(selected).arg(text),
                [&] {
                    QPainterPath path;
                    path.addText(QPointF(0, 0), font, text);
                    return path;
                },
                {GlowLayer{GaussianBlur::shadowSigma(2), QColor::fromRgbF(0, 0, 0, 0.65f)}}, pixelRatio);
        }
        const QPointF baseline(placement.frame.left(), placement.frame.top() + QFontMetricsF(font).ascent());
        painter.save();
        painter.translate(baseline + QPointF(0, 1));
        label.shadow.draw(painter);
        painter.restore();
        painter.setFont(font);
        painter.setPen(QColor::fromRgbF(1, 1, 1, selected ? 1.0f : 0.92f));
        // Drawn from its top-left corner; the same glyphs where drawText would put them.
        painter.drawStaticText(placement.frame.topLeft(), label.text);
    }
    painter.restore();
}

std::optional<PaperweightLayer> UsageAtmosphereView::resourceLayer(QPointF point) const {
    if (!m_resourceConfiguration)
        return std::nullopt;
    const ResourceOceanLayout ocean(*m_resourceConfiguration);
    const ResourceOceanLabelLayout labels(ocean, QSizeF(size()), m_resourceLabelSizes,
                                          m_selectedResourceLayerID,
                                          [this](double x) { return m_sea.surface(x); });
    for (const ResourceOceanLabelLayout::Placement& placement : labels.placements) {
        if (placement.frame.contains(point)) {
            for (const PaperweightLayer& layer :
                 ResourceOceanLayout::selectableLayers(*m_resourceConfiguration)) {
                if (layer.id == placement.layerID)
                    return layer;
            }
            return std::nullopt;
        }
    }
    return ocean.layer(point, QSizeF(size()), m_sea.surface(point.x()));
}

void UsageAtmosphereView::mousePressEvent(QMouseEvent* event) {
    if (!isOceanMode()) {
        event->ignore();
        return;
    }
    m_pointerDown = event->position();
    m_draggedOcean = false;
}

void UsageAtmosphereView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pointerDown || m_draggedOcean)
        return;
    const QPointF delta = event->position() - *m_pointerDown;
    if (std::hypot(delta.x(), delta.y()) > 4) {
        m_draggedOcean = true;
        if (isInMotion())
            shakeSea(1);
    }
}

void UsageAtmosphereView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_pointerDown && !m_draggedOcean) {
        if (const std::optional<PaperweightLayer> layer = resourceLayer(event->position())) {
            if (m_resourceSelection)
                m_resourceSelection(layer->id);
        } else if (isInMotion()) {
            shakeSea(1);
        }
    }
    m_pointerDown.reset();
    m_draggedOcean = false;
}

} // namespace tallix
