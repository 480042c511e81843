#include "ui/branches/WorktreeLanes.h"
#include "core/branches/LaneText.h"
#include "ui/branches/BranchesColours.h"
#include "ui/branches/BranchesViewModel.h"
#include "ui/branches/CardColumn.h"
#include "ui/branches/CheckingGroupCard.h"
#include "ui/branches/GroupHeading.h"
#include "ui/branches/LaneEmpty.h"
#include "ui/branches/LeftoverCopyCard.h"
#include "ui/branches/NotCheckedCard.h"
#include "ui/branches/SafeGroupCard.h"
#include "ui/branches/ToolMarks.h"
#include "ui/branches/UnreadableCard.h"
#include "ui/branches/WorkCard.h"
#include "ui/drawing/FocusRing.h"
#include "ui/drawing/PlainTextView.h"
#include "ui/drawing/PlainToolTip.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallix {

struct WorktreeLanes::Lane {
    QWidget* widget = nullptr;
    GroupHeading* heading = nullptr;
    LaneEmpty* empty = nullptr;
    CardColumn* cards = nullptr;
};

namespace {

int index(WorkLane lane) {
    return int(lane);
}

using InputsOf = std::function<WorkCard::Inputs(const WorkItem&)>;

// Fills the work cards of rows into a column, keyed by row id. The column makes a card as it
// comes into view, so what it makes it from is held here, not read back from the board.
void fillWorkCards(BranchesViewModel* model, CardColumn* column, const WorkRows& rows, InputsOf inputs) {
    QStringList keys;
    keys.reserve(rows.size());
    for (const WorkItem& item : rows)
        keys.append(item.id);
    column->reconcile<WorkCard>(
        std::move(keys),
        [model, rows, inputs](qsizetype i) { return new WorkCard(model, rows.at(i), inputs(rows.at(i))); },
        [rows, inputs](WorkCard* card, qsizetype i) { card->update(rows.at(i), inputs(rows.at(i))); },
        model->expanded());
}

} // namespace

WorktreeLanes::WorktreeLanes(BranchesViewModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    m_filter = new QWidget;
    m_filter->setAccessibleName(QStringLiteral("Branch and worktree status"));
    m_filter->setMaximumWidth(680);
    auto* segments = new QHBoxLayout(m_filter);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_segments = new QButtonGroup(this);
    m_segments->setExclusive(true);
    for (WorkStatusFilter filter : LaneText::filters) {
        auto* segment = new QToolButton;
        segment->setCheckable(true);
        segment->setAutoRaise(false);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_segments->addButton(segment, int(filter));
        segments->addWidget(segment);
    }
    connect(m_segments, &QButtonGroup::idClicked, this,
            [this](int id) { m_model->chooseWorkStatus(WorkStatusFilter(id)); });
    column->addWidget(m_filter, 0, Qt::AlignLeft);

    m_empty = new LaneEmpty(QString(), m_model->appearance());
    column->addWidget(m_empty);

    const std::array<QString, 3> titles{QStringLiteral("Running"), QStringLiteral("Needs a look"),
                                        QStringLiteral("Safe to clear")};
    for (WorkLane lane : {WorkLane::running, WorkLane::needsLook, WorkLane::safeToClear}) {
        auto* state = new Lane;
        state->widget = new QWidget;
        auto* layout = new QVBoxLayout(state->widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        const bool withBytes = lane != WorkLane::running;
        state->heading =
            new GroupHeading(titles[index(lane)], 0, withBytes ? std::optional<qint64>(0) : std::nullopt,
                             m_model->appearance());
        if (lane == WorkLane::safeToClear) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(state->heading, 1);
            m_clear = new QPushButton(QStringLiteral("Clear…"));
            m_clear->setObjectName(QStringLiteral("clear"));
            m_clear->setDefault(true);
            FocusRing::drawOver(m_clear, m_model->appearance());
            connect(m_clear, &QPushButton::clicked, this,
                    [this] { m_model->startReview(m_model->board().safeToClear, std::nullopt); });
            row->addWidget(m_clear);
            layout->addLayout(row);
        } else {
            layout->addWidget(state->heading);
        }
        state->empty = new LaneEmpty(LaneText::emptyLane(lane), m_model->appearance());
        layout->addWidget(state->empty);
        state->cards = new CardColumn;
        layout->addWidget(state->cards);
        if (lane == WorkLane::needsLook) {
            m_stillChecking = new PlainTextView(
                TextBlock({}, TextStyle::caption()),
                [](ColorScheme scheme) { return SystemColors::secondary(scheme); }, m_model->appearance());
            layout->addWidget(m_stillChecking);
        }
        column->addWidget(state->widget);
        m_lanes[index(lane)] = state;
    }
    column->addStretch(1);

    for (auto signal : {&BranchesViewModel::boardChanged, &BranchesViewModel::evidenceChanged,
                        &BranchesViewModel::deletingChanged, &BranchesViewModel::expandedChanged,
                        &BranchesViewModel::workStatusChanged})
        connect(m_model, signal, this, &WorktreeLanes::refresh);
    connect(m_model->appearance(), &AppearanceSource::changed, this, &WorktreeLanes::refresh);
    refresh();
}

