#pragma once
// The animated weather scene: a sky with clouds, sun or moon, rain, snow or lightning, a sea,
// and a small ship riding it. Behind the HUD rail (compact) and, in ocean mode, on the
// resources page, where the sea is banded by the paperweight's layers and can be clicked.
//
// The sky and sea come as pictures from the weather's render thread, delivered at the view's
// pixel size and painted 1:1; without OpenGL they are painted here. The main thread only
// composes: the ship picture is scaled once per snapshot and cut at the sea line within its own
// bounds, so a tick costs the same whatever the GPU. A tick that asks for a sky is painted once,
// when that sky comes; the view paints every pixel (unless rounded), so nothing beneath it is
// painted again. The clock runs only while the scene is in motion (active, no Reduce Motion, not
// frozen) and really on screen; one-shot commands shake the sea or drop the ship. Main thread.
#include "core/paperweights/PaperweightConfiguration.h"
#include "core/paperweights/PaperweightShipKind.h"
#include "core/sailing/SailingSeaSimulation.h"
#include "core/weather/CruiseWeatherCycle.h"
#include "core/weather/CruiseWeatherMix.h"
#include "core/weather/PaperweightSceneCommand.h"
#include "core/weather/WeatherFrame.h"
#include "ui/drawing/GlowImageCache.h"

#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QStaticText>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <optional>
#include <vector>

namespace tallix {

struct AtmosphereFallbackScene;
class CruiseWeatherRenderer;
class PaperweightShipImageCache;
class VisibilityProbe;
class WeatherFrameSource;
class WeatherRenderThread;

class UsageAtmosphereView : public QWidget {
    Q_OBJECT
  public:
    struct Host {
        bool active = false;
        bool compact = false;
        CruiseWeather weather = CruiseWeather::sunny;
        PaperweightShipKind ship = PaperweightShipKind::galleon;
        bool showsShip = true;
        std::optional<PaperweightSceneCommand> command;
        bool dark = false;
        bool reduceMotion = false;
        // The host holds the scene still: ship settled, no clock, the weather drawn once.
        bool frozen = false;
        // The host is out of sight although a sliver of it is on screen (the docked HUD).
        bool outOfSight = false;
    };

    struct Dependencies {
        // The clock of weather sampling and ticks, seconds on the monotonic clock.
        std::function<double()> now = [] { return CruiseWeatherCycle::uptime(); };
        const CruiseWeatherCycle* cycle = nullptr; // the shared cycle when null
        // Where sky pictures are drawn; none paints everything here.
        WeatherFrameSource* source = nullptr;
        // Tells availability and whether it rasterises in software; none: the source draws.
        WeatherRenderThread* thread = nullptr;
        // Ship pictures; none draws the plain ship.
        PaperweightShipImageCache* ships = nullptr;
        // Counted as a software rasteriser when no thread says otherwise.
        bool software = false;
        // Whether the timer is really scheduled (tests drive ticks by hand).
        bool runTimer = true;

        // The weather thread and the ship cache the application installed.
        static Dependencies live();
    };

    explicit UsageAtmosphereView(Dependencies dependencies = Dependencies::live(), QWidget* parent = nullptr);
    ~UsageAtmosphereView() override;

    // A host's configuration, applied every update.
    void configure(const Host& host);
    // The host went away: no more motion, no clock, nothing observed.
    void shutDown();

    // Ocean mode, from the first call on.
    void configureOcean(const PaperweightConfiguration& configuration, const QString& selectedLayerID,
                        std::function<void(const QString&)> onSelect);
    bool isOceanMode() const { return m_resourceConfiguration.has_value(); }
    const std::optional<PaperweightConfiguration>& resourceConfiguration() const {
        return m_resourceConfiguration;
    }
    QString selectedResourceLayerID() const { return m_selectedResourceLayerID; }
    // What a click on the layer does: the host's selection callback.
    void selectResourceLayer(const QString& layerID);

    // The picture, in this view's coordinates, on any painter.
    void paintScene(QPainter& painter);

    // One tick of the clock (the timer's work).
    void tick();

    bool isInMotion() const;
    bool isClockRunning() const { return m_clockRunning; }
    bool isTimerScheduled() const { return m_timer.isActive(); }
    bool isGPUMode() const;
    // The weather thread has not answered yet (its start-up probe, then its first picture): a
    // plain sky and sea stand in for the painted scene, which a first frame pays for dearly.
    bool awaitsFirstSky() const;
    int tickIntervalMs() const;
    // The size sky pictures are drawn at for the current bounds.
    QSize skyPixelSize() const;
    const SailingSeaSimulation& sea() const { return m_sea; }
    const CruiseWeatherMix& weatherMix() const { return m_weatherMix; }
    const CruiseWeatherTransition& weatherTransition() const { return m_weatherTransition; }
    std::optional<int> lastCommandID() const { return m_lastCommandID; }
    QString snapshotKey() const { return m_snapshotKey; }
    const QImage& skyImage() const { return m_skyImage; }
    // The frame the sky pictures would be asked for now.
    WeatherFrame frameInputs(bool capture = false) const;
    // The view's size in device pixels: what sky pictures are delivered at.
    QSize devicePixelSize() const;
    // The ship picture last drawn, at the ship's pixel size, and how many were scaled so far.
    const QImage& shipPicture() const { return m_shipPicture; }
    int shipScaleCount() const { return m_shipScaleCount; }

