#include "ui/cleanup/SymbolLabel.h"
#include "ui/icons/SymbolIcon.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tallix {

class SymbolLabel::Mark : public QWidget {
  public:
    explicit Mark(SymbolLabel* owner, int side) : m_owner(owner) { setFixedSize(side, side); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        SymbolIcon::paint(painter, QRectF(rect()), m_owner->m_symbol,
                          CleanupKit::markColour(m_owner->m_tint, m_owner->m_appearance->colorScheme()));
    }

  private:
    SymbolLabel* m_owner;
};

SymbolLabel::SymbolLabel(const QString& symbol, const QString& text, const QFont& font, CleanupKit::Tint tint,
                         AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_tint(tint),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_mark = new Mark(this, QFontMetrics(font).height());
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    m_text = CleanupKit::text(text, font, tint, m_appearance, 0);
    row->addWidget(m_text, 1);
}

QString SymbolLabel::text() const {
    return m_text->text();
}

void SymbolLabel::set(const QString& symbol, const QString& text, CleanupKit::Tint tint) {
    m_symbol = symbol;
    m_tint = tint;
    CleanupKit::setText(m_text, text);
    m_text->setColour(CleanupKit::colourOf(tint));
    m_mark->update();
}

} // namespace tallix
