#include "app/PanelRootContent.h"

#include "core/update/UpdateController.h"
#include "ui/hudview/HUDRootView.h"
#include "ui/hudview/HUDView.h"

#include <QPointer>

namespace tallix::PanelRootContent {

QWidget* make(const HUDRootContext& context) {
    HUDViewInputs inputs;
    inputs.store = context.store;
    inputs.agentStore = context.agentStore;
    inputs.settings = context.settings;
    inputs.screenState = context.screenState;
    inputs.liveWork = context.liveWork;
    inputs.defaults = context.defaults;
    inputs.openTool = context.openTool;
    inputs.openCodex = context.openCodex;
    inputs.openCodexTask = context.openCodexTask;
    inputs.openSettings = context.openSettings;
    inputs.resizePanel = context.resizePanel;
    inputs.openBranches = context.openBranches;
    inputs.openResourcePaperweight = context.openResourcePaperweight;
    inputs.quotaDetail = context.quotaDetail;
    const QPointer<UpdateController> updates(context.updateController);
    // The settings button's dot follows the update status.
    auto followUpdates = [updates](HUDView* rail) {
        if (!updates)
            return;
        rail->setCanInstallUpdate(updates->canInstallUpdate());
        QObject::connect(updates, &UpdateController::statusChanged, rail, [updates, rail] {
            rail->setCanInstallUpdate(updates && updates->canInstallUpdate());
        });
    };
    return new HUDRootView(inputs, context.compositing, followUpdates);
}

} // namespace tallix::PanelRootContent
