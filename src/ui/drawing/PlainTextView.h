#pragma once
// A text shown exactly as given (never as markup): on at most a number of lines, cut with
// an ellipsis when it does not fit, in a colour of the current scheme. Its tooltip, when
// asked for, is the whole text, also shown literally. Assistive tools read the whole text
// (PlainTextAccessible).
#include "core/appearance/AppearanceSource.h"
#include "ui/drawing/TextBlock.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

namespace tallix {

class PlainTextView : public QWidget {
    Q_OBJECT
  public:
    using Colour = std::function<QColor(ColorScheme)>;

    PlainTextView(TextBlock text, Colour colour, AppearanceSource* appearance, QWidget* parent = nullptr);

    const QString& text() const { return m_text.text(); }
    const TextBlock& block() const { return m_text; }
    // Changes nothing when equal.
    void setText(TextBlock text);
    void setColour(Colour colour);
    QColor colour() const;
    // The whole text as tooltip; only shown when it is cut unless always is set.
    void setToolTipShowsText(bool always);
    // A help tag of its own (the full path behind a shortened one), always shown.
    void setHelp(const QString& help);
    const std::optional<QString>& help() const { return m_help; }
    // The lines as drawn at the current width.
    QStringList shownLines() const { return m_text.lines(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The height of the lines at the width the view has (on one line before it has one).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    int shownHeight() const;

    TextBlock m_text;
    Colour m_colour;
    AppearanceSource* m_appearance;
    bool m_toolTipAlways = false;
    std::optional<QString> m_help;
};

} // namespace tallix
