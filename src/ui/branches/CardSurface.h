#pragma once
// The frame every card of the branches section shares: 8 points above and below its
// content, a hairline over its top edge, and a faint shade while it is open. Folded, it is
// its header alone; open, the header, a divider and the details below, which unfold and
// fold with the spring (at once under Reduce Motion) and exist only while open or folding.
#include "core/appearance/AppearanceSource.h"

#include <QPointer>
#include <QWidget>

#include <QVariantAnimation>
class QVBoxLayout;

namespace tallix {

class CardSurface : public QWidget {
    Q_OBJECT
  public:
    explicit CardSurface(AppearanceSource* appearance, QWidget* parent = nullptr);
    ~CardSurface() override;

    AppearanceSource* appearance() const { return m_appearance; }
    bool isExpanded() const { return m_isExpanded; }
    // Unfolding builds the details (makeDetails); folding drops them once folded. Without
    // animated (a card that arrives open) the change is immediate.
    void setExpanded(bool expanded, bool animated = true);
    // The details while open or folding; null when folded.
    QWidget* details() const { return m_details; }
    // Whether a fold is moving.
    bool isFolding() const { return m_animation; }

    // The fold's divider with 9 points above and below, for cards that draw it themselves.
    static QWidget* makeDivider(AppearanceSource* appearance);

  protected:
    // The header: placed once, above everything.
    void setHeader(QWidget* header);
    // Builds the details shown below the divider while open.
    virtual QWidget* makeDetails() = 0;
    // The details were dropped.
    virtual void detailsDropped() {}

    void paintEvent(QPaintEvent* event) override;

  private:
    AppearanceSource* m_appearance;
    QVBoxLayout* m_layout;
    QWidget* m_header = nullptr;
    bool m_isExpanded = false;
    QPointer<QWidget> m_fold; // divider and details
    QPointer<QWidget> m_details;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace tallix
