#pragma once
// How a surface looks. Colours are sRGB; images are premultiplied QImages whose top row is
// v = 0. A material may be shared by several geometries: a change shows on all of them.
#include <QColor>
#include <QImage>

#include <optional>

namespace tallix {

struct Material {
    enum class LightingModel {
        physicallyBased, // lit by the environment image and the lights
        constant,        // the diffuse colour as it is, unlit
    };
    enum class Wrap { clamp, repeat };

    LightingModel lightingModel = LightingModel::physicallyBased;
    // The image wins over the colour when both are set.
    QColor diffuseColor = Qt::white;
    QImage diffuseImage;
    Wrap wrapS = Wrap::clamp;
    Wrap wrapT = Wrap::clamp;
    double roughness = 0.5;
    double metalness = 0.0;
    // Added light, whatever the lighting; black is none.
    QColor emissionColor = Qt::black;
    double emissionIntensity = 1.0;
    // Opacity from the alpha of a colour or an image (image wins), times `transparency`.
    std::optional<QColor> transparentColor;
    QImage transparentImage;
    // See-through parts blend over what is behind them by their alpha.
    double transparency = 1.0;
    bool doubleSided = false;
    bool writesToDepthBuffer = true;

    // Whether it can show anything behind it, so it is drawn with the see-through parts.
    bool isTranslucent() const;
};

} // namespace tallix
