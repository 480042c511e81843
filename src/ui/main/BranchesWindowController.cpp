#include "ui/main/BranchesWindowController.h"

#include "core/branchesstore/BranchesStore.h"
#include "core/settings/HUDSettings.h"
#include "core/system/AppPaths.h"
#include "ui/main/BranchesPaperweightPresentation.h"
#include "ui/main/MainRootView.h"
#include "ui/main/WindowFrameAutosave.h"

#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QShortcut>
#include <QWindow>

namespace tallix {

BranchesWindowController::BranchesWindowController(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies)), m_window(std::make_unique<QMainWindow>()),
      m_settingsContent(m_dependencies.settingsContent) {
    m_dependencies.settingsContent = nullptr;
    if (m_settingsContent)
        m_settingsContent->hide();
    if (!m_dependencies.store) {
        BranchesStore::Dependencies store;
        store.defaults = HUDSettings::standardDefaults();
        store.diskPath = AppPaths::homeDirectory();
        m_dependencies.store = std::make_unique<BranchesStore>(std::move(store));
    }
    if (!m_dependencies.presentation)
        m_dependencies.presentation = std::make_unique<BranchesPaperweightPresentation>();
    m_window->setObjectName(windowIdentifier);
    m_window->setWindowTitle(QStringLiteral("Tallix"));
    m_window->resize(contentSize);
    m_window->setMinimumSize(minimumContentSize);
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->installEventFilter(this);
    m_frame = new WindowFrameAutosave(m_window.get(), frameAutosaveName);
    auto* close = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), m_window.get());
    connect(close, &QShortcut::activated, m_window.get(), &QWidget::close);
}

BranchesWindowController::~BranchesWindowController() {
    m_window->removeEventFilter(this);
    if (QWindow* handle = m_window->windowHandle())
        handle->removeEventFilter(this);
}

MainRootView* BranchesWindowController::content() const {
    return m_content;
}

void BranchesWindowController::attachContentIfNeeded() {
    if (!m_window || m_content)
        return;
    MainRootView::Context context;
    context.store = m_dependencies.store.get();
    context.liveWork = m_dependencies.liveWork;
    context.agentStore = m_dependencies.agentStore;
    context.usageStore = m_dependencies.usageStore;
    context.settings = m_dependencies.settings;
    context.presentation = m_dependencies.presentation.get();
    context.settingsContent = m_settingsContent.get();
    context.updateController = m_dependencies.updateController;
    context.openSettings = m_dependencies.openSettings;
    context.clock = m_dependencies.clock;
    m_content = new MainRootView(std::move(context));
    m_window->setCentralWidget(m_content);
    applyMinimumSize();
}

void BranchesWindowController::setMenuBar(QMenuBar* menuBar) {
    m_window->setMenuBar(menuBar);
    const int bar = menuBar ? menuBar->sizeHint().height() : 0;
    applyMinimumSize();
    m_window->resize(contentSize + QSize(0, bar));
}

void BranchesWindowController::applyMinimumSize() {
    // The design's size, or what the content needs at a larger desktop font.
    QSize content = minimumContentSize;
    if (m_content)
        content = content.expandedTo(m_content->minimumSizeHint());
    const QWidget* bar = m_window->menuWidget();
    const QSize minimum = content + QSize(0, bar ? bar->sizeHint().height() : 0);
    if (minimum != m_window->minimumSize())
        m_window->setMinimumSize(minimum);
}

void BranchesWindowController::present(std::optional<MainPageDestination> destination,
                                       std::optional<PaperweightID> paperweight) {
    if (!m_window)
        return;
    BranchesPaperweightPresentation* model = presentation();
    if (destination) {
        model->navigate(*destination);
        if (*destination == MainPageDestination::cleanup &&
            (store()->cleanupProgress() || store()->resultMessage()))
            model->setShowsCleanupProgress(true);
    }
    if (paperweight)
        model->show(*paperweight);
    attachContentIfNeeded();
    // A window that is on screen keeps its place and size.
    if (!m_window->isVisible())
        m_frame->restoreOrCenter();
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    watchWindowHandle();
    store()->windowOpened();
}

void BranchesWindowController::watchWindowHandle() {
    if (m_watchesHandle || !m_window->windowHandle())
        return;
    m_watchesHandle = true;
    m_window->windowHandle()->installEventFilter(this);
}

void BranchesWindowController::windowDidBecomeKey() {
    BranchesStore* s = store();
    if (s->needsRepositoryReadAfterRestore()) {
        s->startScan(false);
        return;
    }
    // The age comes from the store's monotonic clock: setting the wall clock back does not
    // hold the next scan off, and a scan started this turn (by present) counts.
    const std::optional<std::chrono::milliseconds> age = s->timeSinceLastScanStarted();
    if (!age || *age >= focusScanInterval)
        s->startScan(false);
}

void BranchesWindowController::visibilityMayHaveChanged() {
    // Only an opened window relinks; a closed one has told the store already.
    if (!m_content)
        return;
    const QWindow* handle = m_window->windowHandle();
    store()->setVisible(m_window->isVisible() && !m_window->isMinimized() && handle && handle->isExposed());
}

void BranchesWindowController::windowWillClose() {
    // Read before anything changes: a running clearing or a standing result keeps the
    // controller, so reopening shows them.
    const bool stays = store()->isDeleting() || store()->resultMessage().has_value();
    store()->windowClosed();
    presentation()->isReviewingCleanup = false;
    presentation()->setShowsCleanupProgress(false);
    if (m_content) {
        // The close may come from inside the content: it goes once the close is handled.
        MainRootView* content = m_content;
        m_content = nullptr;
        if (m_settingsContent) {
            m_settingsContent->hide();
            m_settingsContent->setParent(nullptr);
        }
        m_window->takeCentralWidget();
        content->hide();
        content->deleteLater();
    }
    if (!stays && m_dependencies.onClose)
        m_dependencies.onClose();
}

bool BranchesWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window.get()) {
        switch (event->type()) {
        case QEvent::WindowActivate:
            windowDidBecomeKey();
            break;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            visibilityMayHaveChanged();
            break;
        case QEvent::Close:
            windowWillClose();
            break;
        case QEvent::LayoutRequest:
            // The content's least size can grow with the desktop's font and its texts.
            applyMinimumSize();
            break;
        default:
            break;
        }
    } else if (watched == m_window->windowHandle() && event->type() == QEvent::Expose) {
        visibilityMayHaveChanged();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tallix
