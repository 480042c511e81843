#include "ui/main/BranchesRootView.h"
#include "ui/drawing/SeparatorLine.h"

#include "core/appearance/AppearanceSource.h"
#include "core/async/Detached.h"
#include "core/branches/BranchesPresentation.h"
#include "core/branches/LaneText.h"
#include "core/branchesstore/BranchesStore.h"
#include "core/cleanup/ResourcesText.h"
#include "core/cleanup/StorageActions.h"
#include "core/format/Formatting.h"
#include "core/livework/LiveWorkMonitor.h"
#include "core/livework/PhysicalMemory.h"
#include "core/paperweights/PaperweightData.h"
#include "core/settings/HUDSettings.h"
#include "core/weather/CruiseWeatherSetting.h"
#include "ui/atmosphere/ResourceOceanView.h"
#include "ui/branches/BranchesViewBinding.h"
#include "ui/branches/FocusOrder.h"
#include "ui/branches/SelectedLayerRows.h"
#include "ui/branches/WorktreeLanes.h"
#include "ui/cleanup/CleanupKit.h"
#include "ui/cleanup/ClearReviewSheet.h"
#include "ui/cleanup/DeleteReviewView.h"
#include "ui/cleanup/MemoryHeadline.h"
#include "ui/cleanup/OceanLayerRow.h"
#include "ui/cleanup/ResourcesOverview.h"
#include "ui/cleanup/StorageActionsView.h"
#include "ui/cleanup/StorageRecoveryView.h"
#include "ui/cleanup/WeatherControls.h"
#include "ui/drawing/ScrollingPage.h"
#include "ui/drawing/SystemColors.h"
#include "ui/hudview/ProgressSpinner.h"
#include "ui/main/MainTypeScale.h"
#include "ui/main/ReadingHold.h"
#include "ui/paperweights/PaperweightShipPicker.h"
#include "ui/settings/SettingsStyle.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tallix {

namespace {

constexpr int pageMargin = 20;

// A panel on the regular material: a rounded rectangle behind its content.
class MaterialPanel : public QWidget {
  public:
    explicit MaterialPanel(AppearanceSource* appearance) : m_appearance(appearance) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::regularMaterial(m_appearance->colorScheme()));
        painter.drawRoundedRect(QRectF(rect()), 20, 20);
    }

  private:
    AppearanceSource* m_appearance;
};

// The search field, wide enough for its whole placeholder at the font it has, whatever the
// desktop's size. Qt's own hints leave out the room kept for the clear button, and elide the
// placeholder to what is left.
class SearchField : public QLineEdit {
  public:
    QSize minimumSizeHint() const override {
        QStyleOptionFrame panel;
        initStyleOption(&panel);
        const int frame =
            width() - style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).width();
        // The text keeps 2 pixels from the contents' edges (QLineEdit's own margin).
        int besideText = frame + 2 * 2;
        if (const auto* clear = findChild<QToolButton*>())
            besideText += style()->pixelMetric(QStyle::PM_LineEditIconMargin, nullptr, this) + clear->width();
        const int whole =
            besideText + int(std::ceil(QFontMetricsF(font()).horizontalAdvance(placeholderText())));
        const QSize least = QLineEdit::minimumSizeHint();
        return QSize(std::max({least.width(), 220, whole}), least.height());
    }
};

// A block of the page with the page's side margins.
QWidget* padded(QWidget* inner, int left, int top, int right, int bottom) {
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    layout->addWidget(inner);
    return block;
}

} // namespace

BranchesRootView::BranchesRootView(Context context, QWidget* parent)
    : QWidget(parent), m_store(context.store), m_mode(context.mode), m_liveWork(context.liveWork),
      m_presentation(context.presentation), m_page(context.page),
      m_appearance(context.appearance ? context.appearance : AppearanceSource::shared()),
      m_defaults(context.defaults                             ? std::move(context.defaults)
                 : context.store && context.store->defaults() ? context.store->defaults()
                                                              : HUDSettings::standardDefaults()),
      m_clock(context.clock ? std::move(context.clock) : Clock::live()),
      m_now(context.now ? std::move(context.now) : [clock = m_clock] { return clock->now(); }),
      m_physicalMemory(context.physicalMemory ? std::move(context.physicalMemory) : &physicalMemoryBytes),
      m_overviewHeader(context.overviewHeader) {
    setObjectName(QStringLiteral("branchesPage"));
    if (!m_page)
        m_page = new BranchesPageState(PaperweightID::storage, std::nullopt, this);
    if (m_liveWork) {
        m_summary = m_liveWork->summary();
        m_memoryPressure = m_liveWork->memoryPressure();
    }
    setMinimumSize(620, 480);
    m_weather = CruiseWeatherSetting::of(m_defaults);
    build();

    if (m_store) {
        // What the user reads is taken before the page changes for a clearing's start, steps
        // and end (connected first, so before the page is evaluated), on the page as it shows
        // what the clearing did so far.
        for (auto changed : {&BranchesStore::isDeletingChanged, &BranchesStore::cleanupProgressChanged,
                             &BranchesStore::resultMessageChanged})
            connect(m_store, changed, m_hold, [this] {
                if (m_evaluationQueued)
                    evaluate();
                m_hold->holdReading();
            });
        connect(m_store, &BranchesStore::snapshotChanged, this, [this] {
            if (m_rowsChangedSince && m_store->changedRows())
                m_rowsChangedSince->append(*m_store->changedRows());
            else
                m_rowsChangedSince.reset();
            evaluateSoon();
        });
        for (auto changed :
             {&BranchesStore::toolStorageChanged, &BranchesStore::isMeasuringToolStorageChanged,
              &BranchesStore::hasMeasuredToolStorageChanged, &BranchesStore::diskSpaceChanged,
              &BranchesStore::isDeletingChanged, &BranchesStore::cleanupProgressChanged,
              &BranchesStore::resultMessageChanged, &BranchesStore::memoryShipChanged,
              &BranchesStore::storageShipChanged})
            connect(m_store, changed, this, &BranchesRootView::evaluate);
        // An open clear review follows the store's disk reading.
        connect(m_store, &BranchesStore::diskSpaceChanged, this, [this] {
            if (m_clearSheet && m_store)
                m_clearSheet->setDisk(m_store->diskSpace());
        });
    }
    for (auto changed : {&BranchesPageState::frontChanged, &BranchesPageState::selectedLayerIDChanged,
                         &BranchesPageState::queryChanged, &BranchesPageState::cruisePausedChanged,
                         &BranchesPageState::workStatusChanged})
        connect(m_page, changed, this, &BranchesRootView::evaluate);
    connect(m_page, &BranchesPageState::projectIDChanged, this, &BranchesRootView::projectChanged);
    connect(m_appearance, &AppearanceSource::changed, this, &BranchesRootView::evaluate);
    connect(m_weather, &CruiseWeatherSetting::changed, this, &BranchesRootView::evaluate);
    if (m_liveWork) {
        connect(m_liveWork, &LiveWorkMonitor::summaryChanged, this, &BranchesRootView::summaryArrived);
        connect(m_liveWork, &LiveWorkMonitor::memoryPressureChanged, this,
                [this](SystemMemoryPressure pressure) {
                    m_memoryPressure = pressure;
                    evaluate();
                });
        connect(m_liveWork, &LiveWorkMonitor::diskSpaceChanged, this,
                [this](const std::optional<DiskSpace>& space) {
                    if (m_store)
                        m_store->updateObservedDiskSpace(space);
                });
    }
    if (m_presentation) {
        connect(m_presentation, &BranchesPaperweightPresentation::requestChanged, this,
                &BranchesRootView::applyRequest);
        connect(m_presentation, &BranchesPaperweightPresentation::focusRequestChanged, this,
                &BranchesRootView::scheduleFocus);
    }
    evaluate();
}