WorktreeLanes::~WorktreeLanes() {
    for (Lane* lane : m_lanes)
        delete lane;
}

void WorktreeLanes::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A tool's application may have been installed since the section last showed.
    ToolMarks::forgetPictures();
}

void WorktreeLanes::refresh() {
    const BranchesBoard& board = m_model->board();
    for (WorkStatusFilter filter : LaneText::filters) {
        QAbstractButton* segment = m_segments->button(int(filter));
        segment->setText(LaneText::segment(filter, board));
        segment->setChecked(filter == m_model->workStatus());
    }
    const LaneText::Content content = LaneText::content(m_model->snapshot(), board, m_model->workStatus());
    m_empty->setVisible(content.emptyText.has_value());
    if (content.emptyText)
        m_empty->setText(*content.emptyText);
    for (WorkLane lane : {WorkLane::running, WorkLane::needsLook, WorkLane::safeToClear}) {
        Lane& state = *m_lanes[index(lane)];
        const bool shown = content.lanes.contains(lane);
        state.widget->setVisible(shown);
        if (!shown) {
            // Cards out of the view tree start afresh when they come back.
            state.cards->clear();
            continue;
        }
        switch (lane) {
        case WorkLane::running:
            refreshRunning(state);
            break;
        case WorkLane::needsLook:
            refreshLook(state);
            break;
        case WorkLane::safeToClear:
            refreshSafe(state);
            break;
        }
    }
}

void WorktreeLanes::refreshRunning(Lane& lane) {
    const BranchesBoard& board = m_model->board();
    lane.heading->set(board.running.size(), std::nullopt);
    lane.empty->setVisible(board.running.isEmpty());
    const QColor green = SystemColors::green(m_model->appearance()->colorScheme());
    fillWorkCards(m_model, lane.cards, board.running, [model = m_model, green](const WorkItem& item) {
        return WorkCard::Inputs{WorkCardKind::running(), model->isExpanded(item.id), 0, green, std::nullopt};
    });
}

