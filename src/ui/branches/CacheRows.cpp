#include "ui/branches/CacheRows.h"
#include "core/branches/BranchesStorageSummary.h"
#include "ui/branches/BranchesColours.h"
#include "ui/branches/BranchesViewModel.h"
#include "ui/branches/CardColumn.h"
#include "ui/branches/GroupHeading.h"
#include "ui/branches/LaneEmpty.h"
#include "ui/branches/WorkCard.h"
#include "ui/drawing/PlainTextView.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"

#include <QVBoxLayout>

namespace tallix {

const QString CacheRows::note =
    QStringLiteral("Cache inside worktree folders. Delete… reviews the whole folder, including its cache.");
const QString CacheRows::emptyText = QStringLiteral("No measured build cache in these folders.");

namespace {

qint64 cacheOf(const WorkItem& item) {
    return item.size ? item.size->cacheBytes : 0;
}

} // namespace

CacheRows::CacheRows(BranchesViewModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_heading = new GroupHeading(QStringLiteral("Build cache"), 0, 0, model->appearance());
    column->addWidget(m_heading);
    column->addWidget(new PlainTextView(
        TextBlock(note, TextStyle::caption(), 0),
        [](ColorScheme scheme) { return SystemColors::secondary(scheme); }, model->appearance()));
    m_empty = new LaneEmpty(emptyText, model->appearance());
    column->addWidget(m_empty);
    m_cards = new CardColumn;
    column->addWidget(m_cards);
    for (auto signal : {&BranchesViewModel::boardChanged, &BranchesViewModel::evidenceChanged,
                        &BranchesViewModel::deletingChanged, &BranchesViewModel::expandedChanged,
                        &BranchesViewModel::toolStorageChanged})
        connect(m_model, signal, this, &CacheRows::refresh);
    refresh();
}

LaneEmpty* CacheRows::emptyBox() const {
    return m_empty->isVisibleTo(this) ? m_empty : nullptr;
}

void CacheRows::refresh() {
    // The page keeps the summary of its board as rows change; a board of its own is summed here.
    const std::optional<BranchesStorageSummary>& given = m_model->storageSummary();
    const BranchesStorageSummary summary =
        given ? *given : BranchesStorageSummary(m_model->board(), m_model->toolStorage());
    const WorkRows folders = summary.cacheFolders();
    m_heading->set(folders.size(), summary.cacheBytes);
    m_empty->setVisible(folders.isEmpty());
    const qint64 largest = folders.isEmpty() ? 0 : cacheOf(folders.first());
    const auto inputs = [model = m_model, largest](const WorkItem& item) {
        const qint64 cache = cacheOf(item);
        const auto lane = BranchesBoard::lane(item);
        return WorkCard::Inputs{lane == WorkLane::safeToClear ? WorkCardKind::safe(0) : WorkCardKind::look(),
                                model->isExpanded(item.id),
                                largest >= 1 ? double(cache) / double(largest) : 0, BranchesColours::cache(),
                                cache};
    };
    QStringList keys;
    for (const WorkItem& item : folders)
        keys.append(item.id);
    m_cards->reconcile<WorkCard>(
        std::move(keys),
        [model = m_model, folders, inputs](qsizetype i) {
            return new WorkCard(model, folders.shared(i), inputs(folders.at(i)));
        },
        [folders, inputs](WorkCard* card, qsizetype i) {
            card->update(folders.shared(i), inputs(folders.at(i)));
        },
        m_model->expanded());
}

} // namespace tallix
