#include "ui/cleanup/StorageActionsView.h"
#include "ui/cleanup/CleanupKit.h"
#include "ui/drawing/FirstFitLayout.h"
#include "ui/drawing/PlainToolTip.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallix {

namespace {

using CleanupKit::Tint;

} // namespace

StorageActionsView::StorageActionsView(Actions actions, AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_headline = CleanupKit::text(QString(), CleanupKit::font(17, QFont::DemiBold, true), Tint::primary,
                                  m_appearance, 3);
    column->addWidget(m_headline);
    m_detail = CleanupKit::text(QString(), TextStyle::callout(), Tint::secondary, m_appearance, 4);
    m_detail->setToolTipShowsText(true);
    column->addWidget(m_detail);
    // Git's lines, to select and copy.
    m_problems = new QLabel;
    m_problems->setObjectName(QStringLiteral("problems"));
    m_problems->setTextFormat(Qt::PlainText);
    m_problems->setWordWrap(true);
    m_problems->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_problems->setFont(TextStyle::callout());
    const auto tintProblems = [this] {
        QPalette orange = m_problems->palette();
        orange.setColor(QPalette::WindowText, CleanupKit::colour(Tint::orange, m_appearance->colorScheme()));
        m_problems->setPalette(orange);
    };
    tintProblems();
    connect(m_appearance, &AppearanceSource::changed, m_problems, tintProblems);
    m_problems->setVisible(false);
    column->addWidget(m_problems);
    column->addSpacing(4);
    m_buttonBox = new QWidget;
    m_buttonLayout = new FirstFitLayout(8, m_buttonBox);
    column->addWidget(m_buttonBox);
}

void StorageActionsView::display(const StorageActions& panel) {
    m_panel = panel;
    CleanupKit::setText(m_headline, panel.headline());
    const QString detail = panel.detail();
    CleanupKit::setText(m_detail, detail);
    const std::optional<QString> problems = panel.problems();
    // At most three lines; the whole text is the tooltip.
    QStringList lines = problems.value_or(QString()).split(u'\n');
    m_problems->setText(lines.mid(0, 3).join(u'\n'));
    PlainToolTip::set(m_problems, problems.value_or(QString()));
    m_problems->setVisible(problems.has_value());

    const QList<StorageActions::Button> buttons = panel.buttons();
    if (buttons != m_shownButtons) {
        m_shownButtons = buttons;
        // Later: the pressed button may be the one asking for this.
        for (QPushButton* button : std::as_const(m_buttons)) {
            m_buttonLayout->removeWidget(button);
            button->hide();
            button->deleteLater();
        }
        m_buttons.clear();
        for (const StorageActions::Button& spec : buttons) {
            QPushButton* button = CleanupKit::button(spec.title, m_buttonBox);
            button->setEnabled(spec.enabled);
            if (!spec.help.isEmpty())
                button->setToolTip(spec.help);
            if (spec.prominent) {
                CleanupKit::tint(button, SystemColors::blue(m_appearance->colorScheme()), Qt::white);
            }
            button->setMinimumHeight(32);
            connect(button, &QPushButton::clicked, this, [this, kind = spec.kind] { press(kind); });
            m_buttonLayout->addWidget(button);
            m_buttons.append(button);
        }
    }
    m_buttonBox->setVisible(!buttons.isEmpty());
}

void StorageActionsView::press(StorageActions::Button::Kind kind) {
    using Kind = StorageActions::Button::Kind;
    switch (kind) {
    case Kind::stop:
        if (m_actions.stop)
            m_actions.stop();
        return;
    case Kind::undo:
        if (const auto cleared = m_panel.clearedMessage(); cleared && m_actions.undo)
            m_actions.undo(cleared->undoable);
        return;
    case Kind::reviewRest:
    case Kind::review:
        if (m_actions.review)
            m_actions.review();
        return;
    case Kind::done:
        if (m_actions.done)
            m_actions.done();
        return;
    }
}

QString StorageActionsView::headline() const {
    return m_headline->text();
}

QString StorageActionsView::detail() const {
    return m_detail->text();
}

QString StorageActionsView::problems() const {
    return m_problems->isHidden() ? QString() : m_problems->text();
}

} // namespace tallix