BranchesRootView::~BranchesRootView() {
    // The sheets belong to the window; the requests they stand for go with the page.
    delete m_clearSheet;
    delete m_keptClearSheet;
    delete m_deleteSheet;
}

void BranchesRootView::build() {
    // The lanes and the layer rows read the store and the page through one model, which
    // takes the board this page builds anyway.
    m_branchesModel = new BranchesViewModel(m_appearance, this);
    m_branchesModel->useBoard(BranchesSnapshot(), BranchesBoard(), m_now());
    if (m_store)
        bindBranchesStore(m_branchesModel, m_store.data());
    bindBranchesPage(m_branchesModel, m_page.data());
    m_branchesModel->setHasLiveWork(m_liveWork != nullptr);
    BranchesViewModel::Actions& viewActions = m_branchesModel->actions();
    viewActions.now = m_now;
    viewActions.requestDelete = [this](const WorkItem& item) { requestDelete(item); };
    viewActions.startReview = [this](const WorkRows& items, const QDateTime& now,
                                     std::optional<ClearGroup> only) { startReview(items, now, only); };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("pageToolbar"));
    auto* tools = new QHBoxLayout(m_toolbar);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(8);
    m_projects = new QComboBox;
    m_projects->setObjectName(QStringLiteral("projectPicker"));
    m_projects->setAccessibleName(QStringLiteral("Project"));
    m_projects->setToolTip(QStringLiteral("Project"));
    m_projects->setMaximumWidth(180);
    m_projects->hide();
    connect(m_projects, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_projects->itemData(index);
        m_page->setProjectID(id.isNull() ? std::nullopt : std::optional<QString>(id.toString()));
    });
    tools->addWidget(m_projects);
    m_search = new SearchField;
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(QStringLiteral("Find a branch or worktree"));
    m_search->setClearButtonEnabled(true);
    m_search->setText(m_page->query());
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_page->setQuery(text); });
    connect(m_page, &BranchesPageState::queryChanged, this, [this] {
        if (m_search->text() != m_page->query())
            m_search->setText(m_page->query());
    });
    tools->addWidget(m_search);
    m_toolbar->hide();

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("pageScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->installEventFilter(this);
    ScrollingPage::install(m_scroll);
    outer->addWidget(m_scroll);

    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("pageContent"));
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, pageMargin);
    stack->setSpacing(16);

    m_overviewBlock = m_overviewHeader ? padded(m_overviewHeader, pageMargin, 0, pageMargin, 0) : new QWidget;
    m_overviewBlock->setObjectName(QStringLiteral("section:overview"));
    stack->addWidget(m_overviewBlock);

    m_resourcesBlock = padded(buildResourcesHeader(), pageMargin + 4, 20, pageMargin + 4, 4);
    m_resourcesBlock->setObjectName(QStringLiteral("section:resources"));
    stack->addWidget(m_resourcesBlock);

    // The ocean spans the page, without its side margins.
    m_ocean = new ResourceOceanView(m_appearance);
    m_ocean->setMinimumHeight(420);
    stack->addWidget(m_ocean);

    stack->addWidget(padded(buildOceanControls(), pageMargin + 4, 0, pageMargin + 4, 0));
    m_oceanLayers =
        new OceanLayerRow([this](const QString& id) { m_page->setSelectedLayerID(id); }, m_appearance);
    stack->addWidget(padded(m_oceanLayers, pageMargin, 0, pageMargin, 0));
    stack->addWidget(padded(buildActionRow(), pageMargin + 4, 8, pageMargin + 4, 8));

    stack->addWidget(padded(new SeparatorLine(m_appearance), pageMargin, 0, pageMargin, 0));

    m_layerPanel = padded(buildLayerPanel(), pageMargin, 0, pageMargin, 0);
    m_layerPanel->setObjectName(QStringLiteral("layerPanel"));
    stack->addWidget(m_layerPanel);

    m_branchesBlock = padded(buildBranchesSection(), pageMargin, 24, pageMargin, 0);
    m_branchesBlock->setObjectName(QStringLiteral("section:branches"));
    // Held at its height by the stretch below, not by an alignment: Qt caps an item aligned
    // vertically at 524,287 pixels, and a section of thousands of cards is taller.
    stack->addWidget(m_branchesBlock);
    stack->addStretch(1);

    m_scroll->setWidget(m_content);
    m_hold = new ReadingHold({m_scroll, m_content, m_branchesBlock, m_section, m_layerRows}, m_store, this);
}

