#include "ui/main/standins/PaperweightShipPicker.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace tallix {

PaperweightShipPicker::PaperweightShipPicker(std::function<void(PaperweightShipKind)> choose, QWidget* parent)
    : QWidget(parent), m_choose(std::move(choose)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new QLabel(QStringLiteral("Ship"));
    label->setTextFormat(Qt::PlainText);
    column->addWidget(label);
    m_menu = new QComboBox;
    m_menu->setObjectName(QStringLiteral("shipPicker"));
    m_menu->setAccessibleName(QStringLiteral("Ship"));
    for (const PaperweightShipKind kind : PaperweightShipKindCoding::all())
        m_menu->addItem(PaperweightShipKindCoding::rawValue(kind), PaperweightShipKindCoding::rawValue(kind));
    connect(m_menu, &QComboBox::activated, this, [this](int index) {
        const std::optional<PaperweightShipKind> kind =
            PaperweightShipKindCoding::fromRawValue(m_menu->itemData(index).toString());
        if (kind && m_choose)
            m_choose(*kind);
    });
    column->addWidget(m_menu);
    setSelected(m_selected);
}

void PaperweightShipPicker::setSelected(PaperweightShipKind kind) {
    m_selected = kind;
    m_menu->setCurrentIndex(std::max(0, m_menu->findData(PaperweightShipKindCoding::rawValue(kind))));
}

} // namespace tallix
