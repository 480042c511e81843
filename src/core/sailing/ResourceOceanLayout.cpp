#include "core/sailing/ResourceOceanLayout.h"

#include "core/format/Formatting.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tallix {

ResourceOceanLayout::ResourceOceanLayout(const PaperweightConfiguration& configuration) {
    const qint64 capacity = configuration.capacityBytes;
    PaperweightLayer free = configuration.freeLayer();
    if (capacity <= 0 || !configuration.freeBytes) {
        bands.append({free, 0, 1});
        return;
    }
    free.bytes = std::max(free.bytes, capacity - std::min(configuration.usedBytes(), capacity));
    QList<PaperweightLayer> layers = configuration.layers;
    layers.append(free);
    qint64 total = 0;
    for (const PaperweightLayer& layer : std::as_const(layers))
        total = PaperweightConfiguration::saturatingAdd(total, layer.bytes);
    const double denominator = double(std::max(total, capacity));
    double u = 0;
    for (const PaperweightLayer& layer : std::as_const(layers)) {
        if (layer.bytes <= 0)
            continue;
        const double end = std::min(u + double(layer.bytes) / denominator, 1.0);
        bands.append({layer, u, end});
        u = end;
    }
    if (!bands.isEmpty())
        bands.last().end = 1;
}

std::optional<PaperweightLayer> ResourceOceanLayout::layer(QPointF point, QSizeF size, double surface) const {
    const double h = size.height();
    if (!(point.x() >= 0 && point.x() <= size.width() && point.y() >= surface && point.y() <= h &&
          surface < h))
        return std::nullopt;
    const double depth = (point.y() - surface) / (h - surface);
    for (const Band& band : bands) {
        if (band.start <= depth && (depth < band.end || band.end == 1))
            return band.layer;
    }
    return std::nullopt;
}

QList<PaperweightLayer> ResourceOceanLayout::selectableLayers(const PaperweightConfiguration& configuration) {
    QList<PaperweightLayer> layers = configuration.layers;
    layers.append(configuration.freeLayer());
    return layers;
}

quint32 ResourceOceanLayout::bandColor(const PaperweightLayer& layer) {
    if (layer.id == QLatin1String("mfree"))
        return 0x63A6BC;
    if (layer.id == QLatin1String("free"))
        return 0x7CC2C6;
    if (layer.id == QLatin1String("other"))
        return 0x447F9C;
    return layer.colorHex;
}

QString ResourceOceanLayout::sizeText(const PaperweightLayer& layer) {
    return layer.amountText();
}

