#pragma once
// A small turning indicator and a caption beside it, at its natural size: what the scanner
// is doing ("Checking 3 of 10…"), or that tool storage is being measured.
#include "core/appearance/AppearanceSource.h"

#include <QWidget>

namespace tallix {

class PlainTextView;

class ProgressRow : public QWidget {
    Q_OBJECT
  public:
    ProgressRow(const QString& text, AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

  private:
    PlainTextView* m_text;
};

} // namespace tallix
