#include "ui/drawing/SmallButton.h"
#include "ui/drawing/TextStyle.h"

namespace tallix {

SmallButton::SmallButton(const QString& title, QWidget* parent) : QPushButton(parent) {
    setFont(TextStyle::caption());
    setTitle(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString SmallButton::title() const {
    QString shown = text();
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return shown;
}

void SmallButton::setTitle(const QString& title) {
    QString escaped = title;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (escaped != text())
        setText(escaped);
}

} // namespace tallix