QWidget* BranchesRootView::buildResourcesHeader() {
    ResourcesOverview::Actions actions;
    actions.choose = [this](PaperweightID id) { choosePaperweight(id); };
    actions.review = [this] { startReview(m_derived.fullBoard.safeToClear, m_derived.now, std::nullopt); };
    actions.showProgress = [this] { showProgress(); };
    m_overview = new ResourcesOverview(m_overviewHeader != nullptr, std::move(actions), m_appearance);
    return m_overview;
}

QWidget* BranchesRootView::buildActionRow() {
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_storageActions = new QWidget;
    auto* storage = new QHBoxLayout(m_storageActions);
    storage->setContentsMargins(0, 0, 0, 0);
    storage->setSpacing(12);
    if (m_overviewHeader) {
        StorageRecoveryView::Actions recovery;
        recovery.showProgress = [this] { showProgress(); };
        recovery.restore = [this](const DeletionRecord& record) {
            if (m_store)
                m_store->startUndo({record});
        };
        recovery.reveal = [this](const QString& path, std::function<void()> couldNotOpen) {
            m_branchesModel->revealLeftAside(path, std::move(couldNotOpen));
        };
        // What the page held before (a card below, read as a scan came in) lets go: the list
        // opens under the button, its newest rows first.
        recovery.foldPressed = [this](QWidget* fold) {
            m_hold->anchorAt(fold, fold->mapTo(m_scroll->viewport(), QPoint(0, 0)).y());
        };
        m_recovery = new StorageRecoveryView(std::move(recovery), m_appearance, m_clock);
        // Not aligned: it centres itself (an item aligned vertically is capped in height).
        storage->addWidget(m_recovery, 1);
    } else {
        StorageActionsView::Actions panel;
        panel.stop = [this] {
            if (m_store)
                m_store->stopDeleting();
        };
        panel.undo = [this](const QList<DeletionRecord>& records) {
            if (m_store)
                m_store->startUndo(records);
        };
        panel.review = [this] { startReview(m_derived.fullBoard.safeToClear, m_derived.now, std::nullopt); };
        panel.done = [this] {
            if (m_store)
                m_store->clearResultMessage();
        };
        m_storagePanel = new StorageActionsView(std::move(panel), m_appearance);
        storage->addWidget(m_storagePanel, 1, Qt::AlignTop);
    }
    m_previewToggle = CleanupKit::button(ResourcesText::previewTitle(false));
    m_previewToggle->setObjectName(QStringLiteral("previewClearing"));
    connect(m_previewToggle, &QPushButton::clicked, this, &BranchesRootView::togglePreview);
    storage->addWidget(m_previewToggle, 0, m_overviewHeader ? Qt::AlignVCenter : Qt::AlignTop);
    column->addWidget(m_storageActions);

    m_memoryHeadline = new MemoryHeadline(m_appearance);
    column->addWidget(m_memoryHeadline);
    return row;
}

QWidget* BranchesRootView::buildOceanControls() {
    auto* controls = new QWidget;
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_shipPicker = new PaperweightShipPicker(
        [this](PaperweightShipKind kind) {
            if (m_store)
                m_store->chooseShip(kind, m_page->front());
            send(PaperweightSceneCommand::Kind::shipDrop);
        },
        m_appearance);
    m_shipPicker->setFixedWidth(260);
    row->addWidget(m_shipPicker, 0, Qt::AlignTop);
    m_weatherControls = new WeatherControls(m_weather, m_appearance);
    row->addWidget(m_weatherControls, 0, Qt::AlignTop);
    row->addSpacing(8);
    row->addStretch(1);
    m_shake = new QPushButton(
        SettingsStyle::symbolIcon(QStringLiteral("water.waves"), SettingsStyle::Tint::primary),
        QStringLiteral("Shake"));
    m_shake->setObjectName(QStringLiteral("shake"));
    m_shake->setToolTip(QStringLiteral("Make waves; the unsinkable ship rides them and rights itself"));
    connect(m_shake, &QPushButton::clicked, this, [this] { send(PaperweightSceneCommand::Kind::shake); });
    row->addWidget(m_shake, 0, Qt::AlignTop);
    m_pause = new QPushButton;
    m_pause->setObjectName(QStringLiteral("pause"));
    connect(m_pause, &QPushButton::clicked, this,
            [this] { m_page->setCruisePaused(!m_page->cruisePaused()); });
    row->addWidget(m_pause, 0, Qt::AlignTop);
    return controls;
}

