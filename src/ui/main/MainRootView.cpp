#include "ui/main/MainRootView.h"

#include "core/branchesstore/BranchesStore.h"
#include "core/livework/LiveWorkMonitor.h"
#include "ui/branches/FocusOrder.h"
#include "ui/cleanup/CleanupProgressView.h"
#include "ui/drawing/FocusRing.h"
#include "ui/icons/SymbolIcon.h"
#include "ui/main/BranchesPaperweightPresentation.h"
#include "ui/main/BranchesRootView.h"
#include "ui/main/MainTypeScale.h"
#include "ui/main/MainUsageOverview.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/SidebarUpdateReminderView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tallix {

namespace {

constexpr int sectionRole = Qt::UserRole + 1;

// A sidebar list wears the focus ring on the row the keyboard is on, or around its rows while
// no row is (the style's own mark, a faint line on the selection's fill, could not be seen).
class SidebarList : public QListWidget {
  protected:
    void paintEvent(QPaintEvent* event) override {
        QListWidget::paintEvent(event);
        if (!FocusRing::shows(this))
            return;
        const QListWidgetItem* current = currentItem();
        const bool onSelection = current && current->isSelected();
        QPainter painter(viewport());
        FocusRing::paint(painter, current ? QRectF(visualItemRect(current)) : QRectF(viewport()->rect()), 4,
                         onSelection ? palette().color(QPalette::HighlightedText)
                                     : FocusRing::colour(AppearanceSource::shared()->colorScheme()));
    }
    void focusInEvent(QFocusEvent* event) override {
        QListWidget::focusInEvent(event);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QListWidget::focusOutEvent(event);
        viewport()->update();
    }
};

} // namespace

