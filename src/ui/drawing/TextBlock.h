#pragma once
// Plain text laid out in a width and painted: wrapped onto at most a number of lines, the
// last one cut with an ellipsis (at its end or in its middle) when the text does not fit.
// Never read as markup. Keeps the lines of the last width it was asked about, and the
// heights of the last few.
#include <QFont>
#include <QString>
#include <QStringList>

#include <array>

class QColor;
class QPainter;
class QPointF;

namespace tallix {

class TextBlock {
  public:
    TextBlock() = default;
    // maxLines 0: as many lines as the text needs.
    TextBlock(QString text, QFont font, int maxLines = 1, Qt::TextElideMode elide = Qt::ElideRight);

    const QString& text() const { return m_text; }
    const QFont& font() const { return m_font; }
    int maxLines() const { return m_maxLines; }
    Qt::TextElideMode elideMode() const { return m_elide; }
    bool isEmpty() const { return m_text.isEmpty(); }

    int height(int width) const;
    // The lines shown at width, the last one possibly cut.
    const QStringList& lines(int width) const;
    bool isCut(int width) const;
    // The width of the text on one line, uncut.
    int naturalWidth() const;
    int lineHeight() const;

    void paint(QPainter& painter, const QPointF& topLeft, int width, const QColor& colour) const;

    friend bool operator==(const TextBlock& a, const TextBlock& b) {
        return a.m_text == b.m_text && a.m_font == b.m_font && a.m_maxLines == b.m_maxLines &&
               a.m_elide == b.m_elide;
    }

  private:
    void layOut(int width) const;

    QString m_text;
    QFont m_font;
    int m_maxLines = 1;
    Qt::TextElideMode m_elide = Qt::ElideRight;

    mutable int m_width = -1;
    mutable QStringList m_lines;
    mutable bool m_cut = false;
    // Layouts ask for the heights at several widths in turn (size hint, minimum, actual):
    // the last few are kept so they do not lay the text out again each time.
    struct Height {
        int width = -1;
        int height = 0;
    };
    mutable std::array<Height, 4> m_heights{};
    mutable int m_nextHeight = 0;
};

} // namespace tallix
