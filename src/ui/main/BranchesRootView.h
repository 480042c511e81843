#pragma once
// The main window's one scrolling page: the usage overview, the resources section with the
// two paperweights, and the branches section with its lanes; with the search field and the
// project menu of its toolbar. Everything it shows is worked out afresh from the store, the
// page state and live work whenever one of them changes; the requests of the navigation
// model bring a paperweight to the front or scroll to a section, each once; and nothing is
// cleared without one of its two reviews.
#include "core/branches/BranchesBoard.h"
#include "core/branches/BranchesStorageSummary.h"
#include "core/branches/ClearGroup.h"
#include "core/branches/ClearPicks.h"
#include "core/cleanup/ClearReviewReading.h"
#include "core/git/WorkItem.h"
#include "core/livework/LiveWorkSummary.h"
#include "core/livework/SystemMemoryPressure.h"
#include "core/paperweights/PaperweightConfiguration.h"
#include "core/paperweights/ResourceWeatherStatus.h"
#include "core/paperweights/StorageBreakdown.h"
#include "core/weather/CruiseWeather.h"
#include "core/weather/PaperweightSceneCommand.h"
#include "ui/main/BranchesPageState.h"
#include "ui/main/BranchesPaperweightPresentation.h"
#include "ui/main/CleanupReview.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSettings;

namespace tallix {

class AppearanceSource;
class BranchesViewModel;
class BranchesStore;
class ClearReviewSheet;
class Clock;
class CruiseWeatherSetting;
class DeleteReviewView;
class LiveWorkMonitor;
class MemoryHeadline;
class OceanLayerRow;
class PaperweightShipPicker;
class ReadingHold;
class ResourcesOverview;
class SelectedLayerRows;
class ResourceOceanView;
class StorageActionsView;
class StorageRecoveryView;
class WeatherControls;
class WorktreeLanes;

class BranchesRootView : public QWidget {
    Q_OBJECT
  public:
    struct Context {
        BranchesStore* store = nullptr;
        BranchesPageMode mode = BranchesPageMode::resources;
        // None: no sessions or processes, no memory pressure, no disk readings.
        LiveWorkMonitor* liveWork = nullptr;
        // The usage overview at the top; the page takes it over.
        QWidget* overviewHeader = nullptr;
        BranchesPaperweightPresentation* presentation = nullptr;
        // The navigation model's page, or one of the page's own without a model.
        BranchesPageState* page = nullptr;
        // None: the shared one.
        AppearanceSource* appearance = nullptr;
        // The weather preference; none: the store's defaults, else our standard ones.
        std::shared_ptr<QSettings> defaults;
        // None: the live one. The recovery block's relative times follow it.
        std::shared_ptr<Clock> clock;
        // None: the clock's.
        std::function<QDateTime()> now;
        std::function<quint64()> physicalMemory;
    };

    // What every evaluation of the page works out, in this order.
    struct Derived {
        QDateTime now;
        BranchesBoard fullBoard;               // no search, no project: the paperweights, picks and menu
        BranchesBoard filteredBoard;           // the branches section and the layer's rows
        ClearPicks picks;                      // what the default ticks of the safe lane take
        BranchesStorageSummary storageSummary; // of the full board
        PaperweightConfiguration memory;
        PaperweightConfiguration storage;
        PaperweightConfiguration front;
        PaperweightLayer selectedLayer;
        PaperweightConfiguration todaysStorage; // storage without a previewed clean-up
        std::optional<StorageBreakdown> breakdown;
    };

    explicit BranchesRootView(Context context, QWidget* parent = nullptr);
    ~BranchesRootView() override;

    const Derived& derived() const { return m_derived; }
    BranchesPageState* page() const { return m_page; }
    // The large figure of the resources header.
    QString largeFigure() const;
    // The text of the rescan button, the text of the progress line (none when hidden).
    QString rescanText() const;
    std::optional<QString> progressText() const;
    // The weather of the front paperweight when none is chosen, and its caption.
    ResourceWeatherStatus weatherStatus() const;
    // The stored weather choice, shared with the HUD's weather menu.
    CruiseWeatherSetting* weatherSetting() const { return m_weather; }
    // The chosen weather, automatic replaced by weatherStatus().
    CruiseWeather chosenWeather() const;