ResourceOceanLabelLayout::ResourceOceanLabelLayout(const ResourceOceanLayout& ocean, QSizeF size,
                                                   const QHash<QString, QSizeF>& textSizes,
                                                   const QString& selectedLayerID,
                                                   const std::function<double(double)>& surface) {
    const double w = size.width();
    const double h = size.height();
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 48 || h <= 24)
        return;
    // Stable: the selected band first, then from the sea line down, ties in band order.
    QList<qsizetype> indices;
    for (qsizetype i = 0; i < ocean.bands.size(); ++i)
        indices.append(i);
    std::sort(indices.begin(), indices.end(), [&](qsizetype a, qsizetype b) {
        const bool aSelected = ocean.bands[a].layer.id == selectedLayerID;
        const bool bSelected = ocean.bands[b].layer.id == selectedLayerID;
        if (aSelected != bSelected)
            return aSelected;
        if (ocean.bands[a].start != ocean.bands[b].start)
            return ocean.bands[a].start < ocean.bands[b].start;
        return a < b;
    });
    QList<ResourceOceanLayout::Band> order;
    for (qsizetype i : std::as_const(indices))
        order.append(ocean.bands[i]);
    auto clear = [this](const QRectF& rect) {
        for (const Placement& placed : std::as_const(placements)) {
            if (rect.intersects(placed.frame.adjusted(-4, -2, 4, 2)))
                return false;
        }
        return true;
    };
    for (const ResourceOceanLayout::Band& band : std::as_const(order)) {
        const auto found = textSizes.constFind(band.layer.id);
        if (found == textSizes.constEnd())
            continue;
        const QSizeF text = *found;
        if (!std::isfinite(text.width()) || !std::isfinite(text.height()) || text.width() <= 0 ||
            text.height() <= 0)
            continue;
        const double lw = std::min(w - 48, std::ceil(text.width()));
        const double lh = std::ceil(text.height());
        QList<double> candidates{24};
        for (const Placement& placed : std::as_const(placements))
            candidates.append(placed.frame.right() + 8);
        candidates.append(w - 24 - lw);
        candidates.append((w - lw) / 2);
        for (const Placement& placed : std::as_const(placements))
            candidates.append(placed.frame.left() - 8 - lw);
        for (int k = 1; k <= 7; ++k)
            candidates.append(24 + (w - 48 - lw) * k / 8);
        bool placedOne = false;
        for (double x : std::as_const(candidates)) {
            if (placedOne)
                break;
            if (x < 24 || x > w - 24 - lw)
                continue;
            const double c = x + lw / 2;
            const double s = surface(c);
            if (!std::isfinite(s))
                continue;
            double lowest = -std::numeric_limits<double>::infinity();
            bool finite = true;
            for (int k = 0; k <= 12 && finite; ++k) {
                const double sample = surface(x + lw * k / 12);
                finite = std::isfinite(sample);
                lowest = std::max(lowest, sample);
            }
            if (!finite)
                continue;
            const double minTop = std::max(lowest + 4, 4.0);
            const double maxTop = h - 6 - lh;
            if (minTop > maxTop)
                continue;
            for (double f : {0.5, 0.25, 0.75}) {
                const double p = std::clamp(band.start + (band.end - band.start) * f, 0.0, 1.0);
                const double y = s + std::max(h - s, 0.0) * p;
                const double top = std::min(std::max(y - lh / 2, minTop), maxTop);
                const QRectF rect(x, top, lw, lh);
                if (clear(rect)) {
                    placements.append({band.layer.id, rect, QPointF(c, y)});
                    placedOne = true;
                    break;
                }
            }
        }
    }
}

ResourceOceanRenderData makeResourceOceanRenderData(const PaperweightConfiguration& configuration,
                                                    QSizeF size,
                                                    const std::function<double(double)>& surface) {
    ResourceOceanRenderData data;
    const ResourceOceanLayout layout(configuration);
    auto vector = [](const ResourceOceanLayout::Band& band, double r, double g, double b) {
        return std::array<float, 4>{float(r), float(g), float(b), float(band.end)};
    };
    auto channels = [](quint32 hex) {
        return std::array<double, 3>{((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0,
                                     (hex & 0xff) / 255.0};
    };
    const qsizetype count = layout.bands.size();
    const qsizetype kept =
        count > ResourceOceanRenderData::maxLayers ? ResourceOceanRenderData::maxLayers - 1 : count;
    for (qsizetype i = 0; i < kept; ++i) {
        const auto c = channels(ResourceOceanLayout::bandColor(layout.bands[i].layer));
        data.layers.append(vector(layout.bands[i], c[0], c[1], c[2]));
    }
    if (count > kept) {
        // The deepest bands as one, its colour weighted by each band's thickness.
        double r = 0, g = 0, b = 0, thickness = 0;
        double previous = layout.bands[kept - 1].end;
        for (qsizetype i = kept; i < count; ++i) {
            const double t = std::max(layout.bands[i].end - previous, 0.0);
            const auto c = channels(ResourceOceanLayout::bandColor(layout.bands[i].layer));
            r += c[0] * t;
            g += c[1] * t;
            b += c[2] * t;
            thickness += t;
            previous = layout.bands[i].end;
        }
        const double d = std::max(thickness, 0.000001);
        data.layers.append({float(r / d), float(g / d), float(b / d), 1.0f});
    }
    const double w = std::isfinite(size.width()) && size.width() > 0 ? size.width() : 0;
    const double h = std::isfinite(size.height()) && size.height() > 0 ? size.height() : 1;
    for (int i = 0; i < ResourceOceanRenderData::surfaceSamples; ++i) {
        const double value = surface(w * i / 64) / h;
        data.surface[size_t(i)] = std::isfinite(value) ? float(std::clamp(value, 0.02, 0.98)) : 0.61f;
    }
    return data;
}

} // namespace tallix
