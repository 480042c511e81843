#pragma once
// A row of buttons, one per layer of the front paperweight and then its free layer: a dot in
// the layer's colour, its title and its amount. Pressing one selects that layer. A layer that
// stays keeps its button (and the keyboard focus on it); its texts follow the layer.
#include "core/appearance/AppearanceSource.h"
#include "core/paperweights/PaperweightConfiguration.h"

#include <QList>
#include <QScrollArea>

#include <functional>

class QHBoxLayout;

namespace tallix {

class BorderedButton;
class PlainTextView;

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

    // As tall as the strip of buttons, which follows the font.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    class Dot;
    struct Shown {
        PaperweightLayer layer;
        BorderedButton* button = nullptr;
        Dot* dot = nullptr;
        PlainTextView* title = nullptr;
        PlainTextView* amount = nullptr;
    };

    Shown make(const PaperweightLayer& layer);
    static void fill(Shown& shown, const PaperweightLayer& layer);

    std::function<void(const QString&)> m_select;
    AppearanceSource* m_appearance;
    QWidget* m_strip = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    QList<Shown> m_shown;
    // The strip's height as the page's layout last asked for it.
    mutable int m_height = -1;
};

} // namespace tallix
