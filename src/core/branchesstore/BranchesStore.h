#pragma once
// The store behind the main window's Branches and Resources sections. It owns the long-lived
// branches scanner and turns its work into state the views read: the latest snapshot, tool
// storage, disk space, the evidence of unfolded rows, the ships of the two paperweights, and
// the one clearing or restoring run allowed at a time. It decides when to scan, when to
// match sessions and processes to the rows again (every 5 s while the window is visible,
// without git), when to measure, and when the scanner's cache is saved.
//
// While a clearing or restoring run is under way nothing else starts scanner work and
// snapshots reach the store only from that run.
//
// Main thread. Every operation returns at once (undo when its run ends); the work it starts
// belongs to the store and is cancelled when the window closes or the store goes.
#include "core/async/CancelToken.h"
#include "core/async/Clock.h"
#include "core/async/SharedTask.h"
#include "core/branches/AddedFolders.h"
#include "core/branches/BranchesScanner.h"
#include "core/branches/BranchesSnapshot.h"
#include "core/branches/DiskSpace.h"
#include "core/branches/WorkEvidence.h"
#include "core/git/ToolStorageEntry.h"
#include "core/git/WorkItem.h"
#include "core/git/clearing/DeletionOutcome.h"
#include "core/git/clearing/DeletionRecord.h"
#include "core/paperweights/PaperweightID.h"
#include "core/paperweights/PaperweightShipKind.h"
#include "core/paperweights/StorageBreakdown.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace tallix {

class BranchesStore : public QObject {
    Q_OBJECT
  public:
    struct CleanupProgress {
        enum class Operation { clearing, restoring };

        Operation operation = Operation::clearing;
        int completed = 0; // rows finished so far
        int total = 0;
        std::optional<QString> currentName; // display name of the row being worked on
        bool isStopping = false;            // the run ends after the current row

        friend bool operator==(const CleanupProgress&, const CleanupProgress&) = default;
    };

    // What a clearing or restoring run left to say.
    struct ResultMessage {
        QUuid id;     // new for every message
        QString text; // lines joined with "\n"
        bool isProblem = false;
        QList<DeletionRecord> undoable; // what a restore can still bring back
        qint64 freedBytes = 0;          // of cleared worktree folders
        int deletedCount = 0;           // rows cleared (0 for a restore)
        QStringList leftovers;          // what stayed of folders that could not be deleted whole

        friend bool operator==(const ResultMessage&, const ResultMessage&) = default;
    };

    struct Dependencies {
        std::shared_ptr<QSettings> defaults;
        // None: a live scanner over the folders added in defaults.
        std::shared_ptr<BranchesScanner> scanner;
        QString diskPath; // the folder whose volume is measured; empty: the home folder
        BranchesSnapshot initialSnapshot;
        std::optional<DiskSpace> initialDiskSpace;
        QList<ToolStorageEntry> initialToolStorage;
        std::shared_ptr<Clock> clock = Clock::live();
        // Blocking: runs on the pool.
        std::function<std::optional<DiskSpace>(const QString& folder)> readDiskSpace = &DiskSpace::read;
        // How long ago a scan started is told by a clock the wall clock's changes do not move.
        std::function<std::chrono::steady_clock::time_point()> steadyNow = &std::chrono::steady_clock::now;
    };

    static constexpr std::chrono::seconds relinkInterval{5};

    explicit BranchesStore(Dependencies dependencies, QObject* parent = nullptr);
    ~BranchesStore() override;

    // Published; each has its signal, sent when the value changes.
    const BranchesSnapshot& snapshot() const { return m_snapshot; }
    // What the snapshot's last change touched, as snapshotChanged is sent: the places in its
    // list of the rows that changed, every other row and the repositories, the unchecked folders
    // and the order of the rows as they were; none when more than rows changed.
    const std::optional<QList<qsizetype>>& changedRows() const { return m_changedRows; }
    // How many rows the stores compared with the rows they showed, since the process began: a
    // row the scanner did not change is the very row shown, which needs no comparing.
    static quint64 rowsCompared();
    const QList<ToolStorageEntry>& toolStorage() const { return m_toolStorage; }
    bool isMeasuringToolStorage() const { return m_isMeasuringToolStorage; }
    bool hasMeasuredToolStorage() const { return m_hasMeasuredToolStorage; }
    PaperweightShipKind memoryShip() const { return m_memoryShip; }
    PaperweightShipKind storageShip() const { return m_storageShip; }
    bool isDeleting() const { return m_isDeleting; }
    const std::optional<CleanupProgress>& cleanupProgress() const { return m_cleanupProgress; }
    const std::optional<ResultMessage>& resultMessage() const { return m_resultMessage; }
    const std::optional<DiskSpace>& diskSpace() const { return m_diskSpace; }
    // By evidenceKey.
    const QHash<QString, WorkEvidence>& evidence() const { return m_evidence; }

