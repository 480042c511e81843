#include "ui/branches/LeftoverCopyCard.h"
#include "core/branches/LaneText.h"
#include "core/branches/LeftoverCopyText.h"
#include "core/format/CardPaths.h"
#include "ui/branches/BranchesColours.h"
#include "ui/branches/BranchesViewModel.h"
#include "ui/branches/CardColumn.h"
#include "ui/drawing/FirstFitLayout.h"
#include "ui/drawing/FolderOpenNote.h"
#include "ui/drawing/PlainTextView.h"
#include "ui/drawing/SmallButton.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"
#include "ui/paperweights/PaperweightRowBar.h"

#include <QVBoxLayout>

namespace tallix {

namespace {

QWidget* padded(QWidget* bar) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(bar);
    return holder;
}

} // namespace

LeftoverCopyCard::LeftoverCopyCard(BranchesViewModel* model, const LeftoverCopy& copy, bool isExpanded,
                                   double tubeShare, QWidget* parent)
    : FolderCard(
          model->appearance(), [model, key = QStringLiteral("copy|") + copy.id()] { model->toggle(key); },
          parent),
      m_model(model), m_copy(copy), m_now(model->now()) {
    const auto primary = [](ColorScheme scheme) { return SystemColors::primary(scheme); };
    const auto secondary = [](ColorScheme scheme) { return SystemColors::secondary(scheme); };
    m_title = addLine(TextBlock({}, TextStyle::headline(), 0), primary);
    m_bar = new PaperweightRowBar(tubeShare, BranchesColours::rose());
    lines()->addWidget(padded(m_bar));
    m_folder = addLine(TextBlock({}, TextStyle::monospaced(), 1, Qt::ElideMiddle), secondary);
    m_folder->setToolTipShowsText(false);
    m_status = addLine(TextBlock({}, TextStyle::caption(QFont::DemiBold)), primary);
    m_meta = addLine(TextBlock({}, TextStyle::caption()), secondary);
    fill();
    if (isExpanded)
        setFolded(true, false);
}

void LeftoverCopyCard::fill() {
    m_title->setText(TextBlock(LeftoverCopyText::title(m_copy), TextStyle::headline(), 0));
    const QString folder = CardPaths::repositoryFolder(m_copy.repository.id);
    m_folder->setText(
        TextBlock(LeftoverCopyText::folder(m_copy), TextStyle::monospaced(), 1, Qt::ElideMiddle));
    m_folder->setHelp(folder);
    const auto status = LeftoverCopyText::status(m_copy);
    m_status->setText(TextBlock(status.text, TextStyle::caption(QFont::DemiBold)));
    m_status->setColour(
        status.isLoss
            ? [](ColorScheme scheme) { return SystemColors::tintedText(SystemColors::red(scheme), scheme); }
            : [](ColorScheme scheme) {
                  return SystemColors::tintedText(SystemColors::orange(scheme), scheme);
              });
    m_meta->setText(TextBlock(LeftoverCopyText::meta(m_copy, m_now), TextStyle::caption()));
    describe(m_title->text());
    if (m_explanation)
        m_explanation->setText(TextBlock(LeftoverCopyText::explanation(m_copy), TextStyle::callout(), 0));
}

void LeftoverCopyCard::update(const LeftoverCopy& copy, bool isExpanded, double tubeShare) {
    const QDateTime& now = m_model->now();
    if (!(copy == m_copy) || now != m_now) {
        m_copy = copy;
        m_now = now;
        fill();
    }
    m_bar->set(tubeShare, BranchesColours::rose());
    if (isExpanded != this->isExpanded())
        setFolded(isExpanded);
}

QStringList LeftoverCopyCard::summary() const {
    return {m_title->text(), m_folder->text(), m_status->text(), m_meta->text()};
}

QWidget* LeftoverCopyCard::makeDetails() {
    auto* details = new QWidget;
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_explanation = new PlainTextView(
        TextBlock(LeftoverCopyText::explanation(m_copy), TextStyle::callout(), 0),
        [](ColorScheme scheme) { return SystemColors::primary(scheme); }, appearance());
    column->addWidget(m_explanation);
    auto* buttons = new QWidget;
    auto* flow = new FirstFitLayout(6, buttons);
    auto* show = new SmallButton(QStringLiteral("Show in Files"));
    show->setObjectName(QStringLiteral("showFolder"));
    auto* terminal = new SmallButton(QStringLiteral("Open in Terminal"));
    terminal->setObjectName(QStringLiteral("openTerminal"));
    flow->addWidget(show);
    flow->addWidget(terminal);
    connect(show, &QAbstractButton::clicked, this,
            [this] { open(&BranchesViewModel::reveal, FolderOpenFailure::Kind::noFileManager); });
    connect(terminal, &QAbstractButton::clicked, this,
            [this] { open(&BranchesViewModel::openInTerminal, FolderOpenFailure::Kind::noTerminal); });
    column->addWidget(buttons);
    m_note = new FolderOpenNote(TextStyle::caption());
    column->addWidget(m_note);
    m_content = new CardColumn;
    column->addWidget(m_content);
    return details;
}

void LeftoverCopyCard::open(void (BranchesViewModel::*action)(const QString&, std::function<void()>),
                            FolderOpenFailure::Kind kind) {
    const QString folder = CardPaths::repositoryFolder(m_copy.repository.id);
    (m_model->*action)(folder, m_note ? m_note->sayIfNotOpened(FolderOpenFailure{kind, folder}.message())
                                      : std::function<void()>());
}

} // namespace tallix
