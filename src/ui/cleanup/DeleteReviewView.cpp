#include "ui/cleanup/DeleteReviewView.h"
#include "core/branches/BranchesPresentation.h"
#include "core/branches/WorkCardText.h"
#include "core/cleanup/DeleteReviewText.h"
#include "ui/branches/Checkbox.h"
#include "ui/cleanup/CleanupKit.h"
#include "ui/drawing/FittedScroll.h"
#include "ui/drawing/PlainButton.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallix {

namespace {

using CleanupKit::Tint;

} // namespace

DeleteReviewView::DeleteReviewView(DeleteReviewRequest request, Confirm confirm, std::function<void()> cancel,
                                   QDateTime now, AppearanceSource* appearance, QWidget* parent)
    : QDialog(parent), m_request(std::move(request)), m_confirm(std::move(confirm)),
      m_onCancel(std::move(cancel)), m_appearance(appearance ? appearance : AppearanceSource::shared()),
      m_chosen(DeleteReviewText::startTicks(m_request.items, now)) {
    setObjectName(QStringLiteral("deleteReview"));
    setAccessibleName(DeleteReviewText::title(m_request.items.size()));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(560);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    m_title = CleanupKit::text(DeleteReviewText::title(m_request.items.size()),
                               CleanupKit::font(15, QFont::DemiBold), Tint::primary, m_appearance, 0);
    header->addWidget(m_title);
    header->addWidget(
        CleanupKit::text(DeleteReviewText::note, TextStyle::callout(), Tint::secondary, m_appearance, 0));
    column->addLayout(header);

    // The list's own height, at most 280 points: more rows scroll inside it.
    auto* scroll = new FittedScroll(280);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    for (const WorkItem& item : std::as_const(m_request.items))
        rows->addWidget(buildRow(item, now));
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll);

    auto* footnote = new QVBoxLayout;
    footnote->setSpacing(3);
    footnote->addWidget(CleanupKit::text(DeleteReviewText::staysLine, TextStyle::caption(), Tint::secondary,
                                         m_appearance, 0));
    footnote->addWidget(
        CleanupKit::text(DeleteReviewText::undoLine, TextStyle::caption(), Tint::secondary, m_appearance, 0));
    column->addLayout(footnote);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = CleanupKit::button(QStringLiteral("Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    buttons->addWidget(m_cancel);
    m_delete = CleanupKit::button(QString());
    CleanupKit::tint(m_delete, QColor(), SystemColors::red(m_appearance->colorScheme()));
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (m_confirm)
            m_confirm(chosenItems());
    });
    buttons->addWidget(m_delete);
    column->addLayout(buttons);
    refresh();
}

QWidget* DeleteReviewView::buildRow(const WorkItem& item, const QDateTime& now) {
    auto* row = new PlainButton(m_appearance);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const QString id = item.id;
    auto* tick = new Checkbox(m_chosen.contains(id), {}, m_appearance);
    tick->setAccessibleName(WorkCardText::spokenName(item));
    m_ticks.insert(id, tick);
    line->addWidget(tick, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    words->addWidget(CleanupKit::text(item.workTitle(), TextStyle::body(), Tint::primary, m_appearance, 2));
    words->addWidget(CleanupKit::text(item.displayName(), TextStyle::monospaced(), Tint::secondary,
                                      m_appearance, 1, Qt::ElideMiddle));
    words->addWidget(CleanupKit::text(DeleteReviewText::removalText(item), TextStyle::caption(),
                                      Tint::secondary, m_appearance, 0));
    const QStringList cautions = BranchesPresentation::cautions(item, now);
    m_cautions.insert(id, cautions);
    for (const QString& caution : cautions)
        words->addWidget(CleanupKit::text(caution, TextStyle::caption(), Tint::orange, m_appearance, 0));
    line->addLayout(words, 1);
    row->setLabel(line);
    // The whole row is the toggle, as the box is its label's.
    connect(row, &QAbstractButton::clicked, this, [this, id] { setChosen(id, !m_chosen.contains(id)); });
    return row;
}

QSize DeleteReviewView::sizeHint() const {
    // Its texts wrap at the sheet's fixed width, not at their widths on one line.
    return QSize(width(), layout()->totalHeightForWidth(width()));
}

QList<WorkItem> DeleteReviewView::chosenItems() const {
    QList<WorkItem> items;
    for (const WorkItem& item : m_request.items)
        if (m_chosen.contains(item.id))
            items.append(item);
    return items;
}

void DeleteReviewView::setChosen(const QString& id, bool isChosen) {
    if (isChosen)
        m_chosen.insert(id);
    else
        m_chosen.remove(id);
    refresh();
}

void DeleteReviewView::refresh() {
    const qsizetype count = chosenItems().size();
    CleanupKit::setTitle(m_delete, DeleteReviewText::deleteButton(count));
    m_delete->setEnabled(count > 0);
    for (auto it = m_ticks.cbegin(); it != m_ticks.cend(); ++it)
        it.value()->setState(m_chosen.contains(it.key()));
}

QString DeleteReviewView::title() const {
    return m_title->text();
}

void DeleteReviewView::reject() {
    if (m_onCancel)
        m_onCancel();
}

} // namespace tallix