void WorktreeLanes::refreshLook(Lane& lane) {
    const BranchesBoard& board = m_model->board();
    WorkRows rows;
    for (const LookEntry& entry : board.needsLook)
        entry.appendRowsTo(rows);
    rows.append(board.checking);
    lane.heading->setAmount(LaneText::count(WorkStatusFilter::needsLook, board), LaneText::amount(rows));
    lane.empty->setVisible(board.needsLook.isEmpty() && board.checking.isEmpty());

    BranchesViewModel* model = m_model;
    const qint64 maximum = LaneText::lookMaximum(board);
    const InputsOf lookInputs = [model, maximum](const WorkItem& item) {
        return WorkCard::Inputs{WorkCardKind::look(), model->isExpanded(item.id),
                                LaneText::share(item, maximum), BranchesColours::rose(), std::nullopt};
    };
    // A row still being checked stands in no lane yet; its card says what it waits for.
    const InputsOf checkingInputs = [model](const WorkItem& item) {
        return WorkCard::Inputs{WorkCardKind::look(), model->isExpanded(item.id), 0, BranchesColours::rose(),
                                std::nullopt};
    };
    const QList<LookEntry> entries = board.needsLook;
    const WorkRows checking = board.checking;
    QStringList keys;
    keys.reserve(entries.size() + 1);
    for (const LookEntry& entry : entries)
        keys.append(entry.id());
    // Thousands of rows may wait for their checks: they fold into one card, as the merged groups do.
    if (!checking.isEmpty())
        keys.append(LaneText::checkingKey());
    // A row's entry is keyed by its entry id, its fold by the row id.
    QSet<QString> open = m_model->expanded();
    for (const QString& key : m_model->expanded())
        open.insert(LookEntry::itemID(key));
    const auto fillCopy = [model, lookInputs](LeftoverCopyCard* card) {
        if (CardColumn* content = card->content())
            fillWorkCards(model, content, card->copy().items, lookInputs);
    };
    const auto fillChecking = [model, checking, checkingInputs](CheckingGroupCard* card) {
        if (CardColumn* content = card->content())
            fillWorkCards(model, content, checking, checkingInputs);
    };
    lane.cards->reconcile<QWidget>(
        std::move(keys),
        [model, entries, checking, maximum, lookInputs, fillCopy, fillChecking](qsizetype i) -> QWidget* {
            if (i >= entries.size()) {
                const QString key = LaneText::checkingKey();
                auto* card = new CheckingGroupCard(
                    checking.size(), model->isExpanded(key), [model, key] { model->toggle(key); },
                    model->appearance());
                fillChecking(card);
                return card;
            }
            const LookEntry& entry = entries.at(i);
            const QString key = LaneText::key(entry);
            switch (entry.kind()) {
            case LookEntry::Kind::item:
                return new WorkCard(model, *entry.workItem(), lookInputs(*entry.workItem()));
            case LookEntry::Kind::copy: {
                auto* card = new LeftoverCopyCard(model, *entry.leftoverCopy(), model->isExpanded(key),
                                                  LaneText::share(entry.bytes(), maximum));
                fillCopy(card);
                return card;
            }
            case LookEntry::Kind::notChecked: {
                const QString folder = *entry.folder();
                return new NotCheckedCard(
                    folder, model->isExpanded(key), [model, key] { model->toggle(key); },
                    [model, folder] { return model->addFolder(folder); }, model->appearance());
            }
            case LookEntry::Kind::unreadable:
                return new UnreadableCard(
                    *entry.repository(), model->isExpanded(key), [model, key] { model->toggle(key); },
                    model->appearance());
            }
            return nullptr;
        },
        [model, entries, checking, maximum, lookInputs, fillCopy, fillChecking](QWidget* widget,
                                                                                qsizetype i) {
            if (i >= entries.size()) {
                auto* card = static_cast<CheckingGroupCard*>(widget);
                card->update(checking.size(), model->isExpanded(LaneText::checkingKey()));
                fillChecking(card);
                return;
            }
            const LookEntry& entry = entries.at(i);
            const QString key = LaneText::key(entry);
            if (auto* card = qobject_cast<WorkCard*>(widget)) {
                card->update(*entry.workItem(), lookInputs(*entry.workItem()));
            } else if (auto* copy = qobject_cast<LeftoverCopyCard*>(widget)) {
                copy->update(*entry.leftoverCopy(), model->isExpanded(key),
                             LaneText::share(entry.bytes(), maximum));
                fillCopy(copy);
            } else if (auto* folder = qobject_cast<NotCheckedCard*>(widget)) {
                folder->update(model->isExpanded(key));
            } else if (auto* repository = qobject_cast<UnreadableCard*>(widget)) {
                repository->update(*entry.repository(), model->isExpanded(key));
            }
        },
        open);
    const auto still = LaneText::stillChecking(board);
    m_stillChecking->setVisible(still.has_value());
    if (still)
        m_stillChecking->setText(TextBlock(*still, TextStyle::caption()));
}

