#include "ui/main/standins/BranchesSectionView.h"

#include "core/branches/LaneText.h"
#include "core/branches/WorkCardText.h"
#include "core/branchesstore/BranchesStore.h"
#include "ui/main/BranchesPageState.h"
#include "ui/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace tallix {

BranchesSectionView::BranchesSectionView(Context context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)) {
    setObjectName(QStringLiteral("worktreeRows"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_empty =
        SettingsStyle::label(QString(), SettingsStyle::Size::callout, SettingsStyle::Tint::secondary, true);
    m_empty->hide();
    layout->addWidget(m_empty);
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(6);
    layout->addWidget(m_rows);
    m_review = new QPushButton(QStringLiteral("Clear\u2026"));
    m_review->hide();
    connect(m_review, &QPushButton::clicked, this, [this] {
        if (m_context.startReview)
            m_context.startReview(m_safe, m_now, std::nullopt);
    });
    layout->addWidget(m_review, 0, Qt::AlignLeading);
}

void BranchesSectionView::display(const BranchesBoard& filtered, const QDateTime& now) {
    m_now = now;
    m_safe = filtered.safeToClear.toList();
    const BranchesSnapshot snapshot = m_context.store ? m_context.store->snapshot() : BranchesSnapshot();
    const LaneText::Content content = LaneText::content(
        snapshot, filtered, m_context.page ? m_context.page->workStatus() : WorkStatusFilter::all);
    m_empty->setText(content.emptyText.value_or(QString()));
    m_empty->setVisible(content.emptyText.has_value());
    m_review->setVisible(!m_safe.isEmpty());
    m_review->setToolTip(LaneText::clearHelp(filtered));

    WorkRows rows;
    rows.append(filtered.running);
    for (const LookEntry& entry : filtered.needsLook)
        entry.appendRowsTo(rows);
    rows.append(filtered.safeToClear);
    QList<QStringList> texts;
    QStringList ids;
    QList<const WorkItem*> shown;
    QSet<QString> seen;
    for (const WorkItem& item : rows) {
        if (seen.contains(item.id))
            continue;
        seen.insert(item.id);
        texts.append({item.displayName(), item.workSummary()});
        ids.append(item.id);
        shown.append(&item);
    }
    if (texts == m_shown && ids == m_shownIDs)
        return;
    m_shown = texts;
    m_shownIDs = ids;
    while (QLayoutItem* old = m_rowsLayout->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const WorkItem item = *shown[i];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("row:") + item.id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* textColumn = new QVBoxLayout;
        textColumn->setSpacing(1);
        textColumn->addWidget(SettingsStyle::label(texts[i][0]));
        textColumn->addWidget(
            SettingsStyle::label(texts[i][1], SettingsStyle::Size::caption, SettingsStyle::Tint::secondary));
        line->addLayout(textColumn, 1);
        if (WorkCardText::actions(item).requestDelete) {
            auto* remove = new QPushButton(QStringLiteral("Delete\u2026"));
            remove->setObjectName(QStringLiteral("delete:") + item.id);
            connect(remove, &QPushButton::clicked, this, [this, item] {
                if (m_context.requestDelete)
                    m_context.requestDelete(item);
            });
            line->addWidget(remove, 0, Qt::AlignVCenter);
        }
        m_rowsLayout->addWidget(row);
    }
}

QPushButton* BranchesSectionView::deleteButton(const QString& itemID) const {
    return m_rows->findChild<QPushButton*>(QStringLiteral("delete:") + itemID);
}

} // namespace tallix
