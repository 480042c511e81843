#include "ui/cleanup/StorageRecoveryView.h"
#include "core/branches/BranchesPresentation.h"
#include "core/cleanup/CleanupProgressText.h"
#include "core/cleanup/RecentlyDeletedOrder.h"
#include "core/cleanup/RecentlyDeletedText.h"
#include "core/format/Formatting.h"
#include "ui/branches/CardColumn.h"
#include "ui/cards/CardAccessibility.h"
#include "ui/cleanup/CleanupKit.h"
#include "ui/drawing/FocusRing.h"
#include "ui/drawing/PlainButton.h"
#include "ui/drawing/TextStyle.h"
#include "ui/drawing/VisibilityProbe.h"
#include "ui/icons/FoldChevron.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QUuid>
#include <QVBoxLayout>

namespace tallix {

namespace {

using CleanupKit::Tint;

QPushButton* plainButton(const QString& title) {
    QPushButton* button = CleanupKit::button(title);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // The style shows no focus on a flat button.
    FocusRing::drawOver(button, nullptr, 4, 0);
    return button;
}

// A record's row: its name, when it was deleted, what its restore left unfinished or can't
// bring back, and Restore. A row made again or brought up to date shows the record it is given.
class RecordRow : public QWidget {
  public:
    RecordRow(AppearanceSource* appearance, std::function<void(const DeletionRecord&)> restore) {
        auto* line = new QHBoxLayout(this);
        // The column places its rows edge to edge: each keeps the list's spacing above it.
        line->setContentsMargins(0, spacing, 0, 0);
        line->setSpacing(12);
        auto* words = new QVBoxLayout;
        words->setSpacing(3);
        m_name = CleanupKit::text(QString(), TextStyle::callout(QFont::Medium), Tint::primary, appearance, 2,
                                  Qt::ElideMiddle);
        words->addWidget(m_name);
        m_caption = CleanupKit::text(QString(), TextStyle::caption(), Tint::secondary, appearance, 1);
        words->addWidget(m_caption);
        m_unfinished = CleanupKit::text(QString(), TextStyle::caption(), Tint::orange, appearance, 0);
        words->addWidget(m_unfinished);
        m_notBroughtBack = CleanupKit::text(QString(), TextStyle::caption(), Tint::secondary, appearance, 0);
        words->addWidget(m_notBroughtBack);
        line->addLayout(words, 1);
        line->addSpacing(12);
        m_restore = plainButton(QStringLiteral("Restore"));
        connect(m_restore, &QPushButton::clicked, this,
                [this, restore = std::move(restore)] { restore(m_record); });
        line->addWidget(m_restore, 0, Qt::AlignTop);
    }

    static constexpr int spacing = 12;

    void set(const DeletionRecord& record, const QDateTime& now, bool restorable) {
        m_record = record;
        CleanupKit::setText(m_name, record.displayName);
        CleanupKit::setText(m_caption, RecentlyDeletedText::caption(record, now));
        showIf(m_unfinished, RecentlyDeletedText::unfinished(record));
        showIf(m_notBroughtBack, RecentlyDeletedText::notBroughtBack(record));
        m_restore->setAccessibleName(RecentlyDeletedText::restoreName(record));
        m_restore->setEnabled(restorable);
    }

    QString caption() const { return m_caption->text(); }
    QPushButton* restoreButton() const { return m_restore; }

  private:
    static void showIf(PlainTextView* view, const std::optional<QString>& text) {
        CleanupKit::setText(view, text.value_or(QString()));
        view->setVisible(text.has_value());
    }

