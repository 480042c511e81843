#pragma once
// The small paperweight picture of a rail tile: the configuration's layers as coloured liquid
// bands in a glass tile, 64 × 35 points. A still stand-in until the animated picture with its
// ship exists: it draws the layers at rest and no ship, and ignores the hover.
#include "core/appearance/AppearanceSource.h"
#include "core/paperweights/PaperweightConfiguration.h"

#include <QImage>
#include <QString>
#include <QWidget>

namespace tallix {

class RailPaperweightView : public QWidget {
    Q_OBJECT
  public:
    static constexpr QSize viewSize{64, 35};

    explicit RailPaperweightView(AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    // ship: a ship kind's case name.
    void setContent(const PaperweightConfiguration& configuration, const QString& ship, bool hovered);
    const PaperweightConfiguration& configuration() const { return m_configuration; }

    QSize sizeHint() const override { return viewSize; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void render(qreal ratio);

    AppearanceSource* m_appearance;
    PaperweightConfiguration m_configuration;
    QString m_ship;
    QImage m_picture;
};

} // namespace tallix
