#include "ui/branches/WorkCardDetails.h"
#include "core/git/WorkStatus.h"
#include "ui/branches/InViewNotifier.h"
#include "ui/drawing/BusyIndicator.h"
#include "ui/drawing/FirstFitLayout.h"
#include "ui/drawing/FolderOpenNote.h"
#include "ui/drawing/PlainTextView.h"
#include "ui/drawing/PlainToolTip.h"
#include "ui/drawing/SmallButton.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tallix {

namespace {

PlainTextView::Colour primary() {
    return [](ColorScheme scheme) { return SystemColors::primary(scheme); };
}
PlainTextView::Colour secondary() {
    return [](ColorScheme scheme) { return SystemColors::secondary(scheme); };
}

PlainTextView* text(const QString& value, const QFont& font, PlainTextView::Colour colour,
                    AppearanceSource* appearance, int maxLines = 0,
                    Qt::TextElideMode elide = Qt::ElideRight) {
    return new PlainTextView(TextBlock(value, font, maxLines, elide), std::move(colour), appearance);
}

QWidget* column(int spacing, QVBoxLayout** layout) {
    auto* widget = new QWidget;
    *layout = new QVBoxLayout(widget);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return widget;
}

} // namespace

WorkCardDetails::Content WorkCardDetails::Content::make(const WorkItem& item, WorkCardKind::Lane lane,
                                                        const QDateTime& now, const WorkEvidence* evidence,
                                                        bool isDeleting, bool copied) {
    Content content;
    content.lane = lane;
    switch (lane) {
    case WorkCardKind::Lane::running:
        for (const WorkProcess& process : item.processes)
            content.processLines.append(WorkCardText::processLine(process, now));
        content.runningNote = WorkCardText::runningNote(item);
        break;
    case WorkCardKind::Lane::look:
        content.showsEvidence = WorkCardText::showsEvidence(item);
        if (content.showsEvidence) {
            if (evidence)
                content.evidence = *evidence;
            content.commitsTitle = WorkCardText::commitsTitle(item);
        }
        content.explanation = WorkCardText::explanation(item);
        break;
    case WorkCardKind::Lane::safe:
        content.explanation = WorkCardText::explanation(item);
        break;
    }
    content.sessions = WorkCardText::sessionsLine(item, now);
    content.folderLine = WorkCardText::folderLine(item);
    content.folderPath = item.worktreePath.value_or(QString());
    content.actions = WorkCardText::actions(item);
    if (content.actions.copyCommands)
        content.commands = item.commandsToRun();
    content.isDeleting = isDeleting;
    content.copied = copied;
    return content;
}

WorkCardDetails::WorkCardDetails(Content content, Actions actions, AppearanceSource* appearance,
                                 QWidget* parent)
    : QWidget(parent), m_content(std::move(content)), m_actions(std::move(actions)),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(9);
    build();
}

void WorkCardDetails::setContent(Content content) {
    if (content == m_content)
        return;
    m_content = std::move(content);
    // Keep the keyboard on the action it was on.
    QString focused;
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focused = focus->objectName();
    while (QLayoutItem* item = m_column->takeAt(0)) {
        delete item->widget();
        delete item->layout();
        delete item;
    }
    build();
    if (!focused.isEmpty())
        if (auto* again = findChild<QWidget*>(focused))
            again->setFocus(Qt::OtherFocusReason);
}

