#pragma once
// A row of buttons, one per layer of the front paperweight and then its free layer: a dot in
// the layer's colour, its title and its amount. Pressing one selects that layer.
#include "core/appearance/AppearanceSource.h"
#include "core/paperweights/PaperweightConfiguration.h"

#include <QList>
#include <QScrollArea>

#include <functional>

class QHBoxLayout;

namespace tallix {

class BorderedButton;

class OceanLayerRow : public QScrollArea {
    Q_OBJECT
  public:
    explicit OceanLayerRow(std::function<void(const QString& layerID)> select,
                           AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    void display(const PaperweightConfiguration& front, const QString& selectedLayerID);

    // The buttons' layer ids, titles and amounts as shown, in order.
    QStringList layerIDs() const;
    BorderedButton* button(const QString& layerID) const;
    QString caption(const QString& layerID) const;
    QColor dot(const QString& layerID) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  private:
    struct Shown {
        PaperweightLayer layer;
        BorderedButton* button = nullptr;
    };

    std::function<void(const QString&)> m_select;
    AppearanceSource* m_appearance;
    QWidget* m_strip = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    QList<Shown> m_shown;
};

} // namespace tallix