    // "galleon-true-2.0-rest": ship, compact, scale with at least one decimal, frame or rest.
    static QString snapshotKeyFor(PaperweightShipKind ship, bool compact, double scale,
                                  std::optional<int> frame);
    // The ocean layer under a point (labels first, then bands); none outside ocean mode.
    std::optional<PaperweightLayer> resourceLayer(QPointF point) const;

  signals:
    // A frame was invalidated (tests count redraws).
    void frameInvalidated();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The view came on screen or went off it (minimised, hidden, occluded included).
    virtual void onScreenChanged(bool onScreen);
    bool isOnScreen() const;

    // The picture changed and wants painting.
    virtual void repaintScene();
    // Drawn over the sky by both modes.
    virtual void drawShipLayer(QPainter& painter);
    // The whole picture is clipped to a rounded outline of this radius (0: none).
    void setClipRadius(double radius);

  private:
    AtmosphereFallbackScene fallbackScene() const;
    void paintPlainScene(QPainter& painter);
    void sampleWeather();
    void configureSea();
    void updateVisibility();
    void startClock();
    void stopClock();
    void advanceAnimation(double dt);
    void invalidateFrame(bool forceSky = false);
    // Asks the render thread for the sky when one is due; true when asked.
    bool requestSky(bool forceSky);
    void updateShipSnapshot();
    void watchWindow();
    void shakeSea(double amplitude);
    bool isSceneVisible() const;
    void applyCommand(const PaperweightSceneCommand& command);
    double pixelRatio() const;
    std::optional<ResourceOceanRenderData> oceanRenderData() const;
    void prepareResourceLabels();
    void drawResourceLabels(QPainter& painter);
    void announceSelection();
    void acceptSkyImage(QImage image);
    // The sky picture, cut to the outline when there is one.
    void drawSky(QPainter& painter, const QPainterPath& outline);
    // The sea line across the bounds, left to right, held within them.
    QList<QPointF> seaLine(const QRectF& bounds) const;
    void drawShip(QPainter& painter);
    const QImage& scaledShip(const QImage& source, QSizeF shipSize);

    Dependencies m_dependencies;
    const CruiseWeatherCycle& m_cycle;
    CruiseWeatherRenderer* m_renderer = nullptr;
    VisibilityProbe* m_probe = nullptr;
    QTimer m_timer;
    bool m_clockRunning = false;

    bool m_active = false;
    bool m_compact = false;
    bool m_dark = false;
    bool m_reduced = false;
    bool m_capturesWeather = false;
    bool m_outOfSight = false;
    bool m_shutDown = false;
    CruiseWeather m_weatherPreference = CruiseWeather::sunny;
    CruiseWeatherTransition m_weatherTransition = CruiseWeatherTransition::resting(CruiseWeather::sunny);
    CruiseSeaProfile m_seaProfile = CruiseWeatherCoding::seaProfile(CruiseWeather::sunny);
    CruiseWeatherMix m_weatherMix;
    bool m_hasWeatherSample = false;
    std::optional<double> m_lastWeatherSampleTime;
    struct Recovery {
        CruiseWeatherMix from;
        double start = 0;
    };
    std::optional<Recovery> m_weatherRecovery;
    bool m_resourceNeedsWeatherBlend = false;
    PaperweightShipKind m_ship = PaperweightShipKind::galleon;
    bool m_showsShip = true;
    QString m_snapshotKey;
    std::optional<double> m_snapshotAnimationTime;
    SailingSeaSimulation m_sea;
    std::optional<int> m_lastCommandID;
    std::optional<QPoint> m_lastWindowOrigin;
    QPointer<QWidget> m_watchedWindow;
    QPointer<QWindow> m_watchedHandle;
    double m_lastTick = 0;
    double m_lastSkyRequest = -1e9;
    QImage m_skyImage;
    // Frames were wanted while off screen: one is asked for when the view is seen again.
    bool m_skyStale = false;
    // A tick's sky was asked for and its paint waits for it.
    bool m_skyPending = false;
    // The weather thread answered without a picture: the scene is painted here.
    bool m_skyRefused = false;
    // Ship pictures scaled to the ship's pixel size, by the source picture's cache key.
    QHash<qint64, QImage> m_scaledShips;
    QSize m_scaledShipPixels;
    QImage m_shipPicture;
    int m_shipScaleCount = 0;
    // The pixels of the turned ship drawn each tick, kept from tick to tick.
    std::vector<quint32> m_shipLayer;
    bool m_captureRequested = false;
    double m_clipRadius = 0;

    std::optional<PaperweightConfiguration> m_resourceConfiguration;
    QString m_selectedResourceLayerID;
    std::function<void(const QString&)> m_resourceSelection;
    QHash<QString, QString> m_resourceLabelTexts;
    QHash<QString, QSizeF> m_resourceLabelSizes;
    // A label as drawn: elided to its room, laid out and with its shadow, made again only when
    // its room, weight or pixel ratio changes.
    struct ElidedLabel {
        double width = -1;
        bool selected = false;
        double pixelRatio = 0;
        QStaticText text;
        GlowImage shadow;
    };
    QHash<QString, ElidedLabel> m_resourceLabelElided;
    std::optional<QPointF> m_pointerDown;
    bool m_draggedOcean = false;
};

} // namespace tallix
