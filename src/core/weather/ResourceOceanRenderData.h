#pragma once
// What the shader needs of a resource ocean: up to 16 bands (red, green, blue 0…1 and the
// band's lower boundary as a depth fraction) and the sea line at 65 columns, each a fraction
// of the view height from the top.
#include <QList>

#include <array>

namespace tallix {

struct ResourceOceanRenderData {
    static constexpr int maxLayers = 16;
    static constexpr int surfaceSamples = 65;

    QList<std::array<float, 4>> layers;
    std::array<float, surfaceSamples> surface{};

    friend bool operator==(const ResourceOceanRenderData&, const ResourceOceanRenderData&) = default;
};

} // namespace tallix