MainRootView::MainRootView(Context context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_store(m_context.store),
      m_presentation(m_context.presentation), m_settingsContent(m_context.settingsContent) {
    setObjectName(QStringLiteral("mainRoot"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setChildrenCollapsible(false);
    outer->addWidget(m_splitter);

    m_sidebar = new QWidget;
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    auto* side = new QVBoxLayout(m_sidebar);
    side->setContentsMargins(8, 12, 8, 8);
    side->setSpacing(0);
    auto* product = SettingsStyle::label(QStringLiteral("Tallix"), SettingsStyle::Size::caption,
                                         SettingsStyle::Tint::secondary);
    product->setFont(MainTypeScale::semibold(MainTypeScale::caption()));
    product->setContentsMargins(8, 0, 0, 4);
    side->addWidget(product);
    m_sections = makeList();
    m_sections->setObjectName(QStringLiteral("sections"));
    addItem(m_sections, QStringLiteral("Overview"), QStringLiteral("square.grid.2x2"),
            OverviewSection::overview);
    addItem(m_sections, QStringLiteral("Resources"), QStringLiteral("chart.pie"), OverviewSection::resources);
    addItem(m_sections, QStringLiteral("Branches & Worktrees"), QStringLiteral("arrow.triangle.branch"),
            OverviewSection::branches);
    side->addWidget(m_sections, 1);
    if (m_context.updateController) {
        m_reminder = new SidebarUpdateReminderView(m_context.updateController, [this] {
            if (m_context.openSettings)
                m_context.openSettings();
        });
        side->addWidget(m_reminder);
    }
    m_settingsList = makeList();
    m_settingsList->setObjectName(QStringLiteral("settingsItem"));
    m_settingsList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    addItem(m_settingsList, QStringLiteral("Settings"), QStringLiteral("gearshape"),
            OverviewSection::settings);
    side->addWidget(m_settingsList);
    // At the desktop's font the rows are as tall, and the sidebar as wide, as their titles
    // need; the design's sizes are the least.
    const int titles = std::max(fitRows(m_sections), fitRows(m_settingsList));
    m_settingsList->setFixedHeight(settingsRowHeight - rowHeight +
                                   m_settingsList->item(0)->sizeHint().height());
    const int sidebarWidth = side->contentsMargins().left() + titles + side->contentsMargins().right();
    m_sidebar->setMinimumWidth(std::max(sidebarMinimumWidth, sidebarWidth));
    m_sidebar->setMaximumWidth(std::max(sidebarMaximumWidth, sidebarWidth));
    m_splitter->addWidget(m_sidebar);

    auto* detail = new QWidget;
    detail->setObjectName(QStringLiteral("detail"));
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* titleBar = new QHBoxLayout;
    titleBar->setContentsMargins(20, 8, 12, 8);
    m_title = SettingsStyle::label(QString());
    m_title->setObjectName(QStringLiteral("navigationTitle"));
    m_title->setFont(MainTypeScale::headline());
    titleBar->addWidget(m_title);
    titleBar->addStretch(1);
    column->addLayout(titleBar);

    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("overviewHeader"));
    auto* headerStack = new QVBoxLayout(header);
    headerStack->setContentsMargins(4, 16, 4, 0);
    headerStack->setSpacing(14);
    if (m_context.usageStore && m_context.settings) {
        m_overview = new MainUsageOverview(m_context.usageStore, m_context.settings, [this] {
            if (m_context.openSettings)
                m_context.openSettings();
        });
        headerStack->addWidget(m_overview);
    }

    BranchesRootView::Context page;
    page.store = m_context.store;
    page.mode = BranchesPageMode::resources;
    page.liveWork = m_context.liveWork;
    page.overviewHeader = header;
    page.presentation = m_context.presentation;
    page.page = m_context.presentation ? m_context.presentation->resourcePage() : nullptr;
    page.clock = m_context.clock;
    m_page = new BranchesRootView(std::move(page));
    titleBar->addWidget(m_page->toolbar());

    // The page's widest row fits beside the sidebar, also when the desktop's font widens it.
    fitPageWidth();
    m_pageViewport = m_page->scrollArea()->viewport();
    m_pageViewport->installEventFilter(this);
    m_detail = new QStackedWidget;
    m_detail->addWidget(m_page);
    if (m_settingsContent)
        m_detail->addWidget(m_settingsContent);
    column->addWidget(m_detail, 1);
    m_splitter->addWidget(detail);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({std::max(sidebarIdealWidth, m_sidebar->minimumWidth()), 1000});

    if (m_presentation) {
        connect(m_presentation, &BranchesPaperweightPresentation::selectedSectionChanged, this, [this] {
            showSelection();
            showDetail();
        });
        connect(m_presentation, &BranchesPaperweightPresentation::showsCleanupProgressChanged, this,
                &MainRootView::progressSheetChanged);
    }
    if (m_store) {
        m_wasDeleting = m_store->isDeleting();
        connect(m_store, &BranchesStore::isDeletingChanged, this, &MainRootView::isDeletingChanged);
    }
    if (m_context.liveWork && m_store)
        connect(m_context.liveWork, &LiveWorkMonitor::diskSpaceChanged, this,
                [this](const std::optional<DiskSpace>& space) {
                    if (m_store)
                        m_store->updateObservedDiskSpace(space);
                });
    showSelection();
    showDetail();
}

CleanupProgressView* MainRootView::progressSheet() const {
    return m_progressSheet;
}

MainRootView::~MainRootView() {
    delete m_progressSheet;
    // The pane belongs to the controller and outlives this content.
    if (m_settingsContent && isAncestorOf(m_settingsContent)) {
        m_detail->removeWidget(m_settingsContent);
        m_settingsContent->hide();
        m_settingsContent->setParent(nullptr);
    }
}

QListWidget* MainRootView::makeList() {
    auto* list = new SidebarList;
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setIconSize(QSize(16, 16));
    list->setFocusPolicy(Qt::StrongFocus);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    list->setPalette(palette);
    list->viewport()->setAutoFillBackground(false);
    const auto write = [this](QListWidgetItem* item) {
        if (item)
            choose(static_cast<OverviewSection>(item->data(sectionRole).toInt()));
    };
    // A press chooses, also the row already selected (it scrolls again); Enter and the row's
    // default action too; arrows move the choice.
    connect(list, &QListWidget::itemPressed, this, write);
    connect(list, &QListWidget::itemActivated, this, write);
    connect(list, &QListWidget::currentItemChanged, this, [write, list](QListWidgetItem* item) {
        if (!item)
            return;
        if (!item->isSelected()) {
            // Focus arriving in a list without a current row makes its first row current
            // without selecting it: that chooses nothing, and its highlight would read as a
            // second choice.
            QTimer::singleShot(0, list, [list] {
                const QListWidgetItem* current = list->currentItem();
                if (current && !current->isSelected())
                    list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
            });
            return;
        }
        if (QApplication::mouseButtons() == Qt::NoButton)
            write(item);
    });
    return list;
}

QListWidgetItem* MainRootView::addItem(QListWidget* list, const QString& title, const QString& symbol,
                                       OverviewSection section) {
    QIcon icon = SettingsStyle::symbolIcon(symbol, SettingsStyle::Tint::accent);
    // On the selection's highlight the symbol turns white, as the title does.
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap selected(QSize(16, 16) * ratio);
    selected.setDevicePixelRatio(ratio);
    selected.fill(Qt::transparent);
    QPainter painter(&selected);
    SymbolIcon::paint(painter, QRectF(0, 0, 16, 16), symbol,
                      list->palette().color(QPalette::HighlightedText));
    painter.end();
    icon.addPixmap(selected, QIcon::Selected);
    auto* item = new QListWidgetItem(icon, title, list);
    item->setData(sectionRole, static_cast<int>(section));
    return item;
}

int MainRootView::fitRows(QListWidget* list) {
    // Measured before any row has a size of its own, which the measure would return.
    const int widest = list->sizeHintForColumn(0);
    QList<int> heights;
    for (int row = 0; row < list->count(); ++row)
        heights.append(std::max(rowHeight, list->sizeHintForRow(row)));
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setSizeHint(QSize(0, heights[row]));
    const QMargins margins = list->contentsMargins();
    return margins.left() + widest + margins.right();
}

void MainRootView::fitPageWidth() {
    const QScrollArea* scroll = m_page->scrollArea();
    m_page->setMinimumWidth(scroll->widget()->minimumSizeHint().width() +
                            scroll->verticalScrollBar()->sizeHint().width() + 2 * scroll->frameWidth());
}

bool MainRootView::focusNextPrevChild(bool next) {
    return FocusOrder::move(m_page->scrollArea()->widget(), next) || QWidget::focusNextPrevChild(next);
}

bool MainRootView::eventFilter(QObject* watched, QEvent* event) {
    // The page's content asks for another size (a text changed, a font grew).
    if (watched == m_pageViewport && event->type() == QEvent::LayoutRequest)
        fitPageWidth();
    return QWidget::eventFilter(watched, event);
}

void MainRootView::choose(OverviewSection section) {
    if (section == OverviewSection::settings && m_settingsContent) {
        // The settings command comes back as a request for the settings, which selects them.
        if (m_context.openSettings)
            m_context.openSettings();
        return;
    }
    if (m_presentation)
        m_presentation->focus(section);
}

bool MainRootView::showsSettings() const {
    return m_presentation && m_presentation->selectedSection() == OverviewSection::settings &&
           m_settingsContent;
}

QString MainRootView::navigationTitle() const {
    return showsSettings() ? QStringLiteral("Settings") : QStringLiteral("Overview");
}

void MainRootView::showSelection() {
    const std::optional<OverviewSection> selected =
        m_presentation ? std::optional(m_presentation->selectedSection()) : std::nullopt;
    for (QListWidget* list : {m_sections, m_settingsList}) {
        const QSignalBlocker blocker(list);
        list->clearSelection();
        list->setCurrentItem(nullptr);
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            if (selected && item->data(sectionRole).toInt() == static_cast<int>(*selected)) {
                list->setCurrentItem(item);
                item->setSelected(true);
            }
        }
    }
}

void MainRootView::showDetail() {
    const bool settings = showsSettings();
    m_detail->setCurrentWidget(settings ? m_settingsContent.data() : static_cast<QWidget*>(m_page));
    m_page->toolbar()->setVisible(!settings);
    m_title->setText(navigationTitle());
}

void MainRootView::isDeletingChanged() {
    const bool deleting = m_store && m_store->isDeleting();
    const bool started = deleting && !m_wasDeleting;
    m_wasDeleting = deleting;
    // A clearing started from a review opens its progress once the review has gone.
    if (started && m_presentation && !m_presentation->isReviewingCleanup)
        m_presentation->setShowsCleanupProgress(true);
}

void MainRootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_hasAppeared)
        return;
    m_hasAppeared = true;
    if (m_presentation && m_store && (m_store->cleanupProgress() || m_store->resultMessage()))
        m_presentation->setShowsCleanupProgress(true);
    progressSheetChanged();
}

void MainRootView::progressSheetChanged() {
    const bool shows = m_presentation && m_presentation->showsCleanupProgress();
    if (shows && !m_progressSheet && m_hasAppeared) {
        m_progressSheet = new CleanupProgressView(
            m_store,
            [this] {
                if (m_presentation)
                    m_presentation->setShowsCleanupProgress(false);
            },
            nullptr, window());
        m_progressSheet->open();
    } else if (!shows && m_progressSheet) {
        m_progressSheet->hide();
        m_progressSheet->deleteLater();
        m_progressSheet = nullptr;
    }
}

} // namespace tallix
