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

namespace {

// What a lane's column shows: the board its keys were last taken from, how many of its first
// keys follow the lane's rows, and the few keys after them.
struct Shown {
    quint64 serial = 0;
    qsizetype head = 0;
    QStringList tail;
};

} // namespace

struct WorktreeLanes::Lane {
    QWidget* widget = nullptr;
    GroupHeading* heading = nullptr;
    LaneEmpty* empty = nullptr;
    CardColumn* cards = nullptr;
    Shown shown;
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
        [model, rows, inputs](qsizetype i) {
            return new WorkCard(model, rows.shared(i), inputs(rows.at(i)));
        },
        [rows, inputs](WorkCard* card, qsizetype i) { card->update(rows.shared(i), inputs(rows.at(i))); },
        model->expanded());
}

// The column's keys again from the board: the head keys (keyAt of the lane's rows) moved where
// the board's change says, when the column shows the board that change was made against; else
// all of them anew. Thousands of rows are checked a few at a time, and each publication then
// costs the rows it changed, not the lane's length.
template <class Card>
void refill(CardColumn* column, Shown& shown, const BranchesBoard& board, const WorkRows::Change& change,
            qsizetype head, const std::function<QString(qsizetype)>& keyAt, const QStringList& tail,
            std::function<Card*(qsizetype)> make, std::function<void(Card*, qsizetype)> update,
            const QSet<QString>& open) {
    bool patched = false;
    if (shown.serial != 0 && (board.serial == shown.serial || board.changes.from == shown.serial)) {
        std::vector<qsizetype> gone;
        QList<std::pair<qsizetype, QString>> came;
        if (board.serial != shown.serial) {
            gone = change.gone;
            came.reserve(qsizetype(change.came.size()));
            for (const qsizetype at : change.came)
                came.append({at, keyAt(at)});
        }
        if (tail != shown.tail) {
            for (qsizetype k = 0; k < shown.tail.size(); ++k)
                gone.push_back(shown.head + k);
            for (qsizetype k = 0; k < tail.size(); ++k)
                came.append({head + k, tail.at(k)});
        }
        patched = column->patch<Card>(gone, came, make, update, open);
    }
    if (!patched) {
        QStringList keys;
        keys.reserve(head + tail.size());
        for (qsizetype i = 0; i < head; ++i)
            keys.append(keyAt(i));
        keys += tail;
        column->reconcile<Card>(std::move(keys), std::move(make), std::move(update), open);
    }
    shown = {board.serial, head, tail};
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
    // However a segment comes to be checked (a click, the keyboard, a screen reader's toggle), once
    // per change; the page checking the model's own filter asks nothing.
    connect(m_segments, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && WorkStatusFilter(id) != m_model->workStatus())
            m_model->chooseWorkStatus(WorkStatusFilter(id));
    });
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
            state.shown = {};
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
    BranchesViewModel* model = m_model;
    const WorkRows rows = board.running;
    const InputsOf inputs = [model, green](const WorkItem& item) {
        return WorkCard::Inputs{WorkCardKind::running(), model->isExpanded(item.id), 0, green, std::nullopt};
    };
    refill<WorkCard>(
        lane.cards, lane.shown, board, board.changes.running, rows.size(),
        [&rows](qsizetype i) { return rows.at(i).id; }, {},
        [model, rows, inputs](qsizetype i) {
            return new WorkCard(model, rows.shared(i), inputs(rows.at(i)));
        },
        [rows, inputs](WorkCard* card, qsizetype i) { card->update(rows.shared(i), inputs(rows.at(i))); },
        model->expanded());
}

void WorktreeLanes::refreshLook(Lane& lane) {
    const BranchesBoard& board = m_model->board();
    lane.heading->setAmount(LaneText::count(WorkStatusFilter::needsLook, board), LaneText::lookAmount(board));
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
    // Thousands of rows may wait for their checks: they fold into one card, as the merged groups do.
    QStringList tail;
    if (!checking.isEmpty())
        tail.append(LaneText::checkingKey());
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
    refill<QWidget>(
        lane.cards, lane.shown, board, board.changes.lookRows, entries.size(),
        [&entries](qsizetype i) { return entries.at(i).id(); }, tail,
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
                return new WorkCard(model, *entry.sharedItem(), lookInputs(*entry.workItem()));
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
                card->update(*entry.sharedItem(), lookInputs(*entry.workItem()));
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
    // Only folders say a size.
    lane.heading->setAmount(board.safeToClear.size(), LaneText::amount(board.safeFoldersAmount));
    lane.empty->setVisible(board.safeToClear.isEmpty());
    m_clear->setVisible(!board.safeToClear.isEmpty());
    m_clear->setEnabled(!m_model->isDeleting());
    PlainToolTip::set(m_clear, LaneText::clearHelp(board));

    BranchesViewModel* model = m_model;
    const qint64 maximum = LaneText::safeMaximum(board);
    const WorkRows folders = board.safeFolders;
    struct Group {
        ClearGroup group;
        qsizetype count = 0;
    };
    QList<Group> groups;
    for (ClearGroup group : {ClearGroup::branches, ClearGroup::records})
        if (const qsizetype count = board.safeCount(group, now))
            groups.append({group, count});
    QStringList tail;
    for (const Group& group : groups)
        tail.append(LaneText::key(group.group));
    const InputsOf folderInputs = [model, maximum](const WorkItem& item) {
        const double share = LaneText::share(item, maximum);
        return WorkCard::Inputs{WorkCardKind::safe(share), model->isExpanded(item.id), share,
                                BranchesColours::rose(), std::nullopt};
    };
    const InputsOf groupInputs = [model](const WorkItem& item) {
        return WorkCard::Inputs{WorkCardKind::safe(0), model->isExpanded(item.id), 0, BranchesColours::rose(),
                                std::nullopt};
    };
    // A folded group's rows are not gathered: thousands may stand in it.
    const auto fillGroup = [model, groupInputs](SafeGroupCard* card, ClearGroup group) {
        if (CardColumn* content = card->content())
            fillWorkCards(model, content, model->board().safe(group, model->now()), groupInputs);
    };
    refill<QWidget>(
        lane.cards, lane.shown, board, board.changes.safeFolders, folders.size(),
        [&folders](qsizetype i) { return folders.at(i).id; }, tail,
        [model, folders, groups, folderInputs, fillGroup](qsizetype i) -> QWidget* {
            if (i < folders.size())
                return new WorkCard(model, folders.shared(i), folderInputs(folders.at(i)));
            const Group& group = groups.at(i - folders.size());
            const QString key = LaneText::key(group.group);
            const ClearGroup which = group.group;
            auto* card = new SafeGroupCard(
                which, group.count, model->isExpanded(key), model->isDeleting(),
                [model, key] { model->toggle(key); },
                [model, which] { model->startReview(model->board().safe(which, model->now()), which); },
                model->appearance());
            fillGroup(card, which);
            return card;
        },
        [model, folders, groups, folderInputs, fillGroup](QWidget* widget, qsizetype i) {
            if (i < folders.size()) {
                static_cast<WorkCard*>(widget)->update(folders.shared(i), folderInputs(folders.at(i)));
                return;
            }
            const Group& group = groups.at(i - folders.size());
            auto* card = static_cast<SafeGroupCard*>(widget);
            card->update(group.count, model->isExpanded(LaneText::key(group.group)), model->isDeleting());
            fillGroup(card, group.group);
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
