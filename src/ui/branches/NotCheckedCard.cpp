#include "ui/branches/NotCheckedCard.h"
#include "core/branches/FolderCardText.h"
#include "core/format/CardPaths.h"
#include "ui/drawing/PlainTextView.h"
#include "ui/drawing/SmallButton.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"

#include <QVBoxLayout>

namespace tallix {

const QString NotCheckedCard::explanation = QStringLiteral(
    "Tallix doesn't read protected folders (Documents, Desktop, Downloads) by itself. Check This "
    "Folder adds this one, and the next scan reads it.");

NotCheckedCard::NotCheckedCard(const QString& folder, bool isExpanded, std::function<void()> toggle,
                               std::function<std::optional<QString>()> check, AppearanceSource* appearance,
                               QWidget* parent)
    : FolderCard(appearance, std::move(toggle), parent), m_folder(folder), m_check(std::move(check)) {
    const auto secondary = [](ColorScheme scheme) { return SystemColors::secondary(scheme); };
    m_summary.append(addLine(TextBlock(FolderCardText::notCheckedTitle(folder), TextStyle::headline()),
                             [](ColorScheme scheme) { return SystemColors::primary(scheme); }));
    addTrack();
    auto* path =
        addLine(TextBlock(CardPaths::homeAbbreviated(folder), TextStyle::monospaced(), 1, Qt::ElideMiddle),
                secondary);
    path->setHelp(folder);
    m_summary.append(path);
    m_summary.append(addLine(
        TextBlock(FolderCardText::notCheckedStatus(), TextStyle::caption(QFont::DemiBold)),
        [](ColorScheme scheme) { return SystemColors::tintedText(SystemColors::orange(scheme), scheme); }));
    describe(m_summary.first()->text());
    if (isExpanded)
        setFolded(true, false);
}

QStringList NotCheckedCard::summary() const {
    QStringList texts;
    for (const PlainTextView* line : m_summary)
        texts.append(line->text());
    return texts;
}

QString NotCheckedCard::saveFailureText(const QString& reason) {
    return QStringLiteral("Tallix couldn't save this folder: %1.").arg(reason);
}

QWidget* NotCheckedCard::makeDetails() {
    auto* details = new QWidget;
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new PlainTextView(
        TextBlock(explanation, TextStyle::callout(), 0),
        [](ColorScheme scheme) { return SystemColors::primary(scheme); }, appearance()));
    auto* check = new SmallButton(QStringLiteral("Check This Folder"));
    check->setObjectName(QStringLiteral("checkFolder"));
    column->addWidget(check, 0, Qt::AlignLeft);
    auto* unsaved = new PlainTextView(
        TextBlock({}, TextStyle::caption(), 0),
        [](ColorScheme scheme) { return SystemColors::tintedText(SystemColors::red(scheme), scheme); },
        appearance());
    unsaved->setObjectName(QStringLiteral("folderNotSaved"));
    unsaved->hide();
    column->addWidget(unsaved);
    connect(check, &QAbstractButton::clicked, this, [this, unsaved] {
        if (!m_check)
            return;
        // The card goes once the scan reads the folder; until then it says what was not kept.
        if (const std::optional<QString> failure = m_check()) {
            unsaved->setText(TextBlock(saveFailureText(*failure), TextStyle::caption(), 0));
            unsaved->show();
        }
    });
    return details;
}

} // namespace tallix
