#pragma once
// Everything the HUD rail is handed: the long-lived stores it observes and the actions it
// calls. The rail creates no store of its own.
#include "core/appearance/AppearanceSource.h"
#include "core/async/Clock.h"
#include "core/branches/DiskSpace.h"
#include "core/domain/AIToolDescriptor.h"
#include "core/domain/QuotaSnapshot.h"
#include "core/paperweights/PaperweightID.h"
#include "core/paperweights/StorageBreakdown.h"

#include <QCursor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace tallix {

class CodexAgentStore;
class HUDSettings;
class LiveWorkMonitor;
class PanelScreenState;
class UsageStore;

// Where the rail's hover reports go: the detail card panel beside the rail. Frames are in
// the coordinates of the panel's window.
struct RailDetailRouting {
    std::function<void(const QuotaSnapshot&, const QRect& rowFrame)> show;
    std::function<void(const QRect& rowFrame)> showLiveWork;
    // The monitor's disk reading and the last stored storage breakdown, either absent.
    std::function<void(const QRect& rowFrame, const std::optional<DiskSpace>& disk,
                       const std::optional<StorageBreakdown>& breakdown)>
        showStorage;
    // Hides after a short delay, only when the card shown is this id's.
    std::function<void(const QString& id)> scheduleHide;
    // Every new list of rows: a shown quota card follows its limit or closes.
    std::function<void(const QList<QuotaSnapshot>& rows)> update;
    // Where the help text (tooltip) of the element at rowFrame goes, in global coordinates,
    // so that it does not cover the card; nothing leaves it at the pointer.
    std::function<std::optional<QRect>(QSize help, const QRect& rowFrame)> placeHelp;
};

struct HUDViewInputs {
    UsageStore* store = nullptr;
    CodexAgentStore* agentStore = nullptr; // the fallback rail has none
    HUDSettings* settings = nullptr;
    PanelScreenState* screenState = nullptr;
    // Its presence turns the memory and storage tiles on.
    LiveWorkMonitor* liveWork = nullptr;
    // The weather and ship choices of the background.
    std::shared_ptr<QSettings> defaults;
    std::optional<RailDetailRouting> quotaDetail;

    std::function<void(const AIToolDescriptor&)> openTool;
    std::function<void()> openCodex;
    // The agent task's deep link in Codex.
    std::function<void(const QString& taskID)> openCodexTask;
    std::function<void()> openSettings;
    // The panel's size on screen, the user's scale included.
    std::function<void(QSizeF)> resizePanel;
    std::function<void()> openBranches;
    std::function<void(PaperweightID)> openResourcePaperweight; // optional

    // Start as if the pointer were over the panel.
    bool previewsHover = false;
    AppearanceSource* appearance = nullptr; // the shared one when null
    std::shared_ptr<Clock> clock = Clock::live();
    // Where the pointer is on the desktop: read when a popup that held it closes, as no
    // crossing arrives for the moves it made meanwhile.
    std::function<QPoint()> pointerPosition = [] { return QCursor::pos(); };
};

} // namespace tallix
