#pragma once
// The dashed box that says why a lane (or the whole section) shows nothing: the sentence in
// the callout style, 12 points inside a rounded, dashed outline across the full width.
#include "core/appearance/AppearanceSource.h"

#include <QWidget>

namespace tallix {

class PlainTextView;

class LaneEmpty : public QWidget {
    Q_OBJECT
  public:
    LaneEmpty(const QString& text, AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    AppearanceSource* m_appearance;
    PlainTextView* m_text;
};

} // namespace tallix
