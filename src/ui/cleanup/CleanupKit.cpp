#include "ui/cleanup/CleanupKit.h"
#include "core/system/FolderOpenFailure.h"
#include "ui/drawing/FocusRing.h"
#include "ui/drawing/FolderOpenNote.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"
#include "ui/icons/SymbolIcon.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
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
        return SystemColors::tintedText(SystemColors::orange(scheme), scheme);
    case Tint::accent:
        return SystemColors::tintedText(SystemColors::blue(scheme), scheme);
    }
    return SystemColors::primary(scheme);
}

QColor markColour(Tint tint, ColorScheme scheme) {
    if (tint == Tint::orange)
        return SystemColors::orange(scheme);
    if (tint == Tint::accent)
        return SystemColors::blue(scheme);
    return colour(tint, scheme);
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

QLabel* noFileManagerNote(const QString& folder) {
    auto* note = new FolderOpenNote(TextStyle::callout());
    note->setText(FolderOpenFailure{FolderOpenFailure::Kind::noFileManager, folder}.message());
    return note;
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

namespace {

// Paints a tinted button itself: the style lightens a palette's button colour, dims its text
// and ignores the palette once disabled, which left white titles on pale fills unreadable.
class TintedBezel : public QObject {
  public:
    explicit TintedBezel(QPushButton* button) : QObject(button), m_button(button) {
        button->installEventFilter(this);
    }

    void set(const QColor& background, const QColor& text) {
        m_background = background;
        m_text = text;
        m_button->update();
    }

    // The fill and the title for the button's state; the title always reads at 4.5:1 or more.
    std::pair<QColor, QColor> colours() const {
        QColor fill = m_background.isValid() ? m_background : m_button->palette().color(QPalette::Button);
        QColor title = m_text;
        if (!m_button->isEnabled()) {
            // Disabled reads as grey, never as faint.
            fill = m_background.isValid() ? desaturated(fill) : fill;
            title = m_background.isValid() ? title : desaturated(title);
        } else if (m_button->isDown()) {
            fill = fill.darker(115);
        }
        if (m_background.isValid())
            return {SystemColors::readable(fill, title), title};
        return {fill, SystemColors::readable(title, fill)};
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_button || event->type() != QEvent::Paint)
            return false;
        paint();
        return true;
    }

  private:
    static QColor desaturated(const QColor& colour) {
        float hue = 0, saturation = 0, lightness = 0, alpha = 1;
        colour.getHslF(&hue, &saturation, &lightness, &alpha);
        return QColor::fromHslF(hue, saturation * 0.25f, lightness, alpha);
    }

    void paint() {
        const auto [fill, title] = colours();
        QPainter painter(m_button);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bezel = QRectF(m_button->rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        painter.setPen(m_background.isValid() ? QPen(Qt::NoPen)
                                              : QPen(m_button->palette().color(QPalette::Mid), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(bezel, 5, 5);
        if (FocusRing::shows(m_button))
            FocusRing::paint(painter, QRectF(m_button->rect()), 6,
                             FocusRing::colour(AppearanceSource::shared()->colorScheme()));
        painter.setPen(title);
        painter.setFont(m_button->font());
        painter.drawText(m_button->rect(), Qt::AlignCenter | Qt::TextShowMnemonic, m_button->text());
    }

    QPushButton* m_button;
    QColor m_background;
    QColor m_text;
};

} // namespace

void tint(QPushButton* button, const QColor& background, const QColor& text) {
    auto* bezel = button->findChild<TintedBezel*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bezel)
        bezel = new TintedBezel(button);
    bezel->set(background, text);
}

QString title(const QAbstractButton* button) {
    QString shown = button->text();
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return shown;
}

} // namespace tallix::CleanupKit
