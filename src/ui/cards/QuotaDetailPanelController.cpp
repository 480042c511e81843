#include "ui/cards/QuotaDetailPanelController.h"
#include "core/format/Formatting.h"
#include "core/livework/PhysicalMemory.h"
#include "ui/cards/DetailCardView.h"
#include "ui/cards/DetailCardWindow.h"
#include "ui/cards/LiveSessionList.h"
#include "ui/icons/AIToolIcon.h"

#include <QCursor>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace tallix {

QuotaDetailPanelController::QuotaDetailPanelController(std::function<QWidget*()> rail,
                                                       std::shared_ptr<Clock> clock,
                                                       AppearanceSource* appearance, QObject* parent)
    : QObject(parent), pointerLocation([] { return QCursor::pos(); }),
      toolPicture([](const AIToolDescriptor& tool) { return AIToolIcon::monochromeImage(tool); }),
      physicalMemory(physicalMemoryBytes()), m_rail(std::move(rail)), m_clock(std::move(clock)),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {}

QuotaDetailPanelController::~QuotaDetailPanelController() = default;

void QuotaDetailPanelController::show(const QuotaSnapshot& snapshot, const QRect& rowFrame) {
    // Looked up once per showing; refreshes of the same card reuse it.
    m_toolPicture = toolPicture ? toolPicture(AIToolDescriptor::descriptor(snapshot)) : std::nullopt;
    m_shownSnapshot = snapshot;
    m_shownStorage.reset();
    showContent(snapshot.id, quotaContent(snapshot), rowFrame);
}

void QuotaDetailPanelController::showLiveWork(const QRect& rowFrame) {
    m_shownSnapshot.reset();
    m_shownStorage.reset();
    showContent(liveWorkID(), RailDetailCard::LiveWork{m_liveWork}, rowFrame);
}

void QuotaDetailPanelController::showStorage(const QRect& rowFrame, const std::optional<DiskSpace>& disk,
                                             const std::optional<StorageBreakdown>& breakdown) {
    m_shownSnapshot.reset();
    m_shownStorage = RailDetailCard::Storage{disk, breakdown};
    showContent(storageID(), *m_shownStorage, rowFrame);
}

void QuotaDetailPanelController::showContent(const QString& id, RailDetailCard::Content content,
                                             const QRect& rowFrame) {
    m_shownID = id;
    m_rowFrame = rowFrame;
    cancelHide();
    present(std::move(content));
    followMeasuredTime();
    startWatchingPointer();
    if (onVisibilityChanged)
        onVisibilityChanged(true);
}

RailDetailCard::Quota QuotaDetailPanelController::quotaContent(const QuotaSnapshot& snapshot) const {
    return RailDetailCard::Quota{snapshot, m_liveWork.sessionsFor(snapshot.toolID),
                                 m_liveWork.memoryBytes(snapshot.toolID)};
}

void QuotaDetailPanelController::present(RailDetailCard::Content content) {
    QWidget* rail = m_rail ? m_rail() : nullptr;
    if (!rail)
        return;
    QPointer<QuotaDetailPanelController> self(this);
    const RailDetailCard value{std::move(content), ArrowEdge::leading, 0, [self] {
                                   if (self)
                                       self->closeAndOpenBranches();
                               }};
    DetailCardView* card =
        value.make(RailDetailCard::Environment{m_appearance, currentTime(), physicalMemory, m_toolPicture});

    if (!m_window) {
        m_window = std::make_unique<DetailCardWindow>();
        m_window->setCompositing(m_isCompositing);
        connect(m_window.get(), &DetailCardWindow::pointerLeft, this, [this] {
            if (pointerLocation)
                m_pointerAtLeave = pointerLocation();
        });
        connect(m_window.get(), &DetailCardWindow::pointerEntered, this,
                [this] { m_pointerAtLeave.reset(); });
    }

    const QPoint railOrigin = rail->mapToGlobal(QPoint(0, 0));
    const QRect railFrame(railOrigin, rail->size());
    const QRectF rowOnScreen(QPointF(railOrigin + m_rowFrame.topLeft()), QSizeF(m_rowFrame.size()));
    m_placement = DetailCardPlacement::place(
        card->cardSize(), railFrame, rowOnScreen,
        DetailCardPlacement::bounds(railFrame, screens ? screens() : QList<ScreenInfo>{}));
    card->setArrow(m_placement.arrowEdge, m_placement.arrowOffset);
    // A new reading of the card shown: its session list stays where the user scrolled it.
    const DetailCardView* previous = m_presentedID == m_shownID ? m_window->card() : nullptr;
    const int scrolled = previous ? sessionListScroll(*previous) : 0;
    m_window->setCard(card);
    m_presentedID = m_shownID;
    m_window->setGeometry(m_placement.panelFrame);
    const int margin = DetailCardPlacement::panelMargin;
    m_window->setInputRect(QRect(QPoint(margin, margin), m_placement.cardFrame.size()));
    if (!m_window->isVisible())
        m_window->show();
    m_window->raise();
    if (scrolled > 0)
        setSessionListScroll(*card, scrolled);
}

QDateTime QuotaDetailPanelController::currentTime() const {
    return now ? now() : m_clock->now();
}

