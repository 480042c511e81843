#include "ui/main/BranchesWindowController.h"

#include "core/branchesstore/BranchesStore.h"
#include "ui/main/BranchesPaperweightPresentation.h"
#include "ui/main/WindowFrameAutosave.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QStackedWidget>

namespace tallix {

BranchesWindowController::BranchesWindowController(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies)), m_window(std::make_unique<QMainWindow>()) {
    m_window->setObjectName(windowIdentifier);
    m_window->setWindowTitle(QStringLiteral("Tallix"));
    m_window->resize(1180, 780);
    m_window->setMinimumSize(1000, 600);
    m_window->installEventFilter(this);
    m_frame = new WindowFrameAutosave(m_window.get(), QStringLiteral("BranchesWindow"));
    if (!m_dependencies.presentation)
        m_dependencies.presentation = std::make_unique<BranchesPaperweightPresentation>();
}

BranchesWindowController::~BranchesWindowController() {
    m_window->removeEventFilter(this);
}

void BranchesWindowController::attachContentIfNeeded() {
    if (m_pages)
        return;
    auto* pages = new QStackedWidget;
    pages->addWidget(new QWidget);
    if (m_dependencies.settingsContent)
        pages->addWidget(m_dependencies.settingsContent);
    m_window->setCentralWidget(pages);
    m_pages = pages;
}

void BranchesWindowController::present(std::optional<MainPageDestination> destination,
                                       std::optional<PaperweightID> paperweight) {
    if (destination)
        m_dependencies.presentation->navigate(*destination);
    if (paperweight)
        m_dependencies.presentation->bringToFront(*paperweight);
    attachContentIfNeeded();
    const bool showsSettings = m_dependencies.presentation->destination() == MainPageDestination::settings &&
                               m_dependencies.settingsContent;
    m_pages->setCurrentIndex(showsSettings ? 1 : 0);
    if (!m_window->isVisible())
        m_frame->restoreOrCenter();
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}

bool BranchesWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window.get() && event->type() == QEvent::Close && m_dependencies.onClose)
        m_dependencies.onClose();
    return QObject::eventFilter(watched, event);
}

} // namespace tallix