QWidget* BranchesRootView::buildLayerPanel() {
    auto* panel = new MaterialPanel(m_appearance);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    auto* heading = new QHBoxLayout;
    m_layerHeading = SettingsStyle::label(QString());
    m_layerHeading->setObjectName(QStringLiteral("layerHeading"));
    m_layerHeading->setFont(MainTypeScale::headline());
    heading->addWidget(m_layerHeading, 0, Qt::AlignBaseline);
    heading->addSpacing(8);
    heading->addStretch(1);
    m_layerMenu = new QComboBox;
    m_layerMenu->setObjectName(QStringLiteral("layerMenu"));
    m_layerMenu->setAccessibleName(QStringLiteral("Layer"));
    m_layerMenu->setMaximumWidth(200);
    connect(m_layerMenu, &QComboBox::activated, this,
            [this](int index) { m_page->setSelectedLayerID(m_layerMenu->itemData(index).toString()); });
    heading->addWidget(m_layerMenu, 0, Qt::AlignBaseline);
    column->addLayout(heading);
    m_layerRows = new SelectedLayerRows(m_branchesModel, PaperweightLayer(), PaperweightConfiguration());
    column->addWidget(m_layerRows);
    return panel;
}

QWidget* BranchesRootView::buildBranchesSection() {
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* titleRow = new QHBoxLayout;
    auto* title = SettingsStyle::label(QStringLiteral("Branches and Worktrees"));
    title->setFont(MainTypeScale::semibold(MainTypeScale::title2()));
    title->setAccessibleName(title->text());
    titleRow->addWidget(title, 0, Qt::AlignBaseline);
    titleRow->addSpacing(12);
    titleRow->addStretch(1);
    m_rescan = new QPushButton(
        SettingsStyle::symbolIcon(QStringLiteral("arrow.clockwise"), SettingsStyle::Tint::primary),
        QStringLiteral("Rescan"));
    m_rescan->setObjectName(QStringLiteral("rescan"));
    m_rescan->setToolTip(QStringLiteral("Scan branches, worktrees, and local tool storage again"));
    m_rescan->setMinimumHeight(32);
    connect(m_rescan, &QPushButton::clicked, this, [this] {
        if (!m_store)
            return;
        m_store->startScan(true);
        m_store->loadToolStorage(true);
        m_store->readDiskSpace();
    });
    titleRow->addWidget(m_rescan, 0, Qt::AlignBaseline);
    column->addLayout(titleRow);
    column->addWidget(
        SettingsStyle::label(QStringLiteral("Running work, unfinished changes, and merged or empty "
                                            "folders. Folder sizes include their build cache."),
                             SettingsStyle::Size::callout, SettingsStyle::Tint::secondary, true));
    m_progressLine = new QWidget;
    auto* progress = new QHBoxLayout(m_progressLine);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(6);
    progress->addWidget(new ProgressSpinner(10, m_appearance, Clock::live()));
    m_progressText =
        SettingsStyle::label(QString(), SettingsStyle::Size::caption, SettingsStyle::Tint::secondary);
    m_progressText->setObjectName(QStringLiteral("progressLine"));
    // A line of its text high, also while it has none (clearing shows the line without words).
    m_progressText->setText(QStringLiteral("Checking 0 of 0\u2026"));
    m_progressText->setMinimumHeight(m_progressText->sizeHint().height());
    m_progressText->clear();
    progress->addWidget(m_progressText);
    progress->addStretch(1);
    // The line comes and goes with each scan but keeps its room, so the lanes under it hold
    // still and a click during a scan lands where the user aimed.
    QSizePolicy keepsRoom = m_progressLine->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    m_progressLine->setSizePolicy(keepsRoom);
    m_progressLine->hide();
    column->addWidget(m_progressLine);

    m_section = new WorktreeLanes(m_branchesModel);
    m_section->setObjectName(QStringLiteral("worktreeRows"));
    column->addWidget(m_section);
    column->addStretch(1);
    return section;
}

QWidget* BranchesRootView::block(OverviewSection section) const {
    switch (section) {
    case OverviewSection::overview:
        return m_overviewBlock;
    case OverviewSection::resources:
        return m_resourcesBlock;
    case OverviewSection::branches:
        return m_branchesBlock;
    case OverviewSection::settings:
        break;
    }
    return nullptr;
}

ClearReviewSheet* BranchesRootView::clearReviewSheet() const {
    return m_clearSheet;
}

DeleteReviewView* BranchesRootView::deleteReviewSheet() const {
    return m_deleteSheet;
}

QWidget* BranchesRootView::oceanView() const {
    return m_ocean;
}

