#pragma once
// Plain text the user can select and copy, on at most a number of lines, cut with an
// ellipsis when it does not fit the width it is given.
#include "ui/drawing/TextBlock.h"

#include <QLabel>

namespace tallix {

class SelectableText : public QLabel {
    Q_OBJECT
  public:
    SelectableText(const QString& text, const QFont& font, int maxLines, Qt::TextElideMode elide,
                   QWidget* parent = nullptr);

    const QString& fullText() const { return m_block.text(); }
    void setColour(const QColor& colour);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    TextBlock m_block;
};

} // namespace tallix