    // Keeps the selected layer one the configuration shows.
    void ensureSelection(const PaperweightConfiguration& configuration);
    // A command the ocean applies once.
    void send(PaperweightSceneCommand::Kind kind);
    const std::optional<PaperweightSceneCommand>& sceneCommand() const { return m_sceneCommand; }
    bool preview() const { return m_preview; }
    void setPreview(bool preview);

    // The clear review of the rows, ticked by default or exactly the group's rows.
    void startReview(const WorkRows& items, const QDateTime& now, std::optional<ClearGroup> only);
    // The delete review of one row, from its card.
    void requestDelete(const WorkItem& item);
    // Whenever a review sheet goes away.
    void reviewDismissed();
    const std::optional<ClearReviewRequest>& clearReview() const { return m_clearReview; }
    const std::optional<DeleteReviewRequest>& singleReview() const { return m_singleReview; }
    ClearReviewSheet* clearReviewSheet() const;
    DeleteReviewView* deleteReviewSheet() const;

    // The search field and the project menu, placed by the window in its toolbar.
    QWidget* toolbar() const { return m_toolbar; }
    QLineEdit* searchField() const { return m_search; }
    QComboBox* projectPicker() const { return m_projects; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The blocks the page scrolls to; none for settings.
    QWidget* block(OverviewSection section) const;
    QPushButton* rescanButton() const { return m_rescan; }
    QLabel* progressLabel() const { return m_progressText; }
    QWidget* progressLine() const { return m_progressLine; }
    ResourcesOverview* resourcesOverview() const { return m_overview; }
    OceanLayerRow* oceanLayerRow() const { return m_oceanLayers; }
    WeatherControls* weatherControls() const { return m_weatherControls; }
    PaperweightShipPicker* shipPicker() const { return m_shipPicker; }
    // The action row: the recovery block and the preview toggle (storage, with the usage
    // overview above), the cleanup panel and the toggle (storage, without it), or the memory
    // headline.
    StorageRecoveryView* recoveryView() const { return m_recovery; }
    StorageActionsView* storageActions() const { return m_storagePanel; }
    QPushButton* previewButton() const { return m_previewToggle; }
    MemoryHeadline* memoryHeadline() const { return m_memoryHeadline; }
    QPushButton* shakeButton() const { return m_shake; }
    QPushButton* pauseButton() const { return m_pause; }
    QWidget* layerPanel() const { return m_layerPanel; }
    QLabel* layerHeading() const { return m_layerHeading; }
    QComboBox* layerMenu() const { return m_layerMenu; }
    QWidget* oceanView() const;
    WorktreeLanes* branchesSection() const { return m_section; }
    // What the lanes and the layer rows read of the store and the page.
    BranchesViewModel* branchesModel() const { return m_branchesModel; }
    SelectedLayerRows* layerRows() const { return m_layerRows; }

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab and Shift+Tab go through the page in its order, to cards not made yet too.
    bool focusNextPrevChild(bool next) override;
    // Home and End (with Ctrl or not) go to the page's first and last stops, and its ends.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void build();
    QWidget* buildResourcesHeader();
    QWidget* buildActionRow();
    void choosePaperweight(PaperweightID id);
    void togglePreview();
    void showProgress();
    QWidget* buildOceanControls();
    QWidget* buildLayerPanel();
    QWidget* buildBranchesSection();
    void evaluate();
    // A scan's publications: evaluated once at the next turn of the event loop, however many
    // came meanwhile, so the page is built and laid out once for them.
    void evaluateSoon();
    Derived derive() const;
    // The boards of m_derived with the rows changed since placed again; none when they are made anew.
    std::optional<std::pair<BranchesBoard, BranchesBoard>>
    boardsWithRowsChanged(const BranchesSnapshot& snapshot, const QList<qsizetype>& rows) const;
    // The places of the rows changed since the last evaluation, in order, once each; nothing when
    // rows came or went or the page was never evaluated.
    std::optional<QList<qsizetype>> rowsChanged() const;
    void updateOcean(const PaperweightConfiguration& front);
    // The widgets shown again from what was last derived, for a change that only they read;
    // evaluates instead while a publication waits or before the first evaluation.
    void redisplay();
    void updateWidgets();
    void updateProjectPicker();
    void updateLayerMenu();
    void applyRequest();
    void scheduleFocus();
    void focusNow(const BranchesPaperweightPresentation::FocusRequest& request);
    void startClearing(const QList<WorkItem>& items);
    void projectChanged();
    bool hasProject(const QString& id) const;
    void summaryArrived(const LiveWorkSummary& summary);
    void setClearReview(std::optional<ClearReviewRequest> request);
    void setSingleReview(std::optional<DeleteReviewRequest> request);
    void syncSheets();
    // Reads the review's rows off the main thread and hands them to its sheet, unless the sheet
    // went meanwhile.
    static QCoro::Task<void> readClearReview(QPointer<BranchesRootView> view, ClearReviewRequest request);
    void openClearSheet(const ClearReviewRequest& request);
    void fitToViewport();
    QString nowScanning() const;

    QPointer<BranchesStore> m_store;
    BranchesPageMode m_mode;
    QPointer<LiveWorkMonitor> m_liveWork;
    QPointer<BranchesPaperweightPresentation> m_presentation;
    QPointer<BranchesPageState> m_page;
    AppearanceSource* m_appearance;
    std::shared_ptr<QSettings> m_defaults;
    CruiseWeatherSetting* m_weather = nullptr;
    std::shared_ptr<Clock> m_clock;
    std::function<QDateTime()> m_now;
    std::function<quint64()> m_physicalMemory;
    QWidget* m_overviewHeader;

    LiveWorkSummary m_summary;
    SystemMemoryPressure m_memoryPressure = SystemMemoryPressure::unknown;
    bool m_preview = false;
    int m_commandID = 0;
    std::optional<PaperweightSceneCommand> m_sceneCommand;
    std::optional<ClearReviewRequest> m_clearReview;
    std::optional<DeleteReviewRequest> m_singleReview;
    QPointer<ClearReviewSheet> m_clearSheet;
    // The last review's sheet, hidden, made over for the next one: a new window's first frame
    // costs some machines tens of milliseconds of filling fresh memory.
    QPointer<ClearReviewSheet> m_keptClearSheet;
    QPointer<DeleteReviewView> m_deleteSheet;
    bool m_sheetSyncQueued = false;

    Derived m_derived;
    // What the boards of m_derived were made from, and the places of the rows changed since
    // (none: more than rows changed), so that a change of a few rows places only those.
    WorkRows m_derivedRows;
    QString m_derivedQuery;
    std::optional<QString> m_derivedProject;
    std::optional<QList<qsizetype>> m_rowsChangedSince;
    bool m_hasAppeared = false;
    bool m_hasEvaluated = false;
    bool m_isEvaluating = false;
    bool m_evaluationQueued = false;
    // What the change handlers compare against: the breakdown's four amounts, the front's layers.
    std::optional<std::array<qint64, 4>> m_breakdownAmounts;
    QStringList m_layerIDs;
    QList<ProjectChoice> m_shownProjects;
    QStringList m_shownLayerMenu;

    QWidget* m_toolbar = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_projects = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_overviewBlock = nullptr;
    QWidget* m_resourcesBlock = nullptr;
    QWidget* m_branchesBlock = nullptr;
    ReadingHold* m_hold = nullptr;
    ResourcesOverview* m_overview = nullptr;
    ResourceOceanView* m_ocean = nullptr;
    PaperweightShipPicker* m_shipPicker = nullptr;
    WeatherControls* m_weatherControls = nullptr;
    QPushButton* m_shake = nullptr;
    QPushButton* m_pause = nullptr;
    OceanLayerRow* m_oceanLayers = nullptr;
    QWidget* m_storageActions = nullptr;
    StorageRecoveryView* m_recovery = nullptr;
    StorageActionsView* m_storagePanel = nullptr;
    QPushButton* m_previewToggle = nullptr;
    MemoryHeadline* m_memoryHeadline = nullptr;
    QWidget* m_layerPanel = nullptr;
    QLabel* m_layerHeading = nullptr;
    QComboBox* m_layerMenu = nullptr;
    QPushButton* m_rescan = nullptr;
    QWidget* m_progressLine = nullptr;
    QLabel* m_progressText = nullptr;
    BranchesViewModel* m_branchesModel = nullptr;
    WorktreeLanes* m_section = nullptr;
    SelectedLayerRows* m_layerRows = nullptr;
};

} // namespace tallix
