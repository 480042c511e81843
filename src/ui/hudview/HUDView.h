#pragma once
// The HUD rail: one quota row per visible usage limit, the memory and storage tiles, a
// divider and a footer, over the weather background and a glass tinted by the worst limit;
// or, in states without limits, a short status. It follows the usage store, the agent store,
// the settings, the update status and the display's height, asks the panel for the size it
// needs, refreshes on demand and when the pointer arrives, and reports hovers for the detail
// cards beside it. Main thread only.
#include "core/usage/QuotaSeverity.h"
#include "core/usage/UsageState.h"
#include "core/weather/CruiseWeather.h"
#include "ui/hudview/HUDViewInputs.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

class QMenu;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace tallix {

class HUDGlassSurface;
class QuotaRowView;
class RailBorderOverlay;
class RailFooter;
class RailIconButton;
class RailMessageView;
class RailStatusView;
class RailTile;
class ScaledRailHost;
class UsageAtmosphereBackground;

class HUDView : public QWidget {
    Q_OBJECT
  public:
    // The detail-hover ids of the two tiles; a quota row uses its snapshot's id.
    static QString liveWorkID() { return QStringLiteral("Tallix.liveWork"); }
    static QString storageID() { return QStringLiteral("Tallix.storage"); }
    static constexpr std::chrono::milliseconds hoverAnimationDuration{180};
    // Arriving within this time after the last successful refresh asks for none.
    static constexpr std::chrono::seconds hoverRefreshInterval{5};
    static constexpr double staleRowsOpacity = 0.62;
    static constexpr const char* shipDefaultsKey = "tallyrig.branches.storageShip.v1";

    explicit HUDView(HUDViewInputs inputs, QWidget* parent = nullptr);
    ~HUDView() override;

    // What the rail derives from its inputs.
    UsageState::Kind stateKind() const;
    const QList<QuotaSnapshot>& rows() const { return m_rows; }
    bool hasCriticalQuota() const;
    QuotaSeverity currentLimitSeverity() const;
    QSizeF desiredSize() const;
    // The rail's opacity as drawn.
    double railOpacity() const;

    bool isPanelHovered() const { return m_isPanelHovered; }
    const QSet<QString>& detailHoveredSnapshotIDs() const { return m_detailHoveredIDs; }
    bool isRefreshing() const { return m_isRefreshing; }
    int sailingShakeID() const { return m_sailingShakeID; }
    QString sailingWeatherRaw() const;
    QString sailingShipRaw() const;
    // The stored choice, automatic when it names no weather.
    CruiseWeather sailingWeather() const;

    // An update is ready to install: the settings button shows a red dot.
    void setCanInstallUpdate(bool canInstall);
    bool canInstallUpdate() const { return m_canInstallUpdate; }

    // The manual refresh of usage and agents; dropped while one runs.
    void refreshAll();
    // The pointer entered (true) or left (false) the panel.
    void setPanelHovered(bool hovered);
    void chooseWeather(CruiseWeather weather);
    void shakeTheSea();
    // The context menu as a secondary click opens it; the caller owns it.
    QMenu* makeContextMenu();

    // The panel as one accessible element.
    QString accessibleValue() const;
    static QStringList accessibilityActionNames();
    void performAccessibilityAction(const QString& name);

    // The parts shown now, for the host and for checks.
    QWidget* rail() const { return m_rail; }
    ScaledRailHost* host() const { return m_host; }
    QuotaRowView* rowView(const QString& snapshotID) const;
    QStringList rowOrder() const;
    RailFooter* footer() const;
    RailMessageView* messageView() const { return m_messageView; }
    RailStatusView* statusView() const { return m_statusView; }
    RailTile* liveWorkTile() const { return m_liveWorkTile; }
    RailTile* storageTile() const { return m_storageTile; }
    UsageAtmosphereBackground* background() const { return m_background; }
    HUDGlassSurface* glass() const { return m_glass; }
    RailBorderOverlay* overlay() const { return m_overlay; }
    QScrollArea* rowsArea() const { return m_rowsArea; }
    // "All usage hidden" is shown in place of the rows.
    bool showsAllHidden() const;
    QWidget* allHiddenLabel() const { return m_allHiddenLabel; }
    double dividerOpacity() const;
    double hoverProgress() const { return m_hoverProgress; }
    // No display shows more than a docked sliver of the panel: the rail's content and its
    // clocks rest.
    bool isOutOfSight() const { return m_isOutOfSight; }