BranchesRootView::Derived BranchesRootView::derive() const {
    Derived d;
    d.now = m_now();
    const BranchesSnapshot snapshot = m_store ? m_store->snapshot() : BranchesSnapshot();
    const QList<ToolStorageEntry> tools = m_store ? m_store->toolStorage() : QList<ToolStorageEntry>();
    const std::optional<QList<qsizetype>> changed = rowsChanged();
    std::optional<BranchesStorageSummary> summary;
    if (auto boards = changed ? boardsWithRowsChanged(snapshot, *changed) : std::nullopt) {
        d.fullBoard = std::move(boards->first);
        d.filteredBoard = std::move(boards->second);
        summary = BranchesStorageSummary::withRowsChanged(m_derived.storageSummary, m_derivedRows,
                                                          snapshot.items, *changed, tools);
    } else {
        d.fullBoard = BranchesBoard::make(snapshot, QString(), std::nullopt, d.now);
        // Without a search or a project the section shows that same board.
        d.filteredBoard = m_page->query().isEmpty() && !m_page->projectID()
                              ? d.fullBoard
                              : BranchesBoard::make(snapshot, m_page->query(), m_page->projectID(), d.now);
    }
    d.picks = d.fullBoard.defaultPicks(d.now);
    d.storageSummary = summary ? std::move(*summary) : BranchesStorageSummary(d.fullBoard, tools);

    qint64 freeing = 0;
    qint64 freeingCache = 0;
    if (m_preview) {
        freeing = d.picks.bytes;
        freeingCache = d.picks.cacheBytes;
    }

    const quint64 physical = m_physicalMemory ? m_physicalMemory() : 0;
    if (m_liveWork) {
        d.memory = PaperweightData::memory(m_summary, d.fullBoard.running.toList(), physical);
    } else {
        d.memory.id = PaperweightID::memory;
        d.memory.capacityBytes =
            qint64(std::min<quint64>(physical, quint64(std::numeric_limits<qint64>::max())));
    }

    const std::optional<DiskSpace> disk = m_store ? m_store->diskSpace() : std::nullopt;
    const bool measuring =
        m_store && (m_store->isMeasuringToolStorage() || !m_store->hasMeasuredToolStorage());
    const bool checking = d.fullBoard.stillChecking > 0;
    d.storage = PaperweightData::storage(disk, d.storageSummary, checking, measuring, freeing, freeingCache);
    d.front = m_page->front() == PaperweightID::storage ? d.storage : d.memory;
    d.selectedLayer = d.front.freeLayer();
    for (const PaperweightLayer& layer : std::as_const(d.front.layers)) {
        if (layer.id == m_page->selectedLayerID()) {
            d.selectedLayer = layer;
            break;
        }
    }
    d.todaysStorage =
        m_preview ? PaperweightData::storage(disk, d.storageSummary, checking, measuring, 0, 0) : d.storage;
    d.breakdown = StorageBreakdown::make(d.todaysStorage, d.picks.bytes, d.now);
    return d;
}

std::optional<std::pair<BranchesBoard, BranchesBoard>>
BranchesRootView::boardsWithRowsChanged(const BranchesSnapshot& snapshot,
                                        const QList<qsizetype>& rows) const {
    std::optional<BranchesBoard> full = BranchesBoard::withRowsChanged(
        m_derived.fullBoard, m_derivedRows, snapshot, rows, QString(), std::nullopt);
    if (!full)
        return std::nullopt;
    const QString& query = m_page->query();
    const std::optional<QString>& project = m_page->projectID();
    if (query.isEmpty() && !project)
        return std::pair{*full, *full};
    if (query != m_derivedQuery || project != m_derivedProject)
        return std::nullopt;
    std::optional<BranchesBoard> filtered = BranchesBoard::withRowsChanged(
        m_derived.filteredBoard, m_derivedRows, snapshot, rows, query, project);
    if (!filtered)
        return std::nullopt;
    return std::pair{std::move(*full), std::move(*filtered)};
}

std::optional<QList<qsizetype>> BranchesRootView::rowsChanged() const {
    if (!m_hasEvaluated || !m_rowsChangedSince)
        return std::nullopt;
    QList<qsizetype> rows = *m_rowsChangedSince;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void BranchesRootView::evaluateSoon() {
    if (std::exchange(m_evaluationQueued, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_evaluationQueued)
                return;
            evaluate();
            // Rows gone or come above the card read, or below it, move nothing in view.
            m_hold->holdThroughChange();
        },
        Qt::QueuedConnection);
}

void BranchesRootView::evaluate() {
    // A handler below changes the page state, which asks again; once is enough.
    if (m_isEvaluating)
        return;
    // Whatever was queued is evaluated now.
    m_evaluationQueued = false;
    m_isEvaluating = true;
    const auto derived = [this] {
        m_derived = derive();
        m_derivedRows = m_store ? m_store->snapshot().items : WorkRows();
        m_derivedQuery = m_page->query();
        m_derivedProject = m_page->projectID();
        m_rowsChangedSince = QList<qsizetype>();
    };
    derived();
    // A project that left the board falls back to all projects.
    if (m_page->projectID() && !hasProject(*m_page->projectID())) {
        m_page->setProjectID(std::nullopt);
        derived();
    }
    updateWidgets();
    const bool first = !m_hasEvaluated;
    m_hasEvaluated = true;

    std::optional<std::array<qint64, 4>> amounts;
    if (m_derived.breakdown)
        amounts = std::array<qint64, 4>{m_derived.breakdown->worktreeBytes, m_derived.breakdown->cacheBytes,
                                        m_derived.breakdown->toolBytes, m_derived.breakdown->freeableBytes};
    QStringList layerIDs;
    for (const PaperweightLayer& layer : std::as_const(m_derived.front.layers))
        layerIDs.append(layer.id);
    const bool amountsChanged = amounts != m_breakdownAmounts;
    const bool layersChanged = layerIDs != m_layerIDs;
    m_breakdownAmounts = amounts;
    m_layerIDs = layerIDs;
    m_isEvaluating = false;

    if (!first && amountsChanged && m_derived.breakdown && m_store)
        m_store->recordStorageBreakdown(*m_derived.breakdown);
    if (!first && layersChanged)
        ensureSelection(m_derived.front);
}

void BranchesRootView::redisplay() {
    // What was derived is the store's latest unless a publication waits for its turn.
    if (!m_hasEvaluated || m_evaluationQueued || m_isEvaluating) {
        evaluate();
        return;
    }
    m_isEvaluating = true;
    updateWidgets();
    m_isEvaluating = false;
}