    DeletionRecord m_record;
    PlainTextView* m_name;
    PlainTextView* m_caption;
    PlainTextView* m_unfinished;
    PlainTextView* m_notBroughtBack;
    QPushButton* m_restore;
};

} // namespace

StorageRecoveryView::StorageRecoveryView(Actions actions, AppearanceSource* appearance,
                                         std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)),
      m_appearance(appearance ? appearance : AppearanceSource::shared()),
      m_clock(clock ? std::move(clock) : Clock::live()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Centred in a row taller than it by these stretches, not by an alignment: Qt caps an item
    // aligned vertically at 524,287 pixels, and a list of thousands of records is taller.
    column->addStretch(1);
    m_top = plainButton(QString());
    m_top->setObjectName(QStringLiteral("showCleanup"));
    connect(m_top, &QPushButton::clicked, this, [this] {
        if (m_actions.showProgress)
            m_actions.showProgress();
    });
    column->addWidget(m_top, 0, Qt::AlignLeft);

    auto* leftovers = new QWidget;
    m_leftoverRows = new QVBoxLayout(leftovers);
    m_leftoverRows->setContentsMargins(0, 0, 0, 0);
    m_leftoverRows->setSpacing(8);
    leftovers->setVisible(false);
    column->addWidget(leftovers);

    m_fold = new PlainButton(m_appearance);
    auto* label = new QHBoxLayout;
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(6);
    m_chevron = new FoldChevron(false, m_appearance);
    label->addWidget(m_chevron);
    m_label = CleanupKit::text(RecentlyDeletedText::label(0), TextStyle::headline(), Tint::primary,
                               m_appearance, 1);
    label->addWidget(m_label);
    label->addStretch(1);
    m_fold->setLabel(label);
    describeFold();
    connect(m_fold, &QAbstractButton::clicked, this, [this] {
        if (m_actions.foldPressed)
            m_actions.foldPressed(m_fold);
        setUnfolded(!m_unfolded);
    });
    column->addWidget(m_fold);

    m_content = new QWidget;
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 10, 0, 0);
    content->setSpacing(12);
    m_unreadable = CleanupKit::text(QString(), TextStyle::callout(), Tint::orange, m_appearance, 0);
    m_unreadable->setVisible(false);
    content->addWidget(m_unreadable);
    m_empty =
        CleanupKit::text(RecentlyDeletedText::empty, TextStyle::callout(), Tint::secondary, m_appearance, 0);
    content->addWidget(m_empty);
    m_restorationNote = CleanupKit::text(CleanupProgressText::restorationNote, TextStyle::caption(),
                                         Tint::secondary, m_appearance, 0);
    m_restorationNote->setVisible(false);
    // Thousands of records after a large clearing: rows are made for what is in view, each with
    // the spacing above it.
    m_list = new CardColumn;
    auto* listed = new QVBoxLayout;
    listed->setSpacing(0);
    listed->addWidget(m_restorationNote);
    listed->addWidget(m_list);
    content->addLayout(listed);
    m_content->setVisible(false);
    column->addWidget(m_content);
    column->addStretch(1);

    // Out of sight (folded, scrolled away, a hidden window) the times stand still; back in
    // sight they are taken again.
    m_probe = new VisibilityProbe(m_content);
    connect(m_probe, &VisibilityProbe::visibilityChanged, this, [this](bool visible) {
        if (visible) {
            listAt(m_clock->now());
        } else {
            m_timeTimer.reset();
        }
    });
}

StorageRecoveryView::~StorageRecoveryView() = default;

void StorageRecoveryView::setUnfolded(bool unfolded) {
    m_unfolded = unfolded;
    m_chevron->setExpanded(unfolded);
    m_content->setVisible(unfolded);
    describeFold();
    // Current from the first frame, before the probe tells.
    if (unfolded)
        listAt(m_clock->now());
}

void StorageRecoveryView::describeFold() {
    // The button reads as its label, the count in it; its chevron and text are not read apart.
    CardAccessibility::describe(m_fold, QAccessible::Button, m_label->text(),
                                m_unfolded ? QStringLiteral("Unfolded") : QStringLiteral("Folded"),
                                m_unfolded ? QStringLiteral("Hides the list")
                                           : QStringLiteral("Shows what can be restored"));
}

void StorageRecoveryView::display(const CleanupState& state, const QList<DeletionRecord>& deletions,
                                  const QDateTime& now) {
    const std::optional<QString> top = RecentlyDeletedText::topButton(state);
    m_top->setVisible(top.has_value());
    CleanupKit::setTitle(m_top, top.value_or(QString()));
    if (const QStringList leftovers = RecentlyDeletedText::leftovers(state);
        leftovers != m_leftovers || state.placesTaken != m_placesTaken) {
        m_leftovers = leftovers;
        m_placesTaken = state.placesTaken;
        rebuildLeftovers();
    }
    const std::optional<QString> unreadable = RecentlyDeletedText::unreadableLog(state);
    CleanupKit::setText(m_unreadable, unreadable.value_or(QString()));
    m_unreadable->setVisible(unreadable.has_value());
    if (deletions != m_deletions) {
        m_deletions = deletions;
        m_order = RecentlyDeletedOrder::order(deletions);
    }
    m_isDeleting = state.isDeleting;
    listAt(now);
}

void StorageRecoveryView::listAt(const QDateTime& now) {
    QList<DeletionRecord> restorable;
    for (const qsizetype at : std::as_const(m_order))
        if (BranchesPresentation::isRestorable(m_deletions.at(at), now))
            restorable.append(m_deletions.at(at));
    if (const QString label = RecentlyDeletedText::label(restorable.size()); label != m_label->text()) {
        CleanupKit::setText(m_label, label);
        describeFold();
    }
    m_listedAt = now;
    if (restorable != m_listed) {
        m_listed = restorable;
        rebuildList();
    } else {
        // The rows made are those in view; the others take the time as they are made.
        m_list->updateMade();
    }
    followTimes(now);
}