    QSize sizeHint() const override;

  signals:
    void isRefreshingChanged(bool refreshing);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct ContentKey {
        UsageState::Kind kind;
        QString message;
        bool operator==(const ContentKey&) const = default;
    };

    void reload();
    void rebuildContent(const UsageState& state);
    void clearContent();
    QWidget* makeQuotaColumn();
    RailMessageView* makeMessageView(const QString& title, const QString& detail, const QString& symbol,
                                     const QString& actionTitle, std::function<void()> action);
    RailIconButton* makeRefreshButton();
    RailIconButton* makeSettingsButton();
    void applyButtonStates();
    void updateRows(bool isStale);
    void updateSurface();
    void updateHoverVisuals();
    void animateHover();
    void setRefreshing(bool refreshing);
    QCoro::Task<void> runManualRefresh();
    void requestRefreshInBackground(const char* what);
    void layoutRail();
    void watchWindow();
    void updateOutOfSight();
    bool windowIsOutOfSight() const;
    void reportSize();
    QRect toPanelFrame(const QRect& railFrame) const;
    void setDetailHovered(const QString& id, bool hovered);
    void rowDetailHover(const QString& id, bool hovered, const QRect& railFrame);
    void openAgentTask(const QString& snapshotID, const QString& taskID);
    void tileHover(const QString& id, bool hovered, const QRect& railFrame);
    // Where the help text of the rail element at railFrame goes: clear of the detail card.
    std::optional<QRect> placeHelp(QSize help, const QRect& railFrame) const;
    std::function<std::optional<QRect>(QSize, const QRect&)> helpPlacement() const;
    void openTile(PaperweightID paperweight);
    void showContextMenu(const QPoint& globalPosition);
    // Hover from where the pointer is now, for when no crossing told.
    void recheckPointer();

    HUDViewInputs m_inputs;
    AppearanceSource* m_appearance;

    QWidget* m_rail = nullptr;
    ScaledRailHost* m_host = nullptr;
    UsageAtmosphereBackground* m_background = nullptr;
    HUDGlassSurface* m_glass = nullptr;
    QWidget* m_contentArea = nullptr;
    RailBorderOverlay* m_overlay = nullptr;

    // The content of the state shown; replaced when the state's kind or message changes.
    std::optional<ContentKey> m_contentKey;
    QWidget* m_content = nullptr;
    RailMessageView* m_messageView = nullptr;
    RailStatusView* m_statusView = nullptr;
    RailFooter* m_columnFooter = nullptr;
    QScrollArea* m_rowsArea = nullptr;
    QWidget* m_rowsContainer = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QWidget* m_allHiddenLabel = nullptr;
    QWidget* m_divider = nullptr;
    RailTile* m_liveWorkTile = nullptr;
    RailTile* m_storageTile = nullptr;
    QHash<QString, QuotaRowView*> m_rowViews;
    QList<QPointer<RailIconButton>> m_refreshButtons;
    QList<QPointer<RailIconButton>> m_settingsButtons;

    QList<QuotaSnapshot> m_rows;
    bool m_hasCriticalQuota = false;
    QuotaSeverity m_severity = QuotaSeverity::abundant;
    std::optional<QStringList> m_registeredIDs;
    std::optional<QSizeF> m_reportedSize;
    bool m_hasAppeared = false;
    bool m_isReloading = false;
    bool m_reloadAgain = false;

    QPointer<QWidget> m_watchedWindow;
    bool m_isOutOfSight = false;

    bool m_isPanelHovered = false;
    QSet<QString> m_detailHoveredIDs;
    bool m_isRefreshing = false;
    bool m_canInstallUpdate = false;
    int m_sailingShakeID = 0;
    double m_hoverProgress = 0;
    QVariantAnimation* m_hoverAnimation = nullptr;
};

} // namespace tallix
