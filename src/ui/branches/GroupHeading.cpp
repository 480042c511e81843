#include "ui/branches/GroupHeading.h"
#include "core/format/Formatting.h"
#include "ui/cards/CardAccessibility.h"
#include "ui/drawing/PlainTextView.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"

#include <QHBoxLayout>

namespace tallix {

GroupHeading::GroupHeading(const QString& title, qsizetype count, std::optional<qint64> bytes,
                           AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent) {
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(6);
    const auto secondary = [](ColorScheme scheme) { return SystemColors::secondary(scheme); };
    m_title = new PlainTextView(
        TextBlock(title, TextStyle::headline()),
        [](ColorScheme scheme) { return SystemColors::primary(scheme); }, appearance);
    m_title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A lane heading without bytes sets its count at the headline size; with bytes, the
    // row is in the caption style.
    m_count = new PlainTextView(TextBlock({}, bytes ? TextStyle::caption() : TextStyle::headline()),
                                secondary, appearance);
    m_count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_bytes = new PlainTextView(TextBlock({}, TextStyle::caption()), secondary, appearance);
    m_bytes->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_row->addWidget(m_title, 0, Qt::AlignBaseline);
    m_row->addWidget(m_count, 0, Qt::AlignBottom);
    m_row->addStretch(1);
    m_row->addSpacing(4);
    m_row->addWidget(m_bytes, 0, Qt::AlignBottom);
    m_bytes->setVisible(bytes.has_value());
    set(count, bytes);
}

void GroupHeading::set(qsizetype count, std::optional<qint64> bytes) {
    setAmount(count, bytes ? std::optional<QString>(Formatting::fileCount(*bytes)) : std::nullopt);
}

void GroupHeading::setAmount(qsizetype count, const std::optional<QString>& amount) {
    m_count->setText(TextBlock(QString::number(count), m_count->block().font()));
    m_bytes->setText(TextBlock(amount.value_or(QString()), TextStyle::caption()));
    describe();
}

QString GroupHeading::title() const {
    return m_title->text();
}

QString GroupHeading::countText() const {
    return m_count->text();
}

QString GroupHeading::bytesText() const {
    return m_bytes->text();
}

void GroupHeading::describe() {
    QStringList parts{m_title->text(), m_count->text()};
    if (!m_bytes->text().isEmpty())
        parts.append(m_bytes->text());
    CardAccessibility::describe(this, QAccessible::Heading, parts.join(QStringLiteral(", ")));
}

} // namespace tallix
