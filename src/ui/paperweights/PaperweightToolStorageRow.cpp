#include "ui/paperweights/PaperweightToolStorageRow.h"
#include "core/format/CardPaths.h"
#include "core/format/Formatting.h"
#include "core/system/FolderOpenFailure.h"
#include "platform/FolderActions.h"
#include "ui/cards/CardAccessibility.h"
#include "ui/cards/CardLinkButton.h"
#include "ui/drawing/FoldAnimation.h"
#include "ui/drawing/FolderOpenNote.h"
#include "ui/drawing/PlainButton.h"
#include "ui/drawing/PlainTextView.h"
#include "ui/drawing/SmallButton.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"
#include "ui/icons/FoldChevron.h"
#include "ui/paperweights/PaperweightRowBar.h"
#include "ui/paperweights/SelectableText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tallix {

namespace {

const QColor toolColour = SystemColors::rgb(244 / 255.0, 177 / 255.0, 74 / 255.0);

PlainTextView::Colour secondary() {
    return [](ColorScheme scheme) { return SystemColors::secondary(scheme); };
}

} // namespace

PaperweightToolStorageRow::PaperweightToolStorageRow(ToolStorageEntry entry, double share, bool isExpanded,
                                                     std::function<void()> toggle,
                                                     AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_entry(std::move(entry)), m_share(share), m_isExpanded(isExpanded),
      m_toggle(std::move(toggle)), m_appearance(appearance ? appearance : AppearanceSource::shared()),
      m_reveal([](const QString& path, std::function<void()> couldNotOpen) {
          FolderActions::reveal(path, std::move(couldNotOpen));
      }) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 8, 0, 8);
    m_layout->setSpacing(8);

    m_header = new PlainButton(m_appearance, this);
    auto* label = new QVBoxLayout;
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(5);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(4);
    m_name = new PlainTextView(
        TextBlock(m_entry.name, TextStyle::headline(), 2),
        [](ColorScheme scheme) { return SystemColors::primary(scheme); }, m_appearance);
    m_chevron = new FoldChevron(m_isExpanded, m_appearance);
    top->addWidget(m_name, 1);
    top->addWidget(m_chevron, 0, Qt::AlignTop);
    m_bar = new PaperweightRowBar(m_share, toolColour);
    auto* caption = new QHBoxLayout;
    caption->setContentsMargins(0, 0, 0, 0);
    caption->setSpacing(4);
    m_kind = new PlainTextView(TextBlock(kindLabel(m_entry.kind), TextStyle::caption()), secondary(),
                               m_appearance);
    m_size = new PlainTextView(TextBlock(Formatting::fileCount(m_entry.bytes), TextStyle::caption()),
                               secondary(), m_appearance);
    m_size->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    caption->addWidget(m_kind, 1);
    caption->addWidget(m_size);
    label->addLayout(top);
    label->addWidget(m_bar);
    label->addLayout(caption);
    m_header->setLabel(label);
    connect(m_header, &QAbstractButton::clicked, this, [this] {
        if (m_toggle)
            m_toggle();
    });
    m_layout->addWidget(m_header);
    updateHeader();
    if (m_isExpanded) {
        buildDetails();
        m_details->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

QString PaperweightToolStorageRow::kindLabel(ToolStorageKind kind) {
    switch (kind) {
    case ToolStorageKind::rebuildable:
        return QStringLiteral("Rebuildable");
    case ToolStorageKind::history:
        return QStringLiteral("Your history");
    case ToolStorageKind::runtime:
        return QStringLiteral("Tool runtime");
    case ToolStorageKind::review:
        return QStringLiteral("Review first");
    }
    return {};
}

QString PaperweightToolStorageRow::displayPath(const ToolStorageEntry& entry, const QString& home) {
    if (!entry.path)
        return QStringLiteral("Managed by the system");
    return CardPaths::homeAbbreviated(*entry.path, home);
}

QString PaperweightToolStorageRow::accessibleName(const ToolStorageEntry& entry) {
    return entry.name + QStringLiteral(", ") + kindLabel(entry.kind);
}

QString PaperweightToolStorageRow::accessibleValue(const ToolStorageEntry& entry, bool isExpanded) {
    return Formatting::fileCount(entry.bytes) + QStringLiteral(", ") +
           (isExpanded ? QStringLiteral("unfolded") : QStringLiteral("folded"));
}

void PaperweightToolStorageRow::set(const ToolStorageEntry& entry, double share, bool isExpanded) {
    const bool entryChanged = entry != m_entry;
    m_entry = entry;
    m_share = share;
    m_bar->set(share, toolColour);
    if (entryChanged) {
        m_name->setText(TextBlock(m_entry.name, TextStyle::headline(), 2));
        m_kind->setText(TextBlock(kindLabel(m_entry.kind), TextStyle::caption()));
        m_size->setText(TextBlock(Formatting::fileCount(m_entry.bytes), TextStyle::caption()));
    }
    const bool foldChanged = isExpanded != m_isExpanded;
    m_isExpanded = isExpanded;
    m_chevron->setExpanded(isExpanded);
    updateHeader();
    if (foldChanged) {
        if (m_fold) {
            m_fold->stop();
            m_fold->deleteLater();
        }
        if (isExpanded && !m_details)
            buildDetails();
        if (m_details)
            m_fold = FoldAnimation::run(this, m_details, isExpanded, m_appearance, [this] {
                if (!m_isExpanded)
                    delete m_details;
            });
    } else if (isExpanded && entryChanged) {
        delete m_details;
        buildDetails();
        m_details->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

void PaperweightToolStorageRow::updateHeader() {
    CardAccessibility::describe(m_header, QAccessible::Button, accessibleName(m_entry),
                                accessibleValue(m_entry, m_isExpanded));
}

void PaperweightToolStorageRow::buildDetails() {
    auto* details = new QWidget(this);
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new CardDivider(m_appearance));
    auto* path = new SelectableText(displayPath(m_entry), TextStyle::monospaced(), 3, Qt::ElideMiddle);
    path->setColour(SystemColors::secondary(m_appearance->colorScheme()));
    column->addWidget(path);
    if (m_entry.path) {
        auto* show = new SmallButton(QStringLiteral("Show in Files"));
        auto* note = new FolderOpenNote(TextStyle::caption());
        const QString target = *m_entry.path;
        connect(show, &QAbstractButton::clicked, this, [this, target, note = QPointer<FolderOpenNote>(note)] {
            if (!m_reveal)
                return;
            m_reveal(target,
                     note ? note->sayIfNotOpened(
                                FolderOpenFailure{FolderOpenFailure::Kind::noFileManager, target}.message())
                          : std::function<void()>());
        });
        column->addWidget(show, 0, Qt::AlignLeft);
        column->addWidget(note);
    }
    m_details = details;
    FoldAnimation::startFolded(details);
    m_layout->addWidget(details);
}

void PaperweightToolStorageRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, width(), 0.5),
                     SystemColors::withOpacity(SystemColors::primary(m_appearance->colorScheme()), 0.12));
}

} // namespace tallix
