#pragma once
// What the HUD panel shows, and everything the delegate hands to it. The panel's content
// is made in one place, PanelRootContent::make.
#include "core/domain/AIToolDescriptor.h"
#include "core/paperweights/PaperweightID.h"
#include "ui/hudview/HUDViewInputs.h"

#include <QSizeF>

#include <functional>
#include <memory>

class QSettings;
class QWidget;

namespace tallix {

class CodexAgentStore;
class CompositingMonitor;
class HUDSettings;
class LiveWorkMonitor;
class PanelScreenState;
class UpdateController;
class UsageStore;

struct HUDRootContext {
    UsageStore* store = nullptr;
    CodexAgentStore* agentStore = nullptr;
    HUDSettings* settings = nullptr;
    UpdateController* updateController = nullptr;
    PanelScreenState* screenState = nullptr;
    LiveWorkMonitor* liveWork = nullptr;
    // The weather and ship choices of the rail's background are read from here.
    std::shared_ptr<QSettings> defaults;
    // Chooses between the full rail and the simple one; none means the full rail.
    CompositingMonitor* compositing = nullptr;

    std::function<void(const AIToolDescriptor&)> openTool;
    std::function<void()> openCodex;
    std::function<void(const QString& taskID)> openCodexTask;
    std::function<void()> openSettings;
    // The content asks for a panel of this size whenever the size it wants changes.
    std::function<void(QSizeF)> resizePanel;
    std::function<void()> openBranches;
    std::function<void(PaperweightID)> openResourcePaperweight;
    // The hover card beside the rail; the full rail reports its hovers here.
    std::optional<RailDetailRouting> quotaDetail;
};

namespace PanelRootContent {

// The panel's content widget, owned by the caller.
QWidget* make(const HUDRootContext& context);

} // namespace PanelRootContent

} // namespace tallix
