#pragma once
// The frame of the leftover copy, not-checked, unreadable and safe group cards: a plain
// fold button whose label is a column of lines with the chevron at its top trailing corner
// (28 points kept free for it), on the card surface; open, the card's own details.
#include "ui/branches/CardSurface.h"
#include "ui/drawing/PlainTextView.h"

#include <QString>

class QVBoxLayout;

namespace tallix {

class FoldChevron;
class PlainButton;
class TextBlock;

class FolderCard : public CardSurface {
    Q_OBJECT
  public:
    FolderCard(AppearanceSource* appearance, std::function<void()> toggle, QWidget* parent = nullptr);

    PlainButton* foldButton() const { return m_button; }
    // Folds or unfolds, the chevron springing along; the header's spoken value follows.
    void setFolded(bool expanded, bool animated = true);

  protected:
    // The lines of the folded summary, top to bottom.
    QVBoxLayout* lines() const { return m_lines; }
    PlainTextView* addLine(const TextBlock& text, std::function<QColor(ColorScheme)> colour);
    // A size bar of share 0 (only its faint track), 2 points above and below.
    void addTrack();
    // Sets the fold button's spoken name, hint (optional) and value.
    void describe(const QString& name, const QString& foldedHint = {}, const QString& openHint = {});

  private:
    PlainButton* m_button;
    QVBoxLayout* m_lines;
    FoldChevron* m_chevron;
    QString m_name;
    QString m_foldedHint;
    QString m_openHint;
};

} // namespace tallix
