#pragma once
// The resource ocean's bands: one per paperweight layer with bytes, from the sea line down,
// each as deep as its share, the free part last and the last band always reaching the bottom.
// Also the colours, the label placement, the shader's data and the layer under a point.
#include "core/paperweights/PaperweightConfiguration.h"
#include "core/weather/ResourceOceanRenderData.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace tallix {

struct ResourceOceanLayout {
    struct Band {
        PaperweightLayer layer;
        double start = 0; // depth fractions: 0 at the sea line, 1 at the bottom
        double end = 1;
        friend bool operator==(const Band&, const Band&) = default;
    };

    QList<Band> bands;

    explicit ResourceOceanLayout(const PaperweightConfiguration& configuration);

    // The layer under a point of a view of this size whose sea line is at `surface` there.
    std::optional<PaperweightLayer> layer(QPointF point, QSizeF size, double surface) const;

    // The configuration's layers followed by its free layer: what the page can select.
    static QList<PaperweightLayer> selectableLayers(const PaperweightConfiguration& configuration);
    // 0xRRGGBB; the ocean's own colours for the free and other layers.
    static quint32 bandColor(const PaperweightLayer& layer);
    // What the layer's rows say (PaperweightLayer::amountText).
    static QString sizeText(const PaperweightLayer& layer);
};

struct ResourceOceanLabelLayout {
    struct Placement {
        QString layerID;
        QRectF frame;
        QPointF anchor;
        friend bool operator==(const Placement&, const Placement&) = default;
    };

    QList<Placement> placements;

    // Labels inside the water, the selected layer's first, kept off each other and below the
    // sea line under them.
    ResourceOceanLabelLayout(const ResourceOceanLayout& ocean, QSizeF size,
                             const QHash<QString, QSizeF>& textSizes, const QString& selectedLayerID,
                             const std::function<double(double)>& surface);
};

// The shader's bands (the deepest merged by thickness beyond 16) and the sea line at 65 columns.
ResourceOceanRenderData makeResourceOceanRenderData(const PaperweightConfiguration& configuration,
                                                    QSizeF size,
                                                    const std::function<double(double)>& surface);

} // namespace tallix
