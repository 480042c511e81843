#include "ui/cleanup/CleanupKit.h"
#include "ui/drawing/SystemColors.h"
#include "ui/icons/SymbolIcon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

namespace tallix::CleanupKit {

QColor colour(Tint tint, ColorScheme scheme) {
    switch (tint) {
    case Tint::primary:
        break;
    case Tint::secondary:
        return SystemColors::secondary(scheme);
    case Tint::orange:
        return SystemColors::orange(scheme);
    case Tint::accent:
        return SystemColors::blue(scheme);
    }
    return SystemColors::primary(scheme);
}

PlainTextView::Colour colourOf(Tint tint) {
    return [tint](ColorScheme scheme) { return colour(tint, scheme); };
}

PlainTextView* text(const QString& text, const QFont& font, Tint tint, AppearanceSource* appearance,
                    int maxLines, Qt::TextElideMode elide) {
    return new PlainTextView(TextBlock(text, font, maxLines, elide), colourOf(tint), appearance);
}

void setText(PlainTextView* view, const QString& text) {
    const TextBlock& block = view->block();
    // The block's own settings are kept; only its text changes.
    view->setText(TextBlock(text, block.font(), block.maxLines(), block.elideMode()));
}

QFont font(double points, QFont::Weight weight, bool rounded) {
    QFont font = QGuiApplication::font();
    // Our point sizes are the Mac's at a 13-point body; the desktop's body scales them.
    const double body = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    font.setPointSizeF(points * body / 13.0);
    font.setWeight(weight);
    if (rounded)
        font.setFamilies({QStringLiteral("Nunito"), QStringLiteral("Comfortaa"), font.family()});
    return font;
}

QIcon symbol(const QString& name, const QColor& colour, int side) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    SymbolIcon::paint(painter, QRectF(0, 0, side, side), name, colour);
    painter.end();
    return QIcon(pixmap);
}

QPushButton* button(const QString& title, QWidget* parent) {
    auto* made = new QPushButton(parent);
    made->setAutoDefault(false);
    made->setDefault(false);
    setTitle(made, title);
    return made;
}

void setTitle(QAbstractButton* button, const QString& title) {
    QString escaped = title;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (escaped != button->text())
        button->setText(escaped);
}

void tint(QPushButton* button, const QColor& background, const QColor& text) {
    QPalette palette = button->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        if (background.isValid())
            palette.setColor(group, QPalette::Button, background);
        palette.setColor(group, QPalette::ButtonText, text);
    }
    button->setPalette(palette);
}

QString title(const QAbstractButton* button) {
    QString shown = button->text();
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return shown;
}

} // namespace tallix::CleanupKit
