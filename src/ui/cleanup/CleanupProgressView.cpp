#include "ui/cleanup/CleanupProgressView.h"
#include "core/branchesstore/BranchesStore.h"
#include "core/system/FolderOpenFailure.h"
#include "platform/FolderActions.h"
#include "ui/cleanup/CleanupKit.h"
#include "ui/cleanup/SymbolLabel.h"
#include "ui/drawing/FittedScroll.h"
#include "ui/drawing/SeparatorLine.h"
#include "ui/drawing/TextStyle.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tallix {

namespace {

using CleanupKit::Tint;
using Control = CleanupProgressText::Control;

} // namespace

CleanupProgressView::CleanupProgressView(BranchesStore* store, std::function<void()> close,
                                         AppearanceSource* appearance, QWidget* parent)
    : QDialog(parent), m_store(store), m_close(std::move(close)),
      m_appearance(appearance ? appearance : AppearanceSource::shared()),
      m_reveal([](const QString& path, std::function<void()> couldNotOpen) {
          FolderActions::revealLeftAside(path, std::move(couldNotOpen));
      }) {
    setObjectName(QStringLiteral("cleanupProgress"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(520);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);
    m_title =
        CleanupKit::text(QString(), CleanupKit::font(17, QFont::DemiBold), Tint::primary, m_appearance, 1);
    m_title->setObjectName(QStringLiteral("title"));
    column->addWidget(m_title);

    m_body = new QStackedWidget;
    auto* progress = new QWidget;
    auto* progressColumn = new QVBoxLayout(progress);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(12);
    m_progressLabel =
        new SymbolLabel(QString(), QString(), TextStyle::headline(), Tint::primary, m_appearance);
    progressColumn->addWidget(m_progressLabel);
    m_bar = new QProgressBar;
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(QStringLiteral("Cleanup progress"));
    progressColumn->addWidget(m_bar);
    m_count = CleanupKit::text(QString(), TextStyle::callout(), Tint::primary, m_appearance, 1);
    progressColumn->addWidget(m_count);
    m_name = CleanupKit::text(QString(), TextStyle::monospaced(), Tint::secondary, m_appearance, 3,
                              Qt::ElideMiddle);
    progressColumn->addWidget(m_name);
    progressColumn->addWidget(CleanupKit::text(CleanupProgressText::footnote, TextStyle::caption(),
                                               Tint::secondary, m_appearance, 0));
    progressColumn->addStretch(1);
    m_body->addWidget(progress);

    auto* result = new QWidget;
    auto* resultColumn = new QVBoxLayout(result);
    resultColumn->setContentsMargins(0, 0, 0, 0);
    resultColumn->setSpacing(12);
    m_resultLabel = new SymbolLabel(QString(), QString(), TextStyle::headline(), Tint::primary, m_appearance);
    resultColumn->addWidget(m_resultLabel);
    m_freed =
        CleanupKit::text(QString(), CleanupKit::font(15, QFont::Normal), Tint::primary, m_appearance, 1);
    resultColumn->addWidget(m_freed);
    // The result's text scrolls inside at most 200 points, with a bar only once it does.
    m_resultScroll = new FittedScroll(200);
    m_resultScroll->setFrameShape(QFrame::NoFrame);
    // Git's lines and row names, as they are, to read and copy.
    m_resultText = new QLabel;
    m_resultText->setTextFormat(Qt::PlainText);
    m_resultText->setWordWrap(true);
    m_resultText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_resultText->setFont(TextStyle::callout());
    m_resultText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_resultText->setObjectName(QStringLiteral("resultText"));
    m_resultScroll->setWidget(m_resultText);
    resultColumn->addWidget(m_resultScroll);
    m_showLeftover = CleanupKit::button(CleanupProgressText::showLeftoverTitle);
    m_showLeftover->setObjectName(QStringLiteral("showLeftover"));
    connect(m_showLeftover, &QPushButton::clicked, this, [this] {
        const std::optional<QString> path = m_shown.leftoverToShow();
        if (!path || !m_reveal)
            return;
        // The answer may come after the sheet has gone.
        m_reveal(*path, [self = QPointer<CleanupProgressView>(this), folder = *path] {
            if (!self)
                return;
            self->m_unopened = folder;
            self->refresh();
        });
    });
    resultColumn->addWidget(m_showLeftover, 0, Qt::AlignLeft);
    m_leftoverNote = CleanupKit::noFileManagerNote(QString());
    m_leftoverNote->setObjectName(QStringLiteral("leftoverNote"));
    resultColumn->addWidget(m_leftoverNote);
    m_note = CleanupKit::text(CleanupProgressText::restorationNote, TextStyle::caption(), Tint::secondary,
                              m_appearance, 0);
    resultColumn->addWidget(m_note);
    resultColumn->addStretch(1);
    m_body->addWidget(result);

    m_idleLabel = new SymbolLabel(QStringLiteral("checkmark.circle"), CleanupProgressText::idleText,
                                  TextStyle::headline(), Tint::primary, m_appearance);
    m_body->addWidget(m_idleLabel);
    for (int i = 0; i < m_body->count(); ++i)
        m_body->widget(i)->installEventFilter(this);
    column->addWidget(m_body);

    column->addWidget(new SeparatorLine(m_appearance));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_first = CleanupKit::button(QString());
    m_first->setObjectName(QStringLiteral("first"));
    connect(m_first, &QPushButton::clicked, this, &CleanupProgressView::pressFirst);
    buttons->addWidget(m_first);
    buttons->addStretch(1);
    m_last = CleanupKit::button(QString());
    m_last->setObjectName(QStringLiteral("last"));
    connect(m_last, &QPushButton::clicked, this, &CleanupProgressView::pressLast);
    buttons->addWidget(m_last);
    column->addLayout(buttons);

    if (m_store) {
        for (auto changed : {&BranchesStore::cleanupProgressChanged, &BranchesStore::resultMessageChanged,
                             &BranchesStore::isDeletingChanged, &BranchesStore::snapshotChanged,
                             &BranchesStore::diskSpaceChanged})
            connect(m_store, changed, this, &CleanupProgressView::refresh);
    }
    refresh();
}

void CleanupProgressView::refresh() {
    m_shown.store = m_store ? CleanupState::of(*m_store) : CleanupState();
    const std::optional<QString> leftover = m_shown.leftoverToShow();
    if (m_unopened != leftover)
        m_unopened.reset();
    CleanupKit::setText(m_title, m_shown.title());
    setAccessibleName(m_shown.title());
    switch (m_shown.body()) {
    case CleanupProgressText::Body::progress: {
        m_body->setCurrentIndex(0);
        m_progressLabel->set(m_shown.progressSymbol(), m_shown.progressLabel(), Tint::primary);
        m_bar->setRange(0, int(m_shown.barTotal()));
        m_bar->setValue(int(std::min(m_shown.barValue(), m_shown.barTotal())));
        CleanupKit::setText(m_count, m_shown.countLine());
        CleanupKit::setText(m_name, m_shown.nameLine());
        break;
    }
    case CleanupProgressText::Body::result: {
        m_body->setCurrentIndex(1);
        const bool problem = m_shown.store.result->isProblem;
        m_resultLabel->set(m_shown.resultSymbol(), m_shown.resultLabel(),
                           problem ? Tint::orange : Tint::primary);
        const std::optional<QString> freed = m_shown.freedLine();
        CleanupKit::setText(m_freed, freed.value_or(QString()));
        m_freed->setVisible(freed.has_value());
        m_resultText->setText(m_shown.store.result->text);
        // A Tab stop, so the keyboard scrolls a long result: it reads as the text it holds.
        m_resultScroll->setAccessibleName(m_shown.store.result->text);
        m_showLeftover->setVisible(leftover.has_value());
        if (m_unopened)
            m_leftoverNote->setText(
                FolderOpenFailure{FolderOpenFailure::Kind::noFileManager, *m_unopened}.message());
        m_leftoverNote->setVisible(m_unopened.has_value());
        m_note->setVisible(m_shown.showsRestorationNote());
        break;
    }
    case CleanupProgressText::Body::idle:
        m_body->setCurrentIndex(2);
        break;
    }

    const std::optional<CleanupProgressText::Button> first = m_shown.firstButton();
    m_first->setVisible(first.has_value());
    if (first) {
        CleanupKit::setTitle(m_first, first->title);
        m_first->setEnabled(first->enabled);
    }
    const CleanupProgressText::Button last = m_shown.lastButton();
    CleanupKit::setTitle(m_last, last.title);
    // Return is Done, and only Done.
    m_last->setDefault(last.control == Control::done);
    fitBody();
}

void CleanupProgressView::fitBody() {
    // The page shown, at the width it gets: its texts wrap there.
    const QMargins margins = layout()->contentsMargins();
    const int width = this->width() - margins.left() - margins.right();
    QWidget* page = m_body->currentWidget();
    m_body->setFixedHeight(page->hasHeightForWidth() ? page->heightForWidth(width)
                                                     : page->sizeHint().height());
    adjustSize();
}

bool CleanupProgressView::eventFilter(QObject* watched, QEvent* event) {
    // A text or font that changed in the page shown lays it out again; the body's fixed height
    // keeps that from reaching the sheet's layout.
    if (event->type() == QEvent::LayoutRequest && watched == m_body->currentWidget())
        fitBody();
    return QDialog::eventFilter(watched, event);
}

QSize CleanupProgressView::sizeHint() const {
    // Its texts wrap at the sheet's fixed width, not at their widths on one line.
    return QSize(width(), layout()->totalHeightForWidth(width()));
}

void CleanupProgressView::pressFirst() {
    const std::optional<CleanupProgressText::Button> first = m_shown.firstButton();
    if (!first || !first->enabled || !m_store)
        return;
    if (first->control == Control::stop) {
        m_store->stopDeleting();
    } else if (first->control == Control::restore && m_shown.store.result) {
        // The records as last drawn; the sheet stays and follows the restore.
        m_store->startUndo(m_shown.store.result->undoable);
    }
}

void CleanupProgressView::pressLast() {
    if (m_shown.lastButton().control == Control::done && m_store)
        m_store->clearResultMessage();
    if (m_close)
        m_close();
}

void CleanupProgressView::reject() {
    if (m_shown.lastButton().control == Control::hide && m_close)
        m_close();
}

void CleanupProgressView::closeEvent(QCloseEvent* event) {
    // Its owner hides it.
    event->ignore();
    if (m_close)
        m_close();
}

QString CleanupProgressView::title() const {
    return m_title->text();
}

QString CleanupProgressView::bodyLabel() const {
    switch (m_shown.body()) {
    case CleanupProgressText::Body::progress:
        return m_progressLabel->text();
    case CleanupProgressText::Body::result:
        return m_resultLabel->text();
    case CleanupProgressText::Body::idle:
        break;
    }
    return m_idleLabel->text();
}

QString CleanupProgressView::resultText() const {
    return m_resultText->text();
}

} // namespace tallix