void WorktreeLanes::refreshSafe(Lane& lane) {
    const BranchesBoard& board = m_model->board();
    const QDateTime& now = m_model->now();
    lane.heading->setAmount(board.safeToClear.size(), LaneText::amount(board.safeToClear));
    lane.empty->setVisible(board.safeToClear.isEmpty());
    m_clear->setVisible(!board.safeToClear.isEmpty());
    m_clear->setEnabled(!m_model->isDeleting());
    PlainToolTip::set(m_clear, LaneText::clearHelp(board));

    BranchesViewModel* model = m_model;
    const qint64 maximum = LaneText::safeMaximum(board);
    const WorkRows folders = board.safeFolders();
    struct Group {
        ClearGroup group;
        WorkRows rows;
    };
    QList<Group> groups;
    for (ClearGroup group : {ClearGroup::branches, ClearGroup::records}) {
        WorkRows rows = board.safe(group, now);
        if (!rows.isEmpty())
            groups.append({group, std::move(rows)});
    }
    QStringList keys;
    keys.reserve(folders.size() + groups.size());
    for (const WorkItem& item : folders)
        keys.append(item.id);
    for (const Group& group : groups)
        keys.append(LaneText::key(group.group));
    const InputsOf folderInputs = [model, maximum](const WorkItem& item) {
        const double share = LaneText::share(item, maximum);
        return WorkCard::Inputs{WorkCardKind::safe(share), model->isExpanded(item.id), share,
                                BranchesColours::rose(), std::nullopt};
    };
    const InputsOf groupInputs = [model](const WorkItem& item) {
        return WorkCard::Inputs{WorkCardKind::safe(0), model->isExpanded(item.id), 0, BranchesColours::rose(),
                                std::nullopt};
    };
    const auto fillGroup = [model, groupInputs](SafeGroupCard* card, const WorkRows& rows) {
        if (CardColumn* content = card->content())
            fillWorkCards(model, content, rows, groupInputs);
    };
    lane.cards->reconcile<QWidget>(
        std::move(keys),
        [model, folders, groups, folderInputs, fillGroup](qsizetype i) -> QWidget* {
            if (i < folders.size())
                return new WorkCard(model, folders.at(i), folderInputs(folders.at(i)));
            const Group& group = groups.at(i - folders.size());
            const QString key = LaneText::key(group.group);
            const ClearGroup which = group.group;
            auto* card = new SafeGroupCard(
                which, group.rows.size(), model->isExpanded(key), model->isDeleting(),
                [model, key] { model->toggle(key); },
                [model, which] { model->startReview(model->board().safe(which, model->now()), which); },
                model->appearance());
            fillGroup(card, group.rows);
            return card;
        },
        [model, folders, groups, folderInputs, fillGroup](QWidget* widget, qsizetype i) {
            if (i < folders.size()) {
                static_cast<WorkCard*>(widget)->update(folders.at(i), folderInputs(folders.at(i)));
                return;
            }
            const Group& group = groups.at(i - folders.size());
            auto* card = static_cast<SafeGroupCard*>(widget);
            card->update(group.rows.size(), model->isExpanded(LaneText::key(group.group)),
                         model->isDeleting());
            fillGroup(card, group.rows);
        },
        m_model->expanded());
}

QList<QAbstractButton*> WorktreeLanes::filterButtons() const {
    QList<QAbstractButton*> buttons;
    for (WorkStatusFilter filter : LaneText::filters)
        buttons.append(m_segments->button(int(filter)));
    return buttons;
}

LaneEmpty* WorktreeLanes::emptyBox() const {
    return m_empty->isVisibleTo(this) ? m_empty : nullptr;
}

bool WorktreeLanes::isLaneShown(WorkLane lane) const {
    return m_lanes[index(lane)]->widget->isVisibleTo(this);
}

GroupHeading* WorktreeLanes::heading(WorkLane lane) const {
    return m_lanes[index(lane)]->heading;
}

LaneEmpty* WorktreeLanes::laneEmpty(WorkLane lane) const {
    LaneEmpty* empty = m_lanes[index(lane)]->empty;
    return isLaneShown(lane) && empty->isVisibleTo(this) ? empty : nullptr;
}

CardColumn* WorktreeLanes::cards(WorkLane lane) const {
    return m_lanes[index(lane)]->cards;
}

QWidget* WorktreeLanes::card(const QString& key) const {
    for (const Lane* lane : m_lanes) {
        if (QWidget* widget = lane->cards->card(key))
            return widget;
        for (QWidget* widget : lane->cards->madeCards()) {
            if (auto* work = qobject_cast<WorkCard*>(widget); work && work->item().id == key)
                return widget;
            CardColumn* content = nullptr;
            if (auto* copy = qobject_cast<LeftoverCopyCard*>(widget))
                content = copy->content();
            else if (auto* group = qobject_cast<GroupCard*>(widget))
                content = group->content();
            if (content && content->card(key))
                return content->card(key);
        }
    }
    return nullptr;
}

QPushButton* WorktreeLanes::clearButton() const {
    return m_clear->isVisibleTo(this) && isLaneShown(WorkLane::safeToClear) ? m_clear : nullptr;
}

PlainTextView* WorktreeLanes::stillCheckingLine() const {
    return m_stillChecking->isVisibleTo(this) && isLaneShown(WorkLane::needsLook) ? m_stillChecking : nullptr;
}

} // namespace tallix
