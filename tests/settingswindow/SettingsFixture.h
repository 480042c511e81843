#pragma once
// The settings over real stores: HUD settings and relay keys in a folder of the test's own,
// a usage store fed by a provider that answers with `snapshots`, an update controller with no
// manifest address, a relay controller talking to the fake relay (when the test certificate
// can be made), all on the virtual clock; and recorders for the actions the settings ask of
// the application.
#include "RelayRig.h"

#include "core/async/VirtualClock.h"
#include "core/settings/HUDSettings.h"
#include "core/settings/SettingsNavigation.h"
#include "core/tools/LocalToolStatusRegistry.h"
#include "core/update/UpdateController.h"
#include "core/usage/UsageStore.h"
#include "platform/LaunchAtLoginController.h"
#include "support/AwaitTask.h"
#include "ui/settings/HUDSettingsRootView.h"
#include "ui/settings/HUDSettingsView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Skips a test that needs the fake relay when its certificate could not be made.
#define REQUIRE_RELAY()                                                                                      \
    if (!rig)                                                                                                \
    GTEST_SKIP() << "openssl could not make the test certificate"

namespace tallix::test {

class ListUsageProvider : public CodexUsageProviding {
  public:
    ~ListUsageProvider() override { channel->close(); }
    QCoro::Task<AccountUsageResult> refresh() override {
        ++refreshCount;
        co_return AccountUsageResult::authenticated(snapshots);
    }
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() override { return channel; }
    QCoro::Task<void> stop() override { co_return; }

    QList<QuotaSnapshot> snapshots;
    int refreshCount = 0;
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> channel =
        AsyncChannel<QList<QuotaSnapshot>>::create();
};

class FakeLoginService : public LaunchAtLoginServicing {
  public:
    LaunchAtLoginStatus status() const override { return current; }
    void registerApp() override {
        if (failure)
            throw LaunchAtLoginServiceError(*failure);
        current = LaunchAtLoginStatus::enabled;
    }
    void unregisterApp() override { current = LaunchAtLoginStatus::notRegistered; }

    LaunchAtLoginStatus current = LaunchAtLoginStatus::notRegistered;
    std::optional<QString> failure;
};

inline QuotaSnapshot limit(const QString& tool, const QString& id, const QString& name = {}) {
    QuotaSnapshot s;
    s.id = id;
    s.toolID = AIToolID(tool);
    s.displayName = name.isEmpty() ? id : name;
    s.usedPercent = 30;
    s.remainingPercent = 70;
    s.windowDurationMinutes = 300;
    s.updatedAt = rigStart;
    return s;
}

// The visible text of a label or button, or nothing when it is hidden.
inline std::optional<QString> shownText(const QWidget* widget) {
    if (!widget || widget->isHidden())
        return std::nullopt;
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->isHidden())
            return std::nullopt;
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    return QString();
}

class SettingsFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        defaults = std::make_shared<QSettings>(folder.filePath("defaults.ini"), QSettings::IniFormat);
        settings = std::make_unique<HUDSettings>(defaults);
        provider = std::make_shared<ListUsageProvider>();
        store = std::make_unique<UsageStore>(provider, clock, std::chrono::hours(24));
        loginService = std::make_shared<FakeLoginService>();
        launchAtLogin = std::make_unique<LaunchAtLoginController>(loginService, defaults.get());
        UpdateControllerDependencies update;
        update.bundle = ApplicationBundle{folder.filePath("build"), ApplicationBundle::builtInInfo(),
                                          folder.filePath("no-notes.json")};
        update.userDefaults = defaults;
        update.manifestURLs = QList<QUrl>{};
        update.clock = clock;
        updateController = std::make_unique<UpdateController>(update);
        if (testTLSIdentity()) {
            rig = std::make_unique<RelayRig>(*testTLSIdentity());
            rig->clock = clock;
        }
    }

    void TearDown() override {
        views.clear();
        if (rig)
            rig->controller.reset();
    }

    // The relay controller; tests that need the fake relay skip without a certificate.
    RelaySyncController* relay() {
        if (!rig)
            return nullptr;
        if (!rig->controller)
            rig->make();
        return rig->controller.get();
    }

    SettingsContext context(HUDSettingsLayout layout = HUDSettingsLayout::page) {
        SettingsContext c;
        c.settings = settings.get();
        c.store = store.get();
        c.launchAtLogin = launchAtLogin.get();
        c.updateController = updateController.get();
        c.relaySync = relay();
        c.localToolStatus = &localToolStatus;
        c.navigation = &navigation;
        c.refreshWorkspace = [this] { ++workspaceRefreshes; };
        c.addWorkspaceFolder = [this] { ++folderRequests; };
        c.layout = layout;
        c.showWhatsNew = [this] { ++whatsNewRequests; };
        c.quit = [this] { ++quitRequests; };
        c.openURL = [this](const QUrl& url, const std::function<void()>& couldNotOpen) {
            openedURLs.append(url);
            if (!urlsOpen && couldNotOpen)
                couldNotOpen();
        };
        c.submitFeedback = [this](FeedbackSubmission submission) { return submit(std::move(submission)); };
        c.feedbackEnvironment = [] {
            return FeedbackEnvironment{"1.4.0", "42",     "com.kestovar.tallix", "Debian", "x86_64",
                                       "en_US", {"en-US"}};
        };
        c.clock = clock;
        return c;
    }

    // A settings view shown in the page layout, at the window's width.
    HUDSettingsView* makeView() {
        auto root = std::make_unique<HUDSettingsRootView>(context());
        root->resize(520, 700);
        root->show();
        HUDSettingsView* view = root->settingsView();
        views.push_back(std::move(root));
        settle();
        return view;
    }

    template <class Page> Page* page(HUDSettingsView* view) {
        settle();
        return qobject_cast<Page*>(view->page());
    }

    void setSnapshots(const QList<QuotaSnapshot>& snapshots) {
        provider->snapshots = snapshots;
        settings->registerBuckets(snapshots);
        awaitOutcome(store->requestRefresh());
        settle();
    }

    // Lets queued redraws and replies from the fake relay arrive.
    void settle(int ms = 30) { spinFor(ms); }
    void advance(std::chrono::milliseconds by) {
        clock->advance(by);
        settle();
    }

    QCoro::Task<FeedbackReceipt> submit(FeedbackSubmission submission) {
        submissions.append(submission);
        if (feedbackSender)
            co_return co_await feedbackSender(std::move(submission));
        co_return FeedbackReceipt{"fb_1", rigStart};
    }

    QTemporaryDir folder;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(rigStart);
    std::shared_ptr<QSettings> defaults;
    std::unique_ptr<HUDSettings> settings;
    std::shared_ptr<ListUsageProvider> provider;
    std::unique_ptr<UsageStore> store;
    std::shared_ptr<FakeLoginService> loginService;
    std::unique_ptr<LaunchAtLoginController> launchAtLogin;
    std::unique_ptr<UpdateController> updateController;
    std::unique_ptr<RelayRig> rig;
    LocalToolStatusRegistry localToolStatus;
    SettingsNavigation navigation;
    int workspaceRefreshes = 0, folderRequests = 0, whatsNewRequests = 0, quitRequests = 0;
    QList<QUrl> openedURLs;
    // False: nothing on the desktop takes an address.
    bool urlsOpen = true;
    QList<FeedbackSubmission> submissions;
    std::function<QCoro::Task<FeedbackReceipt>(FeedbackSubmission)> feedbackSender;
    std::vector<std::unique_ptr<QWidget>> views;
};

} // namespace tallix::test
