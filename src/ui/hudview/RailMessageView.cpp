#include "ui/hudview/RailMessageView.h"
#include "ui/drawing/PlainToolTip.h"
#include "ui/drawing/SystemColors.h"
#include "ui/hudview/RailIconButton.h"
#include "ui/hudview/RailText.h"
#include "ui/icons/SymbolIcon.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tallix {

namespace {

constexpr double symbolFrame = 34;
constexpr double spacing = 7;
constexpr int rowSpacing = 5;
constexpr int dotSide = 7;

class OrangeDot : public QWidget {
  public:
    OrangeDot(AppearanceSource* appearance, QWidget* parent) : QWidget(parent), m_appearance(appearance) {
        setFixedSize(dotSide, dotSide);
        setAttribute(Qt::WA_TranslucentBackground);
        setAccessibleName(QStringLiteral("Codex is disconnected"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::orange(m_appearance->colorScheme()));
        painter.drawEllipse(QRectF(rect()));
    }

  private:
    AppearanceSource* m_appearance;
};

double titleHeight() {
    return std::ceil(QFontMetricsF(RailText::caption(true)).height());
}

} // namespace

RailMessageView::RailMessageView(Content content, RailIconButton* refreshButton,
                                 RailIconButton* settingsButton, AppearanceSource* appearance,
                                 std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_content(std::move(content)),
      m_appearance(appearance ? appearance : AppearanceSource::shared()), m_refreshButton(refreshButton),
      m_settingsButton(settingsButton) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_refreshButton->setParent(this);
    m_settingsButton->setParent(this);
    m_dot = new OrangeDot(m_appearance, this);
    m_actionButton =
        new RailIconButton(QStringLiteral("arrow.up.forward"), m_appearance, std::move(clock), this);
    m_actionButton->setHelp(m_content.actionTitle);
    m_actionButton->setAccessibleName(m_content.actionTitle);
    connect(m_actionButton, &QAbstractButton::clicked, this, [this] {
        if (m_content.action)
            m_content.action();
    });
    PlainToolTip::set(this, m_content.detail);
    setAccessibleName(m_content.title);
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
}

QRectF RailMessageView::symbolRect() const {
    const double total = symbolFrame + spacing + titleHeight() + spacing + RailIconButton::side;
    const double top = (height() - total) / 2;
    return QRectF((width() - symbolFrame) / 2, top, symbolFrame, symbolFrame);
}

QRectF RailMessageView::titleRect() const {
    return QRectF(0, symbolRect().bottom() + spacing, width(), titleHeight());
}

void RailMessageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int rowWidth = RailIconButton::side * 3 + dotSide + rowSpacing * 3;
    int x = (width() - rowWidth) / 2;
    const int y = static_cast<int>(std::lround(titleRect().bottom() + spacing));
    m_refreshButton->move(x, y);
    x += RailIconButton::side + rowSpacing;
    m_dot->move(x, y + (RailIconButton::side - dotSide) / 2);
    x += dotSide + rowSpacing;
    m_settingsButton->move(x, y);
    x += RailIconButton::side + rowSpacing;
    m_actionButton->move(x, y);
}

void RailMessageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = m_appearance->colorScheme();
    const QRectF symbol = symbolRect();
    const QColor orange = SystemColors::orange(scheme);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::withOpacity(orange, 0.14));
    painter.drawEllipse(symbol);
    SymbolIcon::paint(painter, symbol.adjusted(9, 9, -9, -9), m_content.symbol, orange);
    RailText::drawLine(painter, titleRect(), m_content.title, RailText::caption(true),
                       SystemColors::primary(scheme), 1.0);
}

} // namespace tallix