    const QString& diskPath() const { return m_diskPath; }
    // The user defaults the store keeps its ships in; the page's weather choice lives there too.
    const std::shared_ptr<QSettings>& defaults() const { return m_defaults; }
    bool isVisible() const { return m_isVisible; }
    bool isScanning() const;
    // On the steady clock; none before the first scan.
    std::optional<std::chrono::steady_clock::time_point> lastScanStartedAt() const {
        return m_lastScanStartedAt;
    }
    std::optional<std::chrono::milliseconds> timeSinceLastScanStarted() const;
    // A restore finished and the repositories must be read again.
    bool needsRepositoryReadAfterRestore() const { return m_needsRepositoryReadAfterRestore; }

    // The window was presented: visible, a scan unless one runs, disk space, and tool storage
    // once per opening.
    void windowOpened();
    // Starts or stops the relink loop; becoming visible runs a scan a restore asked for.
    void setVisible(bool visible);
    // Replaces a running scan; nothing while a cleanup runs.
    void startScan(bool force);
    void readDiskSpace();
    void updateObservedDiskSpace(const std::optional<DiskSpace>& space);
    // One measurement at a time: a request while one runs is dropped.
    void loadToolStorage(bool force);
    PaperweightShipKind ship(PaperweightID paperweight) const;
    void chooseShip(PaperweightShipKind kind, PaperweightID paperweight);
    // Stored for the HUD when the amounts differ from the stored ones.
    void recordStorageBreakdown(const StorageBreakdown& breakdown);
    // Adds the folder to the workspace and scans; nothing when it is listed already. A list
    // that could not be saved stays in memory, and the result says why.
    [[nodiscard]] AddedFolders::Appended addFolder(const QString& path);
    // Once per evidenceKey.
    void loadEvidence(const WorkItem& item);
    // Stops the window's work and saves the scanner's cache (unless a cleanup runs).
    void windowClosed();

    // Clears the reviewed rows; nothing while a run is under way or for no rows.
    void startDelete(const QList<WorkItem>& items);
    // The clearing ends after the row it is on; a restore cannot be stopped.
    void stopDeleting();
    // For quitting: stops a clearing after its row in hand and returns when the run is over
    // (a restore runs to its end). A row cut short could leave a folder gone with no record.
    // What the log has queued is written first, and each change after it as it is made.
    QCoro::Task<void> finishRunForQuit();
    // A new review starts without the last run's words.
    void clearResultMessage() { setResultMessage(std::nullopt); }
    // Restores the records one after another, and those asked for while it runs; returns when
    // the run that took them is over. The repositories are read once, after the run. Asked while
    // a restore runs, at any point of it until its result, the records join that run; after it,
    // they start the next; while a clearing runs, nothing is done.
    QCoro::Task<void> undo(QList<DeletionRecord> records);
    // The same, as a run the store keeps until it ends: the views' Undo and Restore buttons
    // start it and keep no handle; progress and result come through the store.
    void startUndo(QList<DeletionRecord> records);

    // The words of a clearing run: how many rows went, then a line per refused or failed row.
    static ResultMessage message(const QList<DeletionOutcome>& outcomes);
    // The measured sizes of the worktree folders the outcomes removed.
    static qint64 freedBytes(const QList<WorkItem>& items, const QList<DeletionOutcome>& outcomes);
    // Changes when the row's tip or counts change, so its evidence is loaded again.
    static QString evidenceKey(const WorkItem& item);

  signals:
    void snapshotChanged();
    void toolStorageChanged();
    void isMeasuringToolStorageChanged();
    void hasMeasuredToolStorageChanged();
    void memoryShipChanged();
    void storageShipChanged();
    void isDeletingChanged();
    void cleanupProgressChanged();
    void resultMessageChanged();
    void diskSpaceChanged();
    void evidenceChanged();

  private:
    struct Scan {
        CancelToken token;
        SharedTask<void> run;
    };