void StorageRecoveryView::followTimes(const QDateTime& now) {
    m_timeTimer.reset();
    if (m_listed.isEmpty() || !m_probe->isVisible())
        return;
    std::chrono::milliseconds soonest = std::chrono::hours(1);
    for (const DeletionRecord& record : std::as_const(m_listed))
        soonest = std::min(soonest, Formatting::untilRelativeDateChanges(record.deletedAt, now));
    m_timeTimer = m_clock->startTimer(soonest, false, this, [this] {
        m_firedTimeTimer = std::move(m_timeTimer);
        listAt(m_clock->now());
    });
}

void StorageRecoveryView::rebuildLeftovers() {
    while (QLayoutItem* item = m_leftoverRows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_leftoverLines.clear();
    m_showLeftovers.clear();
    m_leftoverNotes.clear();
    m_leftoverRows->parentWidget()->setVisible(!m_leftovers.isEmpty());
    for (const QString& path : std::as_const(m_leftovers)) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        PlainTextView* words = CleanupKit::text(CleanupText::stuckRemoval(path, m_placesTaken.value(path)),
                                                TextStyle::callout(), Tint::orange, m_appearance, 0);
        auto* column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(words);
        QLabel* note = CleanupKit::noFileManagerNote(path);
        column->addWidget(note);
        line->addLayout(column, 1);
        QPushButton* show = plainButton(CleanupProgressText::showLeftoverTitle);
        show->setAccessibleName(CleanupProgressText::showLeftoverTitle + QStringLiteral(": ") + path);
        connect(show, &QPushButton::clicked, this, [this, path, note = QPointer<QLabel>(note)] {
            if (m_actions.reveal)
                // The answer may come after the row has gone.
                m_actions.reveal(path, [note] {
                    if (note)
                        note->setVisible(true);
                });
        });
        line->addWidget(show, 0, Qt::AlignTop);
        m_leftoverRows->addWidget(row);
        m_leftoverLines.append(words);
        m_showLeftovers.append(show);
        m_leftoverNotes.append(note);
    }
}

QStringList StorageRecoveryView::leftoverLines() const {
    QStringList lines;
    for (const PlainTextView* line : m_leftoverLines)
        lines.append(line->text());
    return lines;
}

void StorageRecoveryView::rebuildList() {
    m_empty->setVisible(m_listed.isEmpty());
    m_restorationNote->setVisible(!m_listed.isEmpty());
    QStringList keys;
    keys.reserve(m_listed.size());
    QSet<QString> seen;
    for (const DeletionRecord& record : std::as_const(m_listed)) {
        QString key = record.id.toString(QUuid::WithoutBraces);
        // A log written by hand may repeat an id; each of its records is a row all the same.
        for (int again = 1; seen.contains(key); ++again)
            key = record.id.toString(QUuid::WithoutBraces) + u'#' + QString::number(again);
        seen.insert(key);
        keys.append(key);
    }
    m_list->reconcile<QWidget>(
        std::move(keys),
        [this](qsizetype i) -> QWidget* {
            auto* row = new RecordRow(m_appearance, [this](const DeletionRecord& record) {
                if (m_actions.restore)
                    m_actions.restore(record);
                // At once, without waiting: the sheet follows the restore.
                if (m_actions.showProgress)
                    m_actions.showProgress();
            });
            row->set(m_listed.at(i), m_listedAt, !m_isDeleting);
            return row;
        },
        [this](QWidget* row, qsizetype i) {
            static_cast<RecordRow*>(row)->set(m_listed.at(i), m_listedAt, !m_isDeleting);
        });
}

QStringList StorageRecoveryView::captions() const {
    QStringList texts;
    for (const QWidget* row : m_list->madeCards())
        texts.append(static_cast<const RecordRow*>(row)->caption());
    return texts;
}

QList<QPushButton*> StorageRecoveryView::restoreButtons() const {
    QList<QPushButton*> buttons;
    for (const QWidget* row : m_list->madeCards())
        buttons.append(static_cast<const RecordRow*>(row)->restoreButton());
    return buttons;
}

QString StorageRecoveryView::label() const {
    return m_label->text();
}

QString StorageRecoveryView::unreadableLogText() const {
    return m_unreadable->isHidden() ? QString() : m_unreadable->text();
}

QString StorageRecoveryView::emptyText() const {
    return m_empty->isHidden() ? QString() : m_empty->text();
}

} // namespace tallix
