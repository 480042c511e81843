#pragma once
// Builds the application delegate in-process around scripted parts: a virtual clock,
// recorded notifications, a scripted local tool, a workspace scanner that waits for the
// clock, and an attention source the test drives.
#include "app/AppDelegate.h"
#include "core/async/AsyncChannel.h"
#include "core/async/VirtualClock.h"
#include "core/branches/BranchesScanner.h"
#include "core/domain/CodexUsageProviding.h"
#include "core/system/DesktopNotificationPosting.h"
#include "core/system/FrontmostApplicationSource.h"
#include "platform/LaunchAtLoginServicing.h"
#include "support/AwaitTask.h"
#include "ui/hudview/HUDRootView.h"
#include "ui/hudview/HUDView.h"
#include "ui/hudview/RailMessageView.h"
#include "ui/rail/QuotaRowView.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace tallix::test {

class RecordingNotifications final : public DesktopNotificationPosting {
  public:
    QList<DesktopNotificationCategory> categories;
    QList<DesktopNotificationRequest> posted;

    void setCategories(QList<DesktopNotificationCategory> c) override { categories = std::move(c); }
    bool canPost() const override { return true; }
    QCoro::Task<bool> post(DesktopNotificationRequest request, std::chrono::milliseconds) override {
        posted.append(std::move(request));
        co_return true;
    }
};

class QuietLaunchAtLogin final : public LaunchAtLoginServicing {
  public:
    LaunchAtLoginStatus status() const override { return LaunchAtLoginStatus::notRegistered; }
    void registerApp() override {}
    void unregisterApp() override {}
};

// A local tool: each refresh takes `delay` on the clock; a stop waits until `release`
// when `stopHangs`.
class ScriptedTool final : public CodexUsageProviding {
  public:
    ScriptedTool(std::shared_ptr<Clock> clock, CancelToken release)
        : m_clock(std::move(clock)), m_release(std::move(release)) {}

    std::chrono::milliseconds delay{0};
    bool stopHangs = false;
    int refreshCount = 0;
    int stopCount = 0;

    QCoro::Task<AccountUsageResult> refresh() override {
        ++refreshCount;
        if (delay.count() > 0)
            co_await m_clock->sleep(delay, m_release);
        co_return AccountUsageResult::authenticated({});
    }
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() override {
        auto channel = AsyncChannel<QList<QuotaSnapshot>>::create();
        channel->close();
        return channel;
    }
    QCoro::Task<void> stop() override {
        ++stopCount;
        if (stopHangs)
            co_await m_clock->sleep(std::chrono::hours(24), m_release);
    }

  private:
    std::shared_ptr<Clock> m_clock;
    CancelToken m_release;
};

struct ScanLog {
    int scanners = 0;
    int scans = 0;
    int toolStorages = 0;
    int saves = 0;
    int settles = 0;
    bool lastScanCancelled = false;
    QStringList lastAddedFolders;
    QStringList cleared;
};

// A scan takes `scanTime` on the clock, or until its token is cancelled.
class ScriptedScanner final : public BranchesScanner {
  public:
    ScriptedScanner(std::function<QStringList()> addedFolders, std::shared_ptr<Clock> clock,
                    std::shared_ptr<ScanLog> log, std::chrono::milliseconds scanTime)
        : BranchesScanner(Environment::live(addedFolders)), m_addedFolders(std::move(addedFolders)),
          m_clock(std::move(clock)), m_log(std::move(log)), m_scanTime(scanTime) {}

    QCoro::Task<void> scan(bool, Publish, CancelToken token) override {
        ++m_log->scans;
        m_log->lastAddedFolders = m_addedFolders();
        co_await m_clock->sleep(m_scanTime, token);
        m_log->lastScanCancelled = token.isCancelled();
    }
    QCoro::Task<QList<ToolStorageEntry>> toolStorage(bool, CancelToken) override {
        ++m_log->toolStorages;
        co_return {};
    }
    QCoro::Task<void> saveAndStop() override {
        ++m_log->saves;
        co_return;
    }
    QCoro::Task<void> settleRecords() override {
        ++m_log->settles;
        co_return;
    }
    // A row takes a second; a stop is noticed between rows.
    QCoro::Task<Clearing> deleteItems(QList<WorkItem> items, Publish, CancelToken token) override {
        Clearing clearing;
        for (const WorkItem& item : items) {
            if (token.isCancelled())
                break;
            co_await m_clock->sleep(std::chrono::seconds(1));
            m_log->cleared.append(item.displayName());
            DeletionRecord record;
            record.id = QUuid::createUuid();
            record.displayName = item.displayName();
            clearing.outcomes.append(DeletionOutcome::deleted(record));
        }
        co_return clearing;
    }