    static QCoro::Task<void> runScan(QPointer<BranchesStore> self, std::shared_ptr<BranchesScanner> scanner,
                                     bool force, CancelToken token);
    static QCoro::Task<void> runRelinkLoop(QPointer<BranchesStore> self,
                                           std::shared_ptr<BranchesScanner> scanner,
                                           std::shared_ptr<Clock> clock, CancelToken token);
    static QCoro::Task<void> runToolStorage(QPointer<BranchesStore> self,
                                            std::shared_ptr<BranchesScanner> scanner, bool force,
                                            CancelToken token);
    static QCoro::Task<void> runEvidence(QPointer<BranchesStore> self,
                                         std::shared_ptr<BranchesScanner> scanner, WorkItem item, QString key,
                                         CancelToken token);
    static QCoro::Task<void> runDiskRead(QPointer<BranchesStore> self,
                                         std::function<std::optional<DiskSpace>(const QString&)> read,
                                         QString folder);
    static QCoro::Task<void> saveAndStop(std::shared_ptr<BranchesScanner> scanner);
    // The disk has its room back only once the cleared folders are deleted in the background.
    static QCoro::Task<void> readDiskSpaceAfter(QPointer<BranchesStore> self, QCoro::Task<void> removals,
                                                std::weak_ptr<BranchesScanner> scanner, QList<WorkItem> items,
                                                QUuid resultID);
    // The result once its folders' deletions ended: what stayed is said, and its room is not
    // counted as freed.
    static ResultMessage withLeftovers(ResultMessage result, const QList<WorkItem>& items,
                                       const QList<BranchesScanner::LeftBehind>& leftBehind);
    static QCoro::Task<void> performDelete(QPointer<BranchesStore> self, QList<WorkItem> items,
                                           CancelToken token);
    // The restore run startUndo keeps.
    QCoro::Task<void> restore(QList<DeletionRecord> records);
    // Waits for the scan a cleanup cancelled; false when the store went meanwhile.
    QCoro::Task<bool> windDownScan();

    void apply(BranchesSnapshot snapshot, const CancelToken& scan);
    void applyWhileDeleting(BranchesSnapshot snapshot, const QList<WorkItem>& items);
    bool beginCleanup(CleanupProgress::Operation operation, const QStringList& names);
    void finishCleanup();
    void stopRelinkLoop();

    void setSnapshot(BranchesSnapshot snapshot);
    // Puts what a relink changed on the rows shown: only those rows are touched.
    void applyLinks(const QList<BranchesScanner::RowLinks>& changed);
    void setToolStorage(QList<ToolStorageEntry> entries);
    void setMeasuringToolStorage(bool measuring);
    void setHasMeasuredToolStorage(bool measured);
    void setDeleting(bool deleting);
    void setCleanupProgress(std::optional<CleanupProgress> progress);
    void setResultMessage(std::optional<ResultMessage> message);

    std::shared_ptr<QSettings> m_defaults;
    std::shared_ptr<BranchesScanner> m_scanner;
    QString m_diskPath;
    std::shared_ptr<Clock> m_clock;
    std::function<std::optional<DiskSpace>(const QString&)> m_readDiskSpace;
    std::function<std::chrono::steady_clock::time_point()> m_steadyNow;

    BranchesSnapshot m_snapshot;
    std::optional<QList<qsizetype>> m_changedRows;
    QList<ToolStorageEntry> m_toolStorage;
    bool m_isMeasuringToolStorage = false;
    bool m_hasMeasuredToolStorage = false;
    PaperweightShipKind m_memoryShip = PaperweightShipKind::sailboat;
    PaperweightShipKind m_storageShip = PaperweightShipKind::galleon;
    bool m_isDeleting = false;
    std::optional<CleanupProgress> m_cleanupProgress;
    std::optional<ResultMessage> m_resultMessage;
    std::optional<DiskSpace> m_diskSpace;
    QHash<QString, WorkEvidence> m_evidence;

    std::optional<Scan> m_scanTask;
    std::optional<CancelToken> m_toolStorageTask;
    std::optional<CancelToken> m_runningTask; // the relink loop
    std::optional<CancelToken> m_deleteTask;
    std::optional<SharedTask<void>> m_cleanupRun; // the last clearing or restoring run
    std::optional<SharedTask<void>> m_scanBeforeCleanup;
    QHash<QString, CancelToken> m_evidenceTasks;
    std::optional<std::chrono::steady_clock::time_point> m_lastScanStartedAt;
    bool m_isVisible = false;
    bool m_measuredToolsThisOpen = false;
    bool m_needsRepositoryReadAfterRestore = false;
    // The records of the restore run under way, those that joined it included, from its start
    // until every one has its outcome; empty otherwise.
    QList<DeletionRecord> m_restoring;
};

} // namespace tallix
