#include "ui/cleanup/ClearReviewSheet.h"
#include "core/branches/WorkCardText.h"
#include "core/cleanup/ClearReviewText.h"
#include "core/cleanup/DiskTank.h"
#include "core/system/FolderOpenFailure.h"
#include "ui/branches/CardColumn.h"
#include "ui/branches/Checkbox.h"
#include "ui/branches/FocusOrder.h"
#include "ui/branches/ShowInFinderButton.h"
#include "ui/cleanup/CleanupKit.h"
#include "ui/cleanup/DiskTankView.h"
#include "ui/drawing/FolderOpenNote.h"
#include "ui/drawing/PlainButton.h"
#include "ui/drawing/SeparatorLine.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"
#include "ui/icons/FoldChevron.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace tallix {

namespace {

using CleanupKit::Tint;

// A group's box: the control background in a rounded rectangle with a faint edge.
class GroupBox : public QWidget {
  public:
    explicit GroupBox(AppearanceSource* appearance) : m_appearance(appearance) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme scheme = m_appearance->colorScheme();
        painter.setBrush(scheme == ColorScheme::dark ? QColor(30, 30, 30) : QColor(255, 255, 255));
        painter.setPen(QPen(SystemColors::withOpacity(SystemColors::primary(scheme), 0.1), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

  private:
    AppearanceSource* m_appearance;
};

} // namespace

ClearReviewSheet::ClearReviewSheet(ClearReviewReading reading, const std::optional<DiskSpace>& disk,
                                   Confirm confirm, std::function<void()> cancel, Reveal reveal,
                                   AppearanceSource* appearance, QWidget* parent)
    : ClearReviewSheet(ClearReviewRequest(reading.request), disk, std::move(confirm), std::move(cancel),
                       std::move(reveal), appearance, parent) {
    showReading(std::move(reading));
}

ClearReviewSheet::ClearReviewSheet(ClearReviewRequest request, const std::optional<DiskSpace>& disk,
                                   Confirm confirm, std::function<void()> cancel, Reveal reveal,
                                   AppearanceSource* appearance, QWidget* parent)
    : QDialog(parent), m_request(std::move(request)), m_disk(disk), m_confirm(std::move(confirm)),
      m_onCancel(std::move(cancel)), m_reveal(std::move(reveal)),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setObjectName(QStringLiteral("clearReview"));
    setAccessibleName(ClearReviewText::sheetName);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(780);
    setMinimumHeight(440);
    setMaximumHeight(860);
    resize(780, 680);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(18);
    m_tank = new DiskTankView(DiskTank{m_disk, 0, true}, m_appearance);
    header->addWidget(m_tank, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_headline = CleanupKit::text(QString(), CleanupKit::font(20, QFont::DemiBold, true), Tint::primary,
                                  m_appearance, 1);
    m_headline->setObjectName(QStringLiteral("headline"));
    texts->addWidget(m_headline);
    m_diskLine = CleanupKit::text(QString(), TextStyle::callout(), Tint::secondary, m_appearance, 0);
    texts->addWidget(m_diskLine);
    texts->addWidget(
        CleanupKit::text(ClearReviewText::note, TextStyle::callout(), Tint::secondary, m_appearance, 0));
    header->addLayout(texts, 1);
    column->addLayout(header);
    column->addWidget(new SeparatorLine(m_appearance));

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget;
    m_groupBoxes = new QVBoxLayout(m_list);
    m_groupBoxes->setContentsMargins(20, 20, 20, 20);
    m_groupBoxes->setSpacing(8);
    m_groupBoxes->addStretch(1);
    m_scroll->setWidget(m_list);
    column->addWidget(m_scroll, 1);
    column->addWidget(new SeparatorLine(m_appearance));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 14, 20, 14);
    footer->setSpacing(10);
    footer->addWidget(
        CleanupKit::text(ClearReviewText::footer, TextStyle::caption(), Tint::secondary, m_appearance, 0), 1);
    m_cancel = CleanupKit::button(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    footer->addWidget(m_cancel);
    m_clear = CleanupKit::button(QString());
    m_clear->setObjectName(QStringLiteral("clear"));
    // Destructive: red, and no key but a click or Space on it.
    CleanupKit::tint(m_clear, SystemColors::red(m_appearance->colorScheme()), Qt::white);
    connect(m_clear, &QPushButton::clicked, this, [this] {
        if (m_confirm)
            m_confirm(chosen());
    });
    footer->addWidget(m_clear);
    column->addLayout(footer);

    refresh();
}

void ClearReviewSheet::showReading(ClearReviewReading reading) {
    if (!m_waiting || reading.request.id != m_request.id)
        return;
    m_waiting = false;
    m_ticks = std::move(reading.ticks);
    m_listings = std::move(reading.listings);
    for (const ClearGroup group : m_ticks.groups()) {
        Group parts;
        QWidget* box = buildGroup(group, parts);
        // Above the stretch that keeps the groups at the top.
        m_groupBoxes->insertWidget(m_groupBoxes->count() - 1, box);
        // Shown now, not a turn later as a widget added to a shown parent is, so the sheet's next
        // layout counts it.
        box->show();
        m_groups.emplace(group, parts);
    }
    // Qt's own order follows when widgets were made: the groups go back before the footer, where
    // Tab from the buttons enters them (FocusOrder takes over inside).
    if (!m_groups.empty()) {
        QWidget::setTabOrder(m_groups.rbegin()->second.fold, m_cancel);
        QWidget::setTabOrder(m_cancel, m_clear);
    }
    refresh();
}

void ClearReviewSheet::startOver(ClearReviewRequest request, const std::optional<DiskSpace>& disk) {
    for (const auto& [group, parts] : m_groups)
        delete parts.box;
    m_groups.clear();
    m_opened.clear();
    m_notOpened.clear();
    m_ticks = ClearReviewTicks();
    m_listings = {};
    m_request = std::move(request);
    m_disk = disk;
    m_waiting = true;
    m_scroll->verticalScrollBar()->setValue(0);
    refresh();
}

QWidget* ClearReviewSheet::buildGroup(ClearGroup group, Group& parts) {
    auto* box = new GroupBox(m_appearance);
    parts.box = box;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    parts.tick = new Checkbox(std::nullopt, [this, group] { toggleGroup(group); }, m_appearance);
    parts.tick->setAccessibleName(ClearGroupText::title(group));
    top->addWidget(parts.tick, 0, Qt::AlignTop);

    parts.fold = new PlainButton(m_appearance);
    auto* label = new QHBoxLayout;
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(8);
    auto* words = new QVBoxLayout;
    words->setSpacing(1);
    words->addWidget(CleanupKit::text(ClearReviewText::groupTitleLine(group, m_ticks.count(group)),
                                      TextStyle::body(QFont::DemiBold), Tint::primary, m_appearance, 1));
    words->addWidget(CleanupKit::text(ClearGroupText::explanation(group), TextStyle::callout(),
                                      Tint::secondary, m_appearance, 0));
    label->addLayout(words, 1);
    auto* size = CleanupKit::text(ClearReviewText::groupSize(m_ticks.total(group)), TextStyle::body(),
                                  Tint::secondary, m_appearance, 1);
    label->addWidget(size, 0, Qt::AlignTop);
    parts.chevron = new FoldChevron(false, m_appearance);
    label->addWidget(parts.chevron, 0, Qt::AlignTop);
    parts.fold->setLabel(label);
    connect(parts.fold, &QAbstractButton::clicked, this, [this, group] { toggleFold(group); });
    top->addWidget(parts.fold, 1);
    column->addLayout(top);

    // Each row keeps the group's 8 points above it and its 30 at the leading edge itself, as
    // the column places its rows edge to edge.
    parts.rows = new CardColumn;
    parts.rows->setVisible(false);
    column->addWidget(parts.rows);
    return box;
}

QWidget* ClearReviewSheet::buildItem(qsizetype place) {
    const WorkItem& item = m_ticks.rows().at(place);
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(30, 8, 0, 0);
    line->setSpacing(8);
    auto* tick = new Checkbox(
        m_ticks.isTicked(place),
        [this, place] {
            // One row, flipped; never partly.
            m_ticks.set(place, !m_ticks.isTicked(place));
            refresh();
        },
        m_appearance);
    tick->setAccessibleName(WorkCardText::spokenName(item));
    line->addWidget(tick, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(1);
    words->addWidget(CleanupKit::text(item.workTitle(), TextStyle::body(), Tint::primary, m_appearance, 1));
    auto* removal = CleanupKit::text(ClearReviewText::removalText(item, m_request.now), TextStyle::caption(),
                                     Tint::secondary, m_appearance, 2, Qt::ElideMiddle);
    words->addWidget(removal);
    line->addLayout(words, 1);
    line->addSpacing(8);
    ShowInFinderButton::Reveal reveal;
    if (m_reveal) {
        // The desktop may answer once the row has scrolled away and gone: the sheet keeps it.
        reveal = [this, id = item.id](const QString& path, const std::function<void()>&) {
            m_reveal(path, [sheet = QPointer<ClearReviewSheet>(this), id, path] {
                if (sheet)
                    sheet->couldNotOpen(id, path);
            });
        };
    }
    auto* finder = new ShowInFinderButton(item, std::move(reveal), m_appearance);
    auto* note = new FolderOpenNote(TextStyle::caption());
    if (const auto found = m_notOpened.constFind(item.id); found != m_notOpened.constEnd())
        note->say(FolderOpenFailure{FolderOpenFailure::Kind::noFileManager, *found}.message());
    words->addWidget(note);
    line->addWidget(finder, 0, Qt::AlignTop);
    return row;
}

void ClearReviewSheet::couldNotOpen(const QString& id, const QString& path) {
    m_notOpened.insert(id, path);
    for (const auto& [group, parts] : m_groups)
        if (const QWidget* row = parts.rows->card(id))
            row->findChild<FolderOpenNote*>()->say(
                FolderOpenFailure{FolderOpenFailure::Kind::noFileManager, path}.message());
}

void ClearReviewSheet::toggleGroup(ClearGroup group) {
    const auto found = m_groups.find(group);
    if (found == m_groups.end())
        return;
    m_ticks.setGroup(group, m_ticks.state(group) != true);
    refresh();
}

void ClearReviewSheet::toggleFold(ClearGroup group) {
    const auto found = m_groups.find(group);
    if (found == m_groups.end())
        return;
    const bool open = !m_opened.contains(group);
    if (open)
        m_opened.insert(group);
    else
        m_opened.remove(group);
    Group& parts = found->second;
    if (open && parts.rows->keys().isEmpty()) {
        // In the order read before the sheet was made: the rows' ids are shared, not copied.
        const std::shared_ptr<const ClearReviewListing> listed = m_listings[size_t(group)];
        parts.rows->reconcile<QWidget>(
            listed->ids, [this, listed](qsizetype i) { return buildItem(listed->places[size_t(i)]); },
            [this, listed](QWidget* row, qsizetype i) {
                tickOf(row)->setState(m_ticks.isTicked(listed->places[size_t(i)]));
            });
    }
    parts.rows->setVisible(open);
    parts.chevron->setExpanded(open);
    parts.fold->setAccessibleName(ClearReviewText::foldLabel(open, m_ticks.count(group)));
}

QList<WorkItem> ClearReviewSheet::chosen() const {
    return m_ticks.ticked().toList();
}

qint64 ClearReviewSheet::chosenBytes() const {
    return m_ticks.tickedBytes();
}

void ClearReviewSheet::setDisk(const std::optional<DiskSpace>& disk) {
    if (disk == m_disk)
        return;
    m_disk = disk;
    refresh();
}

void ClearReviewSheet::refresh() {
    // Counted as the ticks changed: no row is read here, however many.
    const qsizetype count = m_ticks.tickedRows();
    const qint64 bytes = m_ticks.tickedBytes();
    CleanupKit::setText(m_headline, m_waiting ? ClearReviewText::listing(m_request.items.size())
                                              : ClearReviewText::headline(bytes, count));
    // Until the rows are read nothing is ticked, and the disk line would promise nothing freed.
    const std::optional<QString> disk = m_waiting ? std::nullopt : ClearReviewText::diskLine(m_disk, bytes);
    CleanupKit::setText(m_diskLine, disk.value_or(QString()));
    m_diskLine->setVisible(disk.has_value());
    m_tank->setTank(DiskTank{m_disk, bytes, true});
    CleanupKit::setTitle(m_clear,
                         m_waiting ? ClearReviewText::clearWaiting : ClearReviewText::clearButton(count));
    m_clear->setEnabled(count > 0);
    for (auto& [group, parts] : m_groups) {
        parts.tick->setState(m_ticks.state(group));
        parts.fold->setAccessibleName(
            ClearReviewText::foldLabel(m_opened.contains(group), m_ticks.count(group)));
        parts.rows->updateMade();
    }
}

bool ClearReviewSheet::focusNextPrevChild(bool next) {
    return FocusOrder::move(m_list, next) || QDialog::focusNextPrevChild(next);
}

void ClearReviewSheet::reject() {
    if (m_onCancel)
        m_onCancel();
}

QString ClearReviewSheet::headline() const {
    return m_headline->text();
}

QString ClearReviewSheet::diskLine() const {
    return m_disk ? m_diskLine->text() : QString();
}

Checkbox* ClearReviewSheet::groupCheckbox(ClearGroup group) const {
    const auto found = m_groups.find(group);
    return found == m_groups.end() ? nullptr : found->second.tick;
}

PlainButton* ClearReviewSheet::foldButton(ClearGroup group) const {
    const auto found = m_groups.find(group);
    return found == m_groups.end() ? nullptr : found->second.fold;
}

Checkbox* ClearReviewSheet::itemCheckbox(const QString& id) const {
    for (const auto& [group, parts] : m_groups)
        if (const QWidget* row = parts.rows->card(id))
            return tickOf(row);
    return nullptr;
}

Checkbox* ClearReviewSheet::tickOf(const QWidget* row) {
    return row->findChild<Checkbox*>();
}

QStringList ClearReviewSheet::listed(ClearGroup group) const {
    const std::shared_ptr<const ClearReviewListing>& listed = m_listings[size_t(group)];
    return listed ? listed->ids : QStringList();
}

} // namespace tallix
