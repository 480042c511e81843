#pragma once
// A label: a symbol before a line of text, both in one tint (the text's made readable).
#include "core/appearance/AppearanceSource.h"
#include "ui/cleanup/CleanupKit.h"

#include <QWidget>

namespace tallix {

class SymbolLabel : public QWidget {
    Q_OBJECT
  public:
    SymbolLabel(const QString& symbol, const QString& text, const QFont& font, CleanupKit::Tint tint,
                AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    QString text() const;
    void set(const QString& symbol, const QString& text, CleanupKit::Tint tint);

  private:
    class Mark;

    QString m_symbol;
    CleanupKit::Tint m_tint;
    AppearanceSource* m_appearance;
    Mark* m_mark = nullptr;
    PlainTextView* m_text = nullptr;
};

} // namespace tallix
