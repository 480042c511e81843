#pragma once
// The main window's content over a real branches store whose scanner the test drives (on the
// virtual clock), with a navigation model, an optional settings pane, update controller and
// usage overview, and a recorder for the settings command.
#include "branches/BoardFixtures.h"
#include "branchesstore/FakeScanner.h"

#include "core/branchesstore/BranchesStore.h"
#include "core/update/UpdateController.h"
#include "ui/cleanup/ClearReviewSheet.h"
#include "ui/main/BranchesPaperweightPresentation.h"
#include "ui/main/BranchesRootView.h"
#include "ui/main/MainRootView.h"

#include "support/AwaitTask.h"
#include "support/SettledLayouts.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace tallix::test {

class PageFixture : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::shared_ptr<QSettings> defaults =
        std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(boardNow);
    std::shared_ptr<FakeScanner> scanner = std::make_shared<FakeScanner>(clock);
    std::optional<DiskSpace> disk = DiskSpace{1000000000, 250000000};
    std::unique_ptr<BranchesStore> store;
    BranchesPaperweightPresentation presentation;
    // Declared before the content, which shows it without owning it.
    std::unique_ptr<QWidget> settingsPane;
    std::unique_ptr<UpdateController> updates;
    // The usage overview's, when the test gives both.
    UsageStore* usageStore = nullptr;
    HUDSettings* hudSettings = nullptr;
    std::unique_ptr<MainRootView> root;
    int settingsOpened = 0;

    void SetUp() override { store = makeStore({}); }
    void TearDown() override {
        root.reset();
        // Clearing runs end, so no coroutine is left waiting.
        for (int i = 0; i < 10; ++i) {
            clock->advance(std::chrono::minutes(1));
            spinUntil([] { return false; }, 5);
        }
        store.reset();
        // What still waits on the pool or the event loop ends before the next test.
        spinUntil([] { return false; }, 20);
    }

    std::unique_ptr<BranchesStore> makeStore(BranchesSnapshot initial) {
        BranchesStore::Dependencies d;
        d.defaults = defaults;
        d.scanner = scanner;
        d.diskPath = dir.path();
        d.clock = clock;
        d.initialSnapshot = std::move(initial);
        d.initialDiskSpace = disk;
        d.readDiskSpace = [space = disk](const QString&) { return space; };
        return std::make_unique<BranchesStore>(std::move(d));
    }

    void withUpdateController() {
        UpdateControllerDependencies d;
        d.bundle = ApplicationBundle{dir.filePath("build"), ApplicationBundle::builtInInfo(),
                                     dir.filePath("no-notes.json")};
        d.userDefaults = defaults;
        d.manifestURLs = QList<QUrl>{};
        updates = std::make_unique<UpdateController>(d);
    }

    // The content as the controller attaches it, shown at the window's size.
    MainRootView& show() {
        MainRootView::Context context;
        context.store = store.get();
        context.presentation = &presentation;
        context.settingsContent = settingsPane.get();
        context.updateController = updates.get();
        context.usageStore = usageStore;
        context.settings = hudSettings;
        context.openSettings = [this] { ++settingsOpened; };
        root = std::make_unique<MainRootView>(std::move(context));
        root->resize(1180, 780);
        root->show();
        settle();
        return *root;
    }

    BranchesRootView& page() const { return *root->page(); }

    // The clear review's sheet once it shows the rows the page read (off the main thread), laid
    // out; null when it does not come.
    ClearReviewSheet* reviewSheet() {
        if (!spinUntil([&] { return page().clearReviewSheet() && !page().clearReviewSheet()->isWaiting(); }))
            return nullptr;
        settle();
        return page().clearReviewSheet();
    }

    // A few turns of the event loop, for what waits one (focus scrolling, sheets), and on until
    // the page is laid out: a card's fold or a row come or gone changes the page's height (and
    // where its scroll bar ends) only once its layouts have climbed to the scroll area.
    static void settle() { settleLayouts(); }

    // A scan that hands the store a snapshot, and the page's turn of the event loop that takes
    // it in (the page takes in all a turn brought at once).
    void publish(BranchesSnapshot snapshot) {
        store->startScan(false);
        scanner->scans.last()->send(std::move(snapshot));
        QCoreApplication::processEvents();
    }
};

} // namespace tallix::test