  private:
    std::function<QStringList()> m_addedFolders;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<ScanLog> m_log;
    std::chrono::milliseconds m_scanTime;
};

class DrivenFrontmostSource final : public FrontmostApplicationSource {
  public:
    int starts = 0;
    int stops = 0;
    bool start() override {
        ++starts;
        return true;
    }
    void stop() override { ++stops; }
};

class DelegateTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // Whatever still waits on the clock ends before the delegate goes.
        release.cancel();
        delegate.reset();
        // What the controllers end from the event loop ends before the next test.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // Everything scripted; no Codex program.
    AppDelegate::Dependencies dependencies() {
        AppDelegate::Dependencies d = AppDelegate::Dependencies::live();
        d.defaults = defaults;
        d.clock = clock;
        d.findCodex = [] { return std::optional<QString>(); };
        // Starts look for the program through findCodex, which the tests replace.
        d.findCodexOnPool = {};
        d.makeAgentSources = {};
        d.makeLocalToolProviders = [this](LocalToolStatusRegistry*, std::shared_ptr<Clock>) {
            return QList<std::shared_ptr<CodexUsageProviding>>{tool};
        };
        d.watchesSystemEvents = false;
        d.notifications = notifications;
        d.launchAtLoginService = std::make_shared<QuietLaunchAtLogin>();
        d.makeWorkspaceScanner = [this](std::function<QStringList()> addedFolders) {
            ++scanLog->scanners;
            return std::make_unique<ScriptedScanner>(std::move(addedFolders), clock, scanLog, scanTime);
        };
        d.chooseWorkspaceFolder = [this] { return chosenFolder; };
        // The user's own record of folders left aside is never swept from a test.
        d.pendingRemovalsFile.reset();
        d.makeFrontmostApplicationSource = [this] {
            auto source = std::make_unique<DrivenFrontmostSource>();
            attention = source.get();
            return source;
        };
        d.terminate = [this] { ++terminations; };
        d.watchesQuitRequests = false;
        d.showsTrayIcon = false;
        d.updateSigningKey.reset();
        // No ship renderer: the views draw their fallback at once. A real one would render every
        // ship a view asks for on the software rasteriser (seconds of a core each test), and its
        // pictures would come in whenever that ended; no test here reads them.
        d.makeShipRenderer = [] { return std::unique_ptr<ShipImageRenderer>(); };
        return d;
    }

    AppDelegate& launch(const QStringList& arguments = {QStringLiteral("--background")}) {
        return launch(arguments, dependencies());
    }
    AppDelegate& launch(const QStringList& arguments, AppDelegate::Dependencies d) {
        delegate = std::make_unique<AppDelegate>(LaunchOptions::parse(arguments), std::move(d));
        delegate->applicationDidFinishLaunching();
        // The launch's windows follow the rail's first frame.
        EXPECT_TRUE(tallix::test::spinUntil([this] { return delegate->hasOpenedLaunchWindows(); }));
        return *delegate;
    }

    QTemporaryDir dir;
    std::shared_ptr<QSettings> defaults =
        std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    std::shared_ptr<VirtualClock> clock =
        std::make_shared<VirtualClock>(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));
    CancelToken release;
    std::shared_ptr<RecordingNotifications> notifications = std::make_shared<RecordingNotifications>();
    std::shared_ptr<ScriptedTool> tool = std::make_shared<ScriptedTool>(clock, release);
    std::shared_ptr<ScanLog> scanLog = std::make_shared<ScanLog>();
    std::chrono::milliseconds scanTime{0};
    std::optional<QString> chosenFolder;
    DrivenFrontmostSource* attention = nullptr;
    int terminations = 0;
    std::unique_ptr<AppDelegate> delegate;
};

// What the rail says: the message of a state without limits, else one line per limit row.
inline QString railText(const AppDelegate& d) {
    const auto* root = qobject_cast<HUDRootView*>(d.panelContent());
    const HUDView* rail = root ? root->fullRail() : nullptr;
    if (!rail)
        return {};
    if (const RailMessageView* message = rail->messageView())
        return message->content().title + "\n" + message->content().detail;
    QStringList lines;
    for (const QString& id : rail->rowOrder())
        lines.append(rail->rowView(id)->accessibilitySummary());
    return lines.join("\n");
}

} // namespace tallix::test