void QuotaDetailPanelController::followMeasuredTime() {
    m_measuredTimer.reset();
    if (!m_shownStorage || !m_shownStorage->breakdown || m_presentedID != storageID())
        return;
    const auto wait =
        Formatting::untilRelativeDateChanges(m_shownStorage->breakdown->measuredAt, currentTime());
    m_measuredTimer = m_clock->startTimer(wait, false, this, [this] {
        m_firedMeasuredTimer = std::move(m_measuredTimer);
        if (!m_shownStorage || m_presentedID != storageID())
            return;
        present(*m_shownStorage);
        followMeasuredTime();
    });
}

int QuotaDetailPanelController::sessionListScroll(const DetailCardView& card) {
    const auto* list = card.findChild<LiveSessionList*>();
    return list && list->scrollArea() ? list->scrollArea()->verticalScrollBar()->value() : 0;
}

void QuotaDetailPanelController::setSessionListScroll(DetailCardView& card, int value) {
    if (auto* list = card.findChild<LiveSessionList*>(); list && list->scrollArea())
        list->scrollArea()->verticalScrollBar()->setValue(value);
}

void QuotaDetailPanelController::update(const QList<QuotaSnapshot>& snapshots) {
    if (!m_shownSnapshot || !m_shownID)
        return;
    for (const QuotaSnapshot& snapshot : snapshots) {
        if (snapshot.id == *m_shownID) {
            m_shownSnapshot = snapshot;
            present(quotaContent(snapshot));
            return;
        }
    }
    hide(*m_shownID);
}

void QuotaDetailPanelController::update(const LiveWorkSummary& liveWork) {
    m_liveWork = liveWork;
    if (m_shownID == liveWorkID())
        present(RailDetailCard::LiveWork{m_liveWork});
    else if (m_shownSnapshot)
        present(quotaContent(*m_shownSnapshot));
}

void QuotaDetailPanelController::hide(const QString& id) {
    if (!m_shownID || *m_shownID != id)
        return;
    m_shownID.reset();
    m_presentedID.reset();
    m_shownSnapshot.reset();
    m_shownStorage.reset();
    m_measuredTimer.reset();
    m_toolPicture.reset();
    m_isPointerOnCard = false;
    m_pointerAtLeave.reset();
    cancelHide();
    m_pollTimer.reset();
    if (onVisibilityChanged)
        onVisibilityChanged(false);
    if (m_window) {
        m_window->setInputRect(QRect());
        m_window->hide();
    }
}

void QuotaDetailPanelController::scheduleHide(const QString& id) {
    if (m_shownID && *m_shownID == id)
        scheduleHide();
}

void QuotaDetailPanelController::scheduleHide() {
    cancelHide();
    if (m_isPointerOnCard || !m_shownID)
        return;
    // A card shown for another id in the meantime stays.
    const QString id = *m_shownID;
    m_hideTimer = m_clock->startTimer(hideDelay, false, this, [this, id] {
        m_firedHideTimer = std::move(m_hideTimer);
        if (!m_isPointerOnCard)
            hide(id);
    });
}

void QuotaDetailPanelController::cancelHide() {
    m_hideTimer.reset();
}

std::optional<QRect> QuotaDetailPanelController::helpFrame(QSize helpSize, const QRect& rowFrame) const {
    QWidget* rail = m_rail ? m_rail() : nullptr;
    if (!rail)
        return std::nullopt;
    const QPoint railOrigin = rail->mapToGlobal(QPoint(0, 0));
    const QRect railFrame(railOrigin, rail->size());
    const std::optional<QRect> card =
        m_presentedID ? std::optional<QRect>(m_placement.cardFrame) : std::nullopt;
    return DetailCardPlacement::helpFrame(
        helpSize, railFrame, rowFrame.translated(railOrigin), card,
        DetailCardPlacement::bounds(railFrame, screens ? screens() : QList<ScreenInfo>{}));
}

void QuotaDetailPanelController::handlePointer(QPoint pointer) {
    if (!m_shownID || !m_window)
        return;
    bool onCard = m_placement.keepOpenFrame.contains(pointer);
    // Unchanged since the pointer left the card, the position may be stale.
    if (pointerFreezesOutsideOurWindows && m_pointerAtLeave && pointer == *m_pointerAtLeave)
        onCard = false;
    if (onCard) {
        m_isPointerOnCard = true;
        cancelHide();
    } else if (m_isPointerOnCard) {
        m_isPointerOnCard = false;
        scheduleHide();
    }
}

void QuotaDetailPanelController::startWatchingPointer() {
    if (m_pollTimer)
        return;
    m_pollTimer = m_clock->startTimer(pollInterval, true, this, [this] {
        if (pointerLocation)
            handlePointer(pointerLocation());
    });
}

void QuotaDetailPanelController::closeAndOpenBranches() {
    std::optional<PaperweightID> target;
    if (m_shownID == storageID())
        target = PaperweightID::storage;
    else if (m_shownID == liveWorkID())
        target = PaperweightID::memory;
    if (m_shownID)
        hide(*m_shownID);
    if (openBranches)
        openBranches(target);
}

void QuotaDetailPanelController::setCompositing(bool isCompositing) {
    m_isCompositing = isCompositing;
    if (m_window)
        m_window->setCompositing(isCompositing);
}

} // namespace tallix
