#include "ui/branches/ProgressRow.h"
#include "ui/drawing/BusyIndicator.h"
#include "ui/drawing/PlainTextView.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"

#include <QHBoxLayout>

namespace tallix {

ProgressRow::ProgressRow(const QString& text, AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new BusyIndicator(appearance));
    m_text = new PlainTextView(
        TextBlock(text, TextStyle::caption()),
        [](ColorScheme scheme) { return SystemColors::secondary(scheme); }, appearance);
    m_text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString ProgressRow::text() const {
    return m_text->text();
}

void ProgressRow::setText(const QString& text) {
    m_text->setText(TextBlock(text, TextStyle::caption()));
}

} // namespace tallix
