#include "ui/main/QuotaWindowLine.h"

#include "ui/drawing/SystemColors.h"
#include "ui/main/MainTypeScale.h"
#include "ui/settings/SettingsStyle.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tallix {

namespace {

// The design's columns, which hold their texts at the default caption font; at a larger
// desktop font they grow to hold the tag, and the widest percentage ("100% left").
constexpr int designTagWidth = 30;
constexpr int designPercentWidth = 55;

int tagColumnWidth(const QLabel* tag) {
    return std::max(designTagWidth,
                    static_cast<int>(std::ceil(QFontMetricsF(tag->font()).horizontalAdvance(tag->text()))));
}

int percentColumnWidth(const QLabel* percent) {
    // Wide enough for every value a line can show: a cut first digit reads as another number
    // ("53% left" for 63 %).
    const QFontMetricsF metrics(percent->font());
    qreal widest = metrics.horizontalAdvance(QuotaWindowLine::percentText(std::nan("")));
    for (int value = 0; value <= 100; ++value)
        widest = std::max(widest, metrics.horizontalAdvance(QuotaWindowLine::percentText(value)));
    return std::max(designPercentWidth, static_cast<int>(std::ceil(widest)));
}

} // namespace

QuotaBar::QuotaBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void QuotaBar::setValue(double remainingPercent, QColor tint) {
    m_value = std::isfinite(remainingPercent) ? std::clamp(remainingPercent, 0.0, 100.0) : 0;
    m_tint = tint;
    update();
}

QSize QuotaBar::sizeHint() const {
    return {120, 6};
}

QSize QuotaBar::minimumSizeHint() const {
    return {24, 6};
}

void QuotaBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const ColorScheme scheme = AppearanceSource::shared()->colorScheme();
    const QRectF track(0, (height() - 4) / 2.0, width(), 4);
    painter.setBrush(SystemColors::withOpacity(SystemColors::primary(scheme), 0.1));
    painter.drawRoundedRect(track, 2, 2);
    if (m_value <= 0)
        return;
    QRectF fill = track;
    fill.setWidth(std::max(track.height(), track.width() * m_value / 100));
    painter.setBrush(m_tint);
    painter.drawRoundedRect(fill, 2, 2);
}

QuotaWindowLine::QuotaWindowLine(const QuotaWindowSnapshot& window, const QString& toolName,
                                 const QString& displayName, QWidget* parent)
    : QWidget(parent), m_window(window) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_tag =
        SettingsStyle::label(window.typeTag(), SettingsStyle::Size::caption, SettingsStyle::Tint::secondary);
    m_tag->setObjectName(QStringLiteral("typeTag"));
    m_tag->setFixedWidth(tagColumnWidth(m_tag));
    m_tag->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    row->addWidget(m_tag);

    m_bar = new QuotaBar;
    m_bar->setAccessibleName(toolName + u' ' + displayName + u' ' + window.typeTag() +
                             QStringLiteral(" remaining"));
    row->addWidget(m_bar, 1, Qt::AlignVCenter);

    m_percent = SettingsStyle::label(percentText(window.remainingPercent), SettingsStyle::Size::caption);
    m_percent->setObjectName(QStringLiteral("percentLeft"));
    m_percent->setFont(MainTypeScale::monospacedDigits(MainTypeScale::caption()));
    m_percent->setFixedWidth(percentColumnWidth(m_percent));
    m_percent->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    row->addWidget(m_percent);

    applyTint();
    connect(AppearanceSource::shared(), &AppearanceSource::changed, this, &QuotaWindowLine::applyTint);
}

void QuotaWindowLine::applyTint() {
    m_bar->setValue(m_window.remainingPercent,
                    tint(m_window.remainingPercent, AppearanceSource::shared()->colorScheme()));
}

QColor QuotaWindowLine::tint(double r, ColorScheme scheme) {
    if (r <= 10)
        return SystemColors::rgb(0.72, 0, 0.04);
    if (r <= 20)
        return SystemColors::red(scheme);
    if (r <= 40)
        return SystemColors::orange(scheme);
    if (r <= 60)
        return SystemColors::green(scheme);
    return SystemColors::blue(scheme);
}

void QuotaWindowLine::setTagWidth(int width) {
    m_tag->setFixedWidth(width);
}

QString QuotaWindowLine::percentText(double remainingPercent) {
    // A reading outside the usage model's range has no whole number to show.
    if (!std::isfinite(remainingPercent))
        return QStringLiteral("\u2013% left");
    return QString::number(static_cast<long long>(std::trunc(remainingPercent))) + QStringLiteral("% left");
}

} // namespace tallix