void BranchesRootView::updateWidgets() {
    const Derived& d = m_derived;
    const bool storageInFront = m_page->front() == PaperweightID::storage;
    const bool reduceMotion = m_appearance->reduceMotion();

    const CleanupState cleanup = m_store ? CleanupState::of(*m_store) : CleanupState();
    ResourcesOverview::Shown overview;
    overview.front = m_page->front();
    overview.memory = d.memory;
    overview.storage = d.storage;
    overview.hasLiveWork = m_liveWork != nullptr;
    overview.preview = m_preview;
    overview.cleanup = cleanup;
    overview.safeToClear = d.fullBoard.safeToClear;
    overview.picks = d.picks;
    m_overview->display(overview);
    updateOcean(d.front);
    m_shipPicker->setSelected(m_store ? m_store->ship(m_page->front()) : PaperweightShipKind::galleon);
    m_weatherControls->setAutomaticStatus(weatherStatus().text);
    m_oceanLayers->display(d.front, m_page->selectedLayerID());

    m_shake->setEnabled(!m_page->cruisePaused() && !reduceMotion);
    const bool paused = m_page->cruisePaused();
    m_pause->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    m_pause->setIcon(SettingsStyle::symbolIcon(
        paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"), SettingsStyle::Tint::primary));
    m_pause->setEnabled(!reduceMotion);
    m_pause->setToolTip(reduceMotion ? QStringLiteral("Animation is paused by Reduce Motion")
                                     : QStringLiteral("Pause or resume the ocean"));

    m_storageActions->setVisible(storageInFront);
    m_memoryHeadline->setVisible(!storageInFront);
    const qint64 pickedBytes = d.picks.bytes;
    CleanupKit::setTitle(m_previewToggle, ResourcesText::previewTitle(m_preview));
    m_previewToggle->setEnabled(ResourcesText::previewEnabled(pickedBytes, cleanup.isDeleting));
    if (m_recovery)
        m_recovery->display(cleanup, m_store ? m_store->snapshot().deletions : QList<DeletionRecord>(),
                            d.now);
    if (m_storagePanel) {
        StorageActions panel;
        panel.store = cleanup;
        panel.safeToClear = d.fullBoard.safeToClear;
        panel.pickedBytes = pickedBytes;
        panel.pickedCount = d.picks.count;
        panel.defaultPicks = d.picks;
        panel.isReviewing = m_clearReview.has_value();
        panel.now = d.now;
        if (m_preview)
            panel.previewDisk = DiskSpace{d.storage.capacityBytes, d.storage.freeBytes.value_or(0)};
        m_storagePanel->display(panel);
    }
    if (!storageInFront)
        m_memoryHeadline->display(m_liveWork != nullptr, m_summary.memoryBytes(),
                                  m_physicalMemory ? m_physicalMemory() : 0, d.memory);

    // The worktrees layer of storage is the lanes below: the panel hides, and its rows are not
    // given that layer, which would make a second copy of the lanes (their columns' keys, cards and
    // accessible tree) that follows every change for nobody to see.
    const bool lanesBelow = storageInFront && d.selectedLayer.id == QStringLiteral("wt");
    m_layerPanel->setVisible(!lanesBelow);
    m_layerHeading->setText(d.selectedLayer.title + QStringLiteral(" \u00b7 ") +
                            d.selectedLayer.amountText());
    updateLayerMenu();

    m_rescan->setText(rescanText());
    m_rescan->setEnabled(m_store && m_store->snapshot().activity.kind() == BranchesActivity::Kind::idle &&
                         !m_store->isDeleting());
    const std::optional<QString> progress = progressText();
    m_progressText->setText(progress.value_or(QString()));
    m_progressLine->setVisible(progress.has_value());
    // The summary is the full board's: the section's board only without a search or project.
    const bool unfiltered = m_page->query().isEmpty() && !m_page->projectID();
    m_branchesModel->useBoard(m_store ? m_store->snapshot() : BranchesSnapshot(), d.filteredBoard, d.now,
                              unfiltered ? std::optional(d.storageSummary) : std::nullopt);
    if (!lanesBelow)
        m_layerRows->setLayer(d.selectedLayer, d.front);
    updateProjectPicker();
}

void BranchesRootView::updateLayerMenu() {
    QList<PaperweightLayer> entries{m_derived.front.freeLayer()};
    entries += m_derived.front.layers;
    QStringList shown;
    for (const PaperweightLayer& layer : entries)
        shown << layer.id + u'\n' + layer.title;
    if (shown != m_shownLayerMenu) {
        m_shownLayerMenu = shown;
        m_layerMenu->clear();
        for (const PaperweightLayer& layer : entries)
            m_layerMenu->addItem(layer.title, layer.id);
    }
    m_layerMenu->setCurrentIndex(m_layerMenu->findData(m_page->selectedLayerID()));
}

void BranchesRootView::updateProjectPicker() {
    const QList<ProjectChoice>& projects = m_derived.fullBoard.projects;
    m_projects->setVisible(projects.size() >= 2);
    if (projects != m_shownProjects) {
        m_shownProjects = projects;
        m_projects->clear();
        m_projects->addItem(QStringLiteral("All Projects"));
        for (const ProjectChoice& project : projects)
            m_projects->addItem(project.name, project.id);
    }
    const std::optional<QString>& chosen = m_page->projectID();
    const int index = chosen ? m_projects->findData(*chosen) : 0;
    m_projects->setCurrentIndex(std::max(index, 0));
}

QString BranchesRootView::largeFigure() const {
    return ResourcesText::overviewValue(m_page->front(), m_derived.memory, m_derived.storage,
                                        m_liveWork != nullptr);
}

QString BranchesRootView::rescanText() const {
    const bool idle = !m_store || m_store->snapshot().activity.kind() == BranchesActivity::Kind::idle;
    return idle ? QStringLiteral("Rescan") : QStringLiteral("Scanning\u2026");
}

std::optional<QString> BranchesRootView::progressText() const {
    if (!m_store)
        return std::nullopt;
    const BranchesActivity& activity = m_store->snapshot().activity;
    if (activity.kind() == BranchesActivity::Kind::idle)
        return std::nullopt;
    // Clearing shows the line without words.
    return LaneText::activity(activity).value_or(QString());
}

ResourceWeatherStatus BranchesRootView::weatherStatus() const {
    if (m_page->front() == PaperweightID::storage)
        return ResourceWeatherStatus::storage(m_store ? m_store->diskSpace() : std::nullopt);
    return ResourceWeatherStatus::memory(m_memoryPressure);
}

CruiseWeather BranchesRootView::chosenWeather() const {
    const CruiseWeather chosen = m_weather->weather();
    return chosen == CruiseWeather::automatic ? weatherStatus().weather : chosen;
}

void BranchesRootView::choosePaperweight(PaperweightID id) {
    const PaperweightConfiguration& configuration =
        id == PaperweightID::storage ? m_derived.storage : m_derived.memory;
    // Pressing the one in front keeps the selection.
    const std::optional<QString> layer = ResourcesText::selectionOnPress(configuration, m_page->front());
    if (!layer)
        return;
    m_page->setFront(id);
    m_page->setSelectedLayerID(*layer);
}

void BranchesRootView::togglePreview() {
    setPreview(!m_preview);
    send(PaperweightSceneCommand::Kind::preview);
}

void BranchesRootView::showProgress() {
    if (m_presentation)
        m_presentation->setShowsCleanupProgress(true);
}

void BranchesRootView::ensureSelection(const PaperweightConfiguration& configuration) {
    const QString& selected = m_page->selectedLayerID();
    if (selected == configuration.freeLayer().id)
        return;
    for (const PaperweightLayer& layer : configuration.layers)
        if (layer.id == selected)
            return;
    m_page->setSelectedLayerID(configuration.layers.isEmpty() ? configuration.freeLayer().id
                                                              : configuration.layers.first().id);
}

void BranchesRootView::send(PaperweightSceneCommand::Kind kind) {
    ++m_commandID;
    m_sceneCommand = PaperweightSceneCommand{m_commandID, kind};
    if (m_hasEvaluated)
        updateOcean(m_derived.front);
}

void BranchesRootView::updateOcean(const PaperweightConfiguration& front) {
    ResourceOceanView::Fields fields;
    fields.configuration = front;
    fields.selectedLayerID = m_page->selectedLayerID();
    fields.weather = chosenWeather();
    fields.ship = m_store ? m_store->ship(m_page->front()) : PaperweightShipKind::galleon;
    fields.isActive = !m_page->cruisePaused();
    fields.command = m_sceneCommand;
    fields.onSelect = [this](const QString& id) { m_page->setSelectedLayerID(id); };
    m_ocean->display(fields);
}

void BranchesRootView::setPreview(bool preview) {
    if (preview == m_preview)
        return;
    m_preview = preview;
    evaluate();
}

void BranchesRootView::summaryArrived(const LiveWorkSummary& summary) {
    // An unchanged reading does not rebuild the page.
    if (summary == m_summary)
        return;
    m_summary = summary;
    evaluate();
}

void BranchesRootView::applyRequest() {
    if (!m_presentation || !m_presentation->request())
        return;
    const BranchesPaperweightPresentation::Request request = *m_presentation->request();
    if (m_page->lastPresentationRequestID == request.id)
        return;
    m_page->lastPresentationRequestID = request.id;
    const PaperweightConfiguration& configuration =
        request.front == PaperweightID::storage ? m_derived.storage : m_derived.memory;
    m_page->setSelectedLayerID(
        request.selectedLayer(configuration, m_page->front(), m_page->selectedLayerID()));
    m_page->setFront(request.front);
}

bool BranchesRootView::hasProject(const QString& id) const {
    const QList<ProjectChoice>& projects = m_derived.fullBoard.projects;
    return std::any_of(projects.begin(), projects.end(),
                       [&](const ProjectChoice& project) { return project.id == id; });
}

void BranchesRootView::projectChanged() {
    if (m_page->projectID() && !hasProject(*m_page->projectID())) {
        m_page->setProjectID(std::nullopt);
        return;
    }
    evaluate();
}

void BranchesRootView::scheduleFocus() {
    if (!m_presentation || !m_presentation->focusRequest())
        return;
    const BranchesPaperweightPresentation::FocusRequest request = *m_presentation->focusRequest();
    if (m_page->lastOverviewFocusID == request.id)
        return;
    // One turn later, when the page has been laid out; a request replaced meanwhile is skipped.
    QTimer::singleShot(0, this, [this, request] { focusNow(request); });
}

void BranchesRootView::focusNow(const BranchesPaperweightPresentation::FocusRequest& request) {
    if (!m_presentation || !m_presentation->focusRequest() ||
        m_presentation->focusRequest()->id != request.id || m_page->lastOverviewFocusID == request.id)
        return;
    if (QWidget* section = block(request.section)) {
        m_content->layout()->activate();
        fitToViewport();
        // What the request opened (a scan, sizes arriving) changes the page above the section
        // after the scroll; its top stays at the top.
        m_hold->anchorAt(section, 0);
    }
    m_page->lastOverviewFocusID = request.id;
}

void BranchesRootView::fitToViewport() {
    const int height = m_scroll->viewport()->height();
    // The ocean keeps between 420 and 560 points; the branches section at least fills the view,
    // so scrolling to it puts its top at the top.
    m_ocean->setFixedHeight(std::min(std::max(int(0.7 * height), 420), 560));
    m_branchesBlock->setMinimumHeight(height);
    if (m_scroll->widget())
        m_scroll->widget()->resize(m_scroll->viewport()->width(),
                                   std::max(height, m_scroll->widget()->sizeHint().height()));
}

bool BranchesRootView::focusNextPrevChild(bool next) {
    return FocusOrder::move(m_content, next) || QWidget::focusNextPrevChild(next);
}

void BranchesRootView::keyPressEvent(QKeyEvent* event) {
    const bool home = event->key() == Qt::Key_Home;
    if ((!home && event->key() != Qt::Key_End) ||
        (event->modifiers() & ~(Qt::ControlModifier | Qt::KeypadModifier))) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Only a key the focused control left unused comes here.
    QScrollBar* bar = m_scroll->verticalScrollBar();
    if (QWidget* stop = FocusOrder::edge(m_content, home))
        FocusOrder::focus(stop, Qt::ShortcutFocusReason);
    bar->setValue(home ? bar->minimum() : bar->maximum());
}

bool BranchesRootView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        fitToViewport();
    return QWidget::eventFilter(watched, event);
}

void BranchesRootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_hasAppeared)
        return;
    m_hasAppeared = true;
    applyRequest();
    ensureSelection(m_derived.front);
    scheduleFocus();
}