void WorkCardDetails::build() {
    const Content& c = m_content;
    if (c.lane == WorkCardKind::Lane::running) {
        if (!c.processLines.isEmpty()) {
            QVBoxLayout* lines;
            QWidget* block = column(3, &lines);
            for (const QString& line : c.processLines)
                lines->addWidget(
                    text(line, TextStyle::caption(), primary(), m_appearance, 1, Qt::ElideMiddle));
            m_column->addWidget(block);
        }
        m_column->addWidget(text(c.runningNote, TextStyle::caption(), secondary(), m_appearance));
    }
    if (c.lane == WorkCardKind::Lane::look && c.showsEvidence) {
        if (!c.evidence) {
            auto* loading = new QWidget;
            loading->setObjectName(QStringLiteral("evidenceLoading"));
            auto* row = new QHBoxLayout(loading);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            row->addWidget(new BusyIndicator(m_appearance));
            row->addWidget(
                text(WorkCardText::evidenceLoading(), TextStyle::caption(), secondary(), m_appearance, 1), 1);
            auto* notifier = new InViewNotifier(loading);
            connect(notifier, &InViewNotifier::cameIntoView, this, [this] {
                if (m_actions.loadEvidence)
                    m_actions.loadEvidence();
            });
            m_column->addWidget(loading);
        } else {
            const auto list = [this](const QString& title, const QStringList& lines, qint64 more,
                                     bool monospaced) {
                QVBoxLayout* layout;
                QWidget* block = column(2, &layout);
                layout->addWidget(text(title, TextStyle::caption(QFont::DemiBold), primary(), m_appearance));
                for (const QString& line : lines)
                    layout->addWidget(text(line, monospaced ? TextStyle::monospaced() : TextStyle::caption(),
                                           secondary(), m_appearance, 1, Qt::ElideMiddle));
                if (const auto moreLine = WorkCardText::moreLine(more))
                    layout->addWidget(text(*moreLine, TextStyle::caption(), secondary(), m_appearance));
                m_column->addWidget(block);
            };
            if (!c.evidence->commits.isEmpty())
                list(c.commitsTitle, c.evidence->commits, c.evidence->moreCommits, false);
            if (!c.evidence->files.isEmpty())
                list(WorkCardText::filesTitle(), c.evidence->files, c.evidence->moreFiles, true);
        }
    }
    if (c.explanation) {
        QVBoxLayout* layout;
        QWidget* block = column(3, &layout);
        layout->addWidget(text(c.explanation->sentence, TextStyle::callout(), primary(), m_appearance));
        if (c.explanation->cache)
            layout->addWidget(text(*c.explanation->cache, TextStyle::caption(), secondary(), m_appearance));
        if (c.explanation->earlierSize)
            layout->addWidget(
                text(*c.explanation->earlierSize, TextStyle::caption(), secondary(), m_appearance));
        if (c.explanation->ignoredFiles)
            layout->addWidget(text(
                *c.explanation->ignoredFiles, TextStyle::caption(),
                [](ColorScheme scheme) {
                    return SystemColors::tintedText(SystemColors::orange(scheme), scheme);
                },
                m_appearance));
        if (c.explanation->hiddenEdits)
            layout->addWidget(text(
                *c.explanation->hiddenEdits, TextStyle::caption(),
                [](ColorScheme scheme) {
                    return SystemColors::tintedText(SystemColors::orange(scheme), scheme);
                },
                m_appearance));
        if (c.explanation->lockNote)
            layout->addWidget(
                text(*c.explanation->lockNote, TextStyle::caption(), secondary(), m_appearance));
        m_column->addWidget(block);
    }
    if (c.sessions)
        m_column->addWidget(text(*c.sessions, TextStyle::caption(), secondary(), m_appearance));
    if (c.folderLine) {
        auto* folder =
            text(*c.folderLine, TextStyle::monospaced(), secondary(), m_appearance, 3, Qt::ElideMiddle);
        folder->setHelp(c.folderPath);
        folder->setObjectName(QStringLiteral("folderLine"));
        m_column->addWidget(folder);
    }

    auto* buttons = new QWidget;
    auto* flow = new FirstFitLayout(6, buttons);
    const auto add = [&](const QString& name, const QString& title, std::function<void()> action) {
        auto* button = new SmallButton(title);
        button->setObjectName(name);
        connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] {
            if (action)
                action();
        });
        flow->addWidget(button);
        return button;
    };
    const QString path = c.folderPath;
    if (c.actions.showFolder) {
        add(QStringLiteral("showFolder"), QStringLiteral("Show in Files"),
            [this] { open(m_actions.reveal, FolderOpenFailure::Kind::noFileManager); });
        add(QStringLiteral("openTerminal"), QStringLiteral("Open in Terminal"),
            [this] { open(m_actions.openInTerminal, FolderOpenFailure::Kind::noTerminal); });
    }
    if (c.actions.copyPath) {
        add(QStringLiteral("copyPath"), QStringLiteral("Copy Path"),
            [path] { QApplication::clipboard()->setText(path); });
    }
    if (c.actions.requestDelete) {
        auto* remove = add(QStringLiteral("delete"), QStringLiteral("Delete…"), m_actions.requestDelete);
        remove->setEnabled(!c.isDeleting);
        const auto tintRemove = [remove, appearance = m_appearance] {
            QPalette palette = remove->palette();
            const ColorScheme scheme = appearance->colorScheme();
            // Read on the bevel, which the style shades from the button's colour up to its light
            // one: lighter than the window in the dark scheme.
            QColor title = SystemColors::tintedText(SystemColors::red(scheme), scheme);
            for (const QPalette::ColorRole bevel : {QPalette::Button, QPalette::Light})
                title = SystemColors::readable(title, palette.color(bevel));
            palette.setColor(QPalette::ButtonText, title);
            remove->setPalette(palette);
        };
        tintRemove();
        connect(m_appearance, &AppearanceSource::changed, remove, tintRemove);
    }
    if (c.commands) {
        auto* copy = add(QStringLiteral("copyCommands"),
                         c.copied ? QStringLiteral("Copied") : QStringLiteral("Copy Commands"),
                         m_actions.copyCommands);
        PlainToolTip::set(copy, *c.commands);
    }
    if (flow->count() > 0)
        m_column->addWidget(buttons);
    else
        delete buttons;
    if (c.actions.showFolder) {
        m_note = new FolderOpenNote(TextStyle::caption());
        m_column->addWidget(m_note);
        if (m_failure && m_failure->folder == path)
            m_note->say(m_failure->message());
    }
}

void WorkCardDetails::open(const Actions::FolderAction& action, FolderOpenFailure::Kind kind) {
    if (!action)
        return;
    // A new try: what failed before may open now.
    m_failure.reset();
    if (m_note)
        m_note->hide();
    const QString path = m_content.folderPath;
    action(path, [self = QPointer<WorkCardDetails>(this), failure = FolderOpenFailure{kind, path}] {
        if (self)
            self->showFailure(failure);
    });
}

void WorkCardDetails::showFailure(const FolderOpenFailure& failure) {
    // The card may show another folder by the time the desktop answers.
    if (failure.folder != m_content.folderPath)
        return;
    m_failure = failure;
    if (m_note)
        m_note->say(failure.message());
}

} // namespace tallix
