#include "ui/cards/CardLabel.h"
#include "ui/drawing/SystemColors.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tallix {

namespace {

constexpr int wrapFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

} // namespace

CardLabel::CardLabel(QString text, QFont font, AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setFont(font);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(m_text);
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
}

void CardLabel::setTone(Tone tone) {
    m_tone = tone;
    update();
}

void CardLabel::setColor(std::function<QColor(ColorScheme)> colour) {
    m_colour = std::move(colour);
    update();
}

void CardLabel::setElideMode(Qt::TextElideMode mode) {
    m_elideMode = mode;
    update();
}

void CardLabel::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

QColor CardLabel::color() const {
    const ColorScheme scheme = m_appearance->colorScheme();
    if (m_colour)
        return m_colour(scheme);
    return m_tone == Tone::primary ? SystemColors::primary(scheme) : SystemColors::secondary(scheme);
}

QString CardLabel::shownText() const {
    return QFontMetricsF(font()).elidedText(m_text, m_elideMode, width());
}

QSize CardLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height())));
}

QSize CardLabel::minimumSizeHint() const {
    const QFontMetricsF metrics(font());
    const double ellipsis = metrics.horizontalAdvance(QStringLiteral("\u2026"));
    const double whole = metrics.horizontalAdvance(m_text);
    return QSize(int(std::ceil(std::min(ellipsis, whole))), int(std::ceil(metrics.height())));
}

void CardLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color());
    painter.drawText(rect(), int(m_alignment) | Qt::TextSingleLine, shownText());
}

CardParagraph::CardParagraph(QString text, QFont font, AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setFont(font);
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(m_text);
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
}

int CardParagraph::heightForWidth(int width) const {
    const QRect bounds =
        QFontMetrics(font()).boundingRect(QRect(0, 0, std::max(width, 1), 100000), wrapFlags, m_text);
    return bounds.height();
}

QSize CardParagraph::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(std::min(metrics.horizontalAdvance(m_text), 260), heightForWidth(260));
}

QSize CardParagraph::minimumSizeHint() const {
    return QSize(0, QFontMetrics(font()).height());
}

void CardParagraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(SystemColors::secondary(m_appearance->colorScheme()));
    painter.drawText(rect(), wrapFlags, m_text);
}

} // namespace tallix
