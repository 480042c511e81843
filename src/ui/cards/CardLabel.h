#pragma once
// One line of plain text in a hover card: never read as markup, cut with an ellipsis
// (at the end or in the middle) when it does not fit, in the primary or secondary colour
// of the current scheme or a fixed colour.
#include "core/appearance/AppearanceSource.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

namespace tallix {

class CardLabel : public QWidget {
    Q_OBJECT
  public:
    enum class Tone { primary, secondary };

    CardLabel(QString text, QFont font, AppearanceSource* appearance, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    // The text as drawn at the current width.
    QString shownText() const;

    void setTone(Tone tone);
    // A colour of the scheme in place of the tone's.
    void setColor(std::function<QColor(ColorScheme)> colour);
    void setElideMode(Qt::TextElideMode mode);
    void setAlignment(Qt::Alignment alignment);
    QColor color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_text;
    AppearanceSource* m_appearance;
    Tone m_tone = Tone::primary;
    std::function<QColor(ColorScheme)> m_colour;
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// Plain text wrapped onto as many lines as it needs, in the card's secondary colour.
class CardParagraph : public QWidget {
    Q_OBJECT
  public:
    CardParagraph(QString text, QFont font, AppearanceSource* appearance, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_text;
    AppearanceSource* m_appearance;
};

} // namespace tallix