void BranchesRootView::startReview(const WorkRows& items, const QDateTime& now,
                                   std::optional<ClearGroup> only) {
    setPreview(false);
    if (m_store)
        m_store->clearResultMessage();
    if (m_presentation)
        m_presentation->isReviewingCleanup = true;
    setClearReview(ClearReviewRequest{QUuid::createUuid(), items, CleanupReview::ticks(only), now});
}

void BranchesRootView::requestDelete(const WorkItem& item) {
    if (m_presentation)
        m_presentation->isReviewingCleanup = true;
    setSingleReview(DeleteReviewRequest{QUuid::createUuid(), {item}});
}

void BranchesRootView::reviewDismissed() {
    if (!m_presentation)
        return;
    m_presentation->isReviewingCleanup = false;
    if (m_store && (m_store->cleanupProgress() || m_store->resultMessage()))
        m_presentation->setShowsCleanupProgress(true);
}

void BranchesRootView::startClearing(const QList<WorkItem>& items) {
    if (!m_store)
        return;
    // In the clearing's order, known before it starts: its progress counts through them.
    m_hold->clearingStarts(items);
    m_store->startDelete(items);
}

void BranchesRootView::setClearReview(std::optional<ClearReviewRequest> request) {
    m_clearReview = std::move(request);
    // The cleanup panel reads whether a review is open; nothing it is derived from changed.
    redisplay();
    syncSheets();
}

