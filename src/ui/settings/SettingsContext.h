#pragma once
// What every settings host hands the settings pages: the application delegate's long-lived
// stores and controllers, the shared route, and the few actions the pages ask of the rest
// of the application.
#include "core/async/Clock.h"
#include "core/feedback/FeedbackEnvironment.h"
#include "core/feedback/FeedbackReceipt.h"
#include "core/feedback/FeedbackSubmission.h"

#include <QUrl>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace tallix {

class AppearanceSource;
class HUDSettings;
class LaunchAtLoginController;
class LocalToolStatusRegistry;
class RelaySyncController;
class SettingsNavigation;
class UpdateController;
class UsageStore;

// Hosted in a window of its own, or as the main window's Settings page.
enum class HUDSettingsLayout { window, page };

struct SettingsContext {
    HUDSettings* settings = nullptr;
    UsageStore* store = nullptr;
    LaunchAtLoginController* launchAtLogin = nullptr;
    UpdateController* updateController = nullptr;
    RelaySyncController* relaySync = nullptr;
    LocalToolStatusRegistry* localToolStatus = nullptr;
    SettingsNavigation* navigation = nullptr;
    std::function<void()> refreshWorkspace;
    // Asks for a folder and adds it; a save that fails is the settings' saveFailure.
    std::function<void()> addWorkspaceFolder;
    HUDSettingsLayout layout = HUDSettingsLayout::page;

    // The delegate's What's New window; none: the link does nothing.
    std::function<void()> showWhatsNew;
    // The delegate's quit; none: the event loop ends.
    std::function<void()> quit;
    // Opens a web page, calling couldNotOpen when nothing took the address; none: the
    // desktop's browser.
    std::function<void(const QUrl&, std::function<void()> couldNotOpen)> openURL;
    // Sends one feedback message; none: the maker's feedback service.
    std::function<QCoro::Task<FeedbackReceipt>(FeedbackSubmission)> submitFeedback;
    // What a feedback message says about Tallix and the computer; none: read now.
    std::function<FeedbackEnvironment()> feedbackEnvironment;
    // Relative times, code expiry and the device refresh; none: the live clock.
    std::shared_ptr<Clock> clock;
    // None: the shared one.
    AppearanceSource* appearance = nullptr;

    // This context with every unset action and source given its live default.
    SettingsContext withDefaults() const;
};

} // namespace tallix
