#include "ui/paperweights/PaperweightShipPicker.h"
#include "core/paperweights/PaperweightShipCollection.h"
#include "ui/cards/CardAccessibility.h"
#include "ui/drawing/PlainToolTip.h"
#include "ui/drawing/SystemColors.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>

namespace tallix {

namespace {

// Menus read "&" as a mnemonic marker; the titles mean the character.
QString menuText(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

PaperweightShipPicker::PaperweightShipPicker(std::function<void(PaperweightShipKind)> choose,
                                             AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_choose(std::move(choose)),
      m_appearance(appearance ? appearance : AppearanceSource::shared()),
      m_label(new QLabel(QStringLiteral("Ship"))), m_button(new QToolButton), m_menu(new QMenu(this)) {
    setMaximumWidth(400);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_label->setTextFormat(Qt::PlainText);
    row->addWidget(m_label, 0, Qt::AlignVCenter);

    m_button->setObjectName(QStringLiteral("shipPicker"));
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_button->setMinimumWidth(40);
    m_button->setMenu(m_menu);
    PlainToolTip::set(
        m_button,
        QStringLiteral("Choose a ship for this ocean. Memory and Storage remember their own choices."));
    row->addWidget(m_button, 1, Qt::AlignVCenter);

    for (const PaperweightShipCollection collection : PaperweightShipCollectionCoding::all()) {
        QMenu* submenu = m_menu->addMenu(menuText(PaperweightShipCollectionCoding::title(collection)));
        submenu->setObjectName(PaperweightShipCollectionCoding::rawValue(collection));
        for (const PaperweightShipKind kind : PaperweightShipCollectionCoding::ships(collection)) {
            QAction* entry = submenu->addAction(menuText(PaperweightShipKindCoding::title(kind)));
            entry->setObjectName(PaperweightShipKindCoding::rawValue(kind));
            connect(entry, &QAction::triggered, this, [this, kind] {
                if (m_choose)
                    m_choose(kind);
            });
            m_actions.insert(kind, entry);
        }
    }
    auto tint = [this] {
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::WindowText, SystemColors::secondary(m_appearance->colorScheme()));
        m_label->setPalette(palette);
    };
    tint();
    connect(m_appearance, &AppearanceSource::changed, this, tint);
    setSelected(m_selected);
}

void PaperweightShipPicker::setSelected(PaperweightShipKind kind) {
    if (QAction* old = m_actions.value(m_selected)) {
        old->setChecked(false);
        old->setCheckable(false);
    }
    m_selected = kind;
    if (QAction* now = m_actions.value(kind)) {
        now->setCheckable(true);
        now->setChecked(true);
    }
    const QString title = PaperweightShipKindCoding::title(kind);
    CardAccessibility::describe(m_button, QAccessible::ButtonMenu,
                                QStringLiteral("Ship in the resource ocean"), title);
    showTitle();
}

QString PaperweightShipPicker::shownTitle() const {
    return m_button->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
}

void PaperweightShipPicker::showTitle() {
    // The room the button leaves for its text beside the menu arrow and the margins.
    QStyleOptionToolButton option;
    option.initFrom(m_button);
    option.features = QStyleOptionToolButton::HasMenu;
    option.text = QStringLiteral("M");
    const QSize padding =
        m_button->style()->sizeFromContents(QStyle::CT_ToolButton, &option, QSize(0, 0), m_button);
    const int indicator = m_button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, m_button);
    const int room = std::max(0, m_button->width() - padding.width() - indicator - 4);
    const QString title = PaperweightShipKindCoding::title(m_selected);
    m_button->setText(menuText(m_button->fontMetrics().elidedText(title, Qt::ElideMiddle, room)));
}

void PaperweightShipPicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    showTitle();
}

void PaperweightShipPicker::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        showTitle();
}

} // namespace tallix