void BranchesRootView::setSingleReview(std::optional<DeleteReviewRequest> request) {
    m_singleReview = std::move(request);
    syncSheets();
}

void BranchesRootView::syncSheets() {
    // The sheets follow the requests a turn later, as sheets go after the action that closed them.
    if (m_sheetSyncQueued)
        return;
    m_sheetSyncQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_sheetSyncQueued = false;
        const auto dismiss = [this](QDialog* sheet, bool replaced) {
            sheet->hide();
            // A newer review goes on.
            if (!replaced)
                reviewDismissed();
        };
        // A request replaced by a newer one gets a new sheet.
        if (m_deleteSheet && (!m_singleReview || m_deleteSheet->request().id != m_singleReview->id)) {
            dismiss(m_deleteSheet, m_singleReview.has_value());
            m_deleteSheet->deleteLater();
            m_deleteSheet = nullptr;
        }
        if (m_clearSheet && (!m_clearReview || m_clearSheet->request().id != m_clearReview->id)) {
            dismiss(m_clearSheet, m_clearReview.has_value());
            // Kept, with its window, for the next review.
            m_keptClearSheet = std::exchange(m_clearSheet, nullptr);
        }
        if (m_singleReview && !m_deleteSheet) {
            m_deleteSheet = new DeleteReviewView(
                *m_singleReview,
                [this](const QList<WorkItem>& items) {
                    setSingleReview(std::nullopt);
                    setPreview(false);
                    startClearing(items);
                },
                [this] { setSingleReview(std::nullopt); }, m_now(), m_appearance, window());
            m_deleteSheet->open();
        }
        if (m_clearReview && !m_clearSheet)
            openClearSheet(*m_clearReview);
    });
}

QCoro::Task<void> BranchesRootView::readClearReview(QPointer<BranchesRootView> view,
                                                    ClearReviewRequest request) {
    // Every row is read, tens of thousands in a large review: off the main thread, on threads no
    // scan's work takes.
    ClearReviewReading reading = co_await ClearReviewReading::read(std::move(request));
    // A sheet closed or replaced meanwhile takes nothing.
    if (view && view->m_clearSheet)
        view->m_clearSheet->showReading(std::move(reading));
}

void BranchesRootView::openClearSheet(const ClearReviewRequest& request) {
    // The rows are read while the sheet is made (or made over) and shown at once, saying they are
    // being read.
    runDetached(readClearReview(this, request), "reading a clear review");
    const std::optional<DiskSpace> disk = m_store ? m_store->diskSpace() : std::nullopt;
    // A sheet kept from the last review is a sheet of the window the page was in then.
    if (m_keptClearSheet && m_keptClearSheet->parentWidget() != window())
        delete m_keptClearSheet;
    if (m_keptClearSheet) {
        m_clearSheet = std::exchange(m_keptClearSheet, nullptr);
        m_clearSheet->startOver(request, disk);
    } else {
        m_clearSheet = new ClearReviewSheet(
            request, disk,
            [this](const QList<WorkItem>& items) {
                setClearReview(std::nullopt);
                m_page->setExpanded({});
                setPreview(false);
                startClearing(items);
            },
            [this] { setClearReview(std::nullopt); },
            [this](const QString& path, std::function<void()> couldNotOpen) {
                m_branchesModel->reveal(path, std::move(couldNotOpen));
            },
            m_appearance, window());
    }
    m_clearSheet->open();
}

} // namespace tallix
