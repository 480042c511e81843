#pragma once
// The hover card beside the HUD rail. When the rail reports the pointer resting on a quota
// row or on one of its tiles, the controller shows that element's card in a window of its
// own beside the rail, with its arrow at the row, keeps it current while it shows, keeps it
// open while the pointer travels from the row onto it, and hides it a quarter of a second
// after the pointer has left both. The pointer is watched (every 0.05 s) only while a card
// shows, and the storage card is made again when its "Measured … ago" would read otherwise.
// Main thread only.
#include "core/async/Clock.h"
#include "core/branches/DiskSpace.h"
#include "core/domain/AIToolDescriptor.h"
#include "core/domain/QuotaSnapshot.h"
#include "core/livework/LiveWorkSummary.h"
#include "core/paperweights/PaperweightID.h"
#include "core/paperweights/StorageBreakdown.h"
#include "ui/cards/DetailCardPlacement.h"
#include "ui/cards/RailDetailCard.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tallix {

class AppearanceSource;
class DetailCardView;
class DetailCardWindow;

class QuotaDetailPanelController : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds pollInterval{50};
    static constexpr std::chrono::milliseconds hideDelay{250};
    // The ids of the two tiles' cards; a quota card is named by its snapshot's id.
    static QString liveWorkID() { return QStringLiteral("Tallix.liveWork"); }
    static QString storageID() { return QStringLiteral("Tallix.storage"); }

    // rail: the rail's window (the HUD panel), or null while there is none.
    explicit QuotaDetailPanelController(std::function<QWidget*()> rail,
                                        std::shared_ptr<Clock> clock = Clock::live(),
                                        AppearanceSource* appearance = nullptr, QObject* parent = nullptr);
    ~QuotaDetailPanelController() override;

    // The pointer in global coordinates; the system's by default.
    std::function<QPoint()> pointerLocation;
    // Every attached display, the primary one first.
    std::function<QList<ScreenInfo>()> screens = &ScreenInfo::attached;
    // Told true at every showing and false at hiding.
    std::function<void(bool)> onVisibilityChanged;
    // The card's button: opens the main window for the resource, or without one.
    std::function<void(std::optional<PaperweightID>)> openBranches = [](std::optional<PaperweightID>) {};
    // The tool picture for a quota card; the tool's installed picture by default.
    std::function<std::optional<QImage>(const AIToolDescriptor&)> toolPicture;
    // None: the clock's.
    std::function<QDateTime()> now;
    quint64 physicalMemory = 0;
    // The pointer position stops while the pointer is outside our windows (X11 through
    // XWayland): a pointer that left the card and has not been seen since is taken as away.
    bool pointerFreezesOutsideOurWindows = false;

    // rowFrame: the hovered row in the rail window's coordinates. A card already shown is
    // replaced in the same window.
    void show(const QuotaSnapshot& snapshot, const QRect& rowFrame);
    void showLiveWork(const QRect& rowFrame);
    void showStorage(const QRect& rowFrame, const std::optional<DiskSpace>& disk,
                     const std::optional<StorageBreakdown>& breakdown);

    // A new list of rows: a shown quota card follows its limit or hides when it is gone.
    void update(const QList<QuotaSnapshot>& snapshots);
    // A new live-work reading: the live-work card or a quota card shown is rebuilt with it.
    void update(const LiveWorkSummary& liveWork);

    // Hides at once, or after the delay, when id names the card shown; else does nothing.
    void hide(const QString& id);
    void scheduleHide(const QString& id);
    // Where the help text of the rail element at rowFrame (as for show) goes, global: clear of
    // the card shown, if any. Nothing while there is no rail.
    std::optional<QRect> helpFrame(QSize helpSize, const QRect& rowFrame) const;
    // One step of the pointer watch.
    void handlePointer(QPoint pointer);
    // The card's button: hides the card and opens the main window for its resource.
    void closeAndOpenBranches();

    const std::optional<QString>& shownSnapshotID() const { return m_shownID; }
    const std::optional<QuotaSnapshot>& shownSnapshot() const { return m_shownSnapshot; }
    bool isPointerOnCard() const { return m_isPointerOnCard; }
    const LiveWorkSummary& liveWork() const { return m_liveWork; }
    QRect cardFrame() const { return m_placement.cardFrame; }
    QRect keepOpenFrame() const { return m_placement.keepOpenFrame; }
    const DetailCardPlacement::Placement& placement() const { return m_placement; }
    bool isWatchingPointer() const { return m_pollTimer != nullptr; }
    bool isHidePending() const { return m_hideTimer != nullptr; }
    // The card's window; null until the first showing.
    DetailCardWindow* window() const { return m_window.get(); }

    // Whether the desktop draws translucent windows; without it the card is drawn opaque.
    void setCompositing(bool isCompositing);

  private:
    void showContent(const QString& id, RailDetailCard::Content content, const QRect& rowFrame);
    void present(RailDetailCard::Content content);
    static int sessionListScroll(const DetailCardView& card);
    static void setSessionListScroll(DetailCardView& card, int value);
    RailDetailCard::Quota quotaContent(const QuotaSnapshot& snapshot) const;
    QDateTime currentTime() const;
    // While the storage card shows, makes it again when its measured time would read otherwise.
    void followMeasuredTime();
    void startWatchingPointer();
    void scheduleHide();
    void cancelHide();

    std::function<QWidget*()> m_rail;
    std::shared_ptr<Clock> m_clock;
    AppearanceSource* m_appearance;
    std::unique_ptr<DetailCardWindow> m_window;
    QRect m_rowFrame;
    std::optional<QuotaSnapshot> m_shownSnapshot;
    std::optional<QString> m_shownID;
    // The id of the card in the window, until it is hidden.
    std::optional<QString> m_presentedID;
    std::optional<QImage> m_toolPicture; // of the shown quota card's tool
    std::optional<RailDetailCard::Storage> m_shownStorage;
    LiveWorkSummary m_liveWork;
    DetailCardPlacement::Placement m_placement;
    bool m_isPointerOnCard = false;
    bool m_isCompositing = true;
    std::optional<QPoint> m_pointerAtLeave;
    std::unique_ptr<ClockTimer> m_pollTimer;
    std::unique_ptr<ClockTimer> m_hideTimer;
    // A fired one-shot timer is kept until the next one fires, so none is destroyed from
    // inside its own callback.
    std::unique_ptr<ClockTimer> m_firedHideTimer;
    std::unique_ptr<ClockTimer> m_measuredTimer;
    std::unique_ptr<ClockTimer> m_firedMeasuredTimer;
};

} // namespace tallix
