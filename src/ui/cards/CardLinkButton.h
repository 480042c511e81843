#pragma once
// A button that reads as a link: its title in the link colour, a pointing hand over it.
#include "core/appearance/AppearanceSource.h"

#include <QAbstractButton>

namespace tallix {

class CardLinkButton : public QAbstractButton {
    Q_OBJECT
  public:
    CardLinkButton(const QString& title, AppearanceSource* appearance, QWidget* parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    AppearanceSource* m_appearance;
};

// The hairline between a card's sections.
class CardDivider : public QWidget {
    Q_OBJECT
  public:
    explicit CardDivider(AppearanceSource* appearance, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(1, 1); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    AppearanceSource* m_appearance;
};

} // namespace tallix
