// Masts, painted square sails, crow's nests, rigging and masthead flags.
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <numbers>

namespace tallix::PaperweightShipFactory {

namespace {

void rope(SceneNode& parent, const QVector3D& from, const QVector3D& to, double radius) {
    cable(parent, {from, to}, radius, paint(QStringLiteral("#786752"), 0.88));
}

struct SailRow {
    double width;
    double y;
    double height;
};

SailRow sailRow(int rows, int r, double span, double mastHeight) {
    const double h = mastHeight;
    if (rows == 3)
        return {span - 1.5 * r, h * (0.27 * r + 0.19) + 5.8, 0.22 * h};
    if (rows == 1)
        return {span - 2.2 * r, 0.48 * h + 5.8, 0.49 * h};
    if (r == 0)
        return {span, 0.3 * h + 5.8, 0.35 * h};
    return {span - 2.2 * r, 0.69 * h + 5.8, 0.25 * h};
}

} // namespace

std::shared_ptr<Material> pirateSailMaterial(const QImage& canvas, const QString& cloth, double roughness) {
    auto material = textured(canvas, roughness);
    if (canvas.isNull())
        material->diffuseColor = color(cloth);
    return material;
}

void pirateRig(SceneNode& node, const QList<PirateMast>& masts, const QString& cloth,
               const std::optional<QString>& stripe, bool strawHat, int rows,
               std::optional<PirateEmblem> emblem, std::optional<double> span) {
    const auto wood = paint(QStringLiteral("#61432d"), 0.55);
    if (masts.isEmpty())
        return;
    const qsizetype middle = (masts.size() - 1) / 2;
    const std::optional<PirateEmblem> sailEmblem = strawHat ? PirateEmblem::strawHatSkull : emblem;
    const double s = span ? *span : masts.size() >= 3 ? 8.6 : rows == 1 ? 12.3 : 11.0;
    // One call paints at most two distinct canvases (with and without the emblem); each is
    // painted once and its pixels shared, while every sail keeps a material of its own.
    std::optional<QImage> plainCanvas;
    std::optional<QImage> emblemCanvas;
    const auto canvas = [&](bool withEmblem) -> const QImage& {
        std::optional<QImage>& picture = withEmblem ? emblemCanvas : plainCanvas;
        if (!picture)
            picture = pirateCanvas(cloth, stripe, withEmblem ? sailEmblem : std::nullopt);
        return *picture;
    };

    for (qsizetype i = 0; i < masts.size(); ++i) {
        const double x = masts[i].x;
        const double h = masts[i].height;
        placedPart(node, modernCone(0.42, 0.52, h), wood, at(x, 0.5 * h + 4.5, 0));
        for (int r = 0; r < rows; ++r) {
            const SailRow row = sailRow(rows, r, s, h);
            const QImage& picture = canvas(i == middle && r == 0 && sailEmblem);
            auto material = pirateSailMaterial(picture, cloth);
            auto owned = std::make_unique<SceneNode>();
            owned->name = QStringLiteral("pirate-square-rig-%1-%2").arg(i).arg(r);
            owned->setPosition(at(x, row.y, 0));
            owned->setEulerAngles(QVector3D(0, 1.2207963267948965f, 0));
            SceneNode& sail = *node.addChild(std::move(owned));
            craftedSail(sail, 0, 0, row.width, row.height, material, 0.1 * row.width);
            placedPart(sail, modernCone(0.12, 0.19, row.width + 0.8), wood, at(0, row.height / 2, 0),
                       QVector3D(0, 0, std::numbers::pi_v<float> / 2))
                ->name = QStringLiteral("pirate-square-yard");
            const QVector3D top = at(0, row.height / 2 + 1, 0);
            rope(sail, top, at(-0.49 * row.width, row.height / 2, 0.15), 0.055);
            rope(sail, top, at(0.49 * row.width, row.height / 2, 0.15), 0.055);
        }
        placedPart(node, modernCone(1.4, 1.05, 0.65), wood, at(x, 0.78 * h + 4.5, 0));
        placedPart(node, modernTorus(1.35, 0.13, 18, 6), wood, at(x, 0.78 * h + 4.5 + 0.32, 0),
                   QVector3D(std::numbers::pi_v<float> / 2, 0, 0));
        for (const double side : {-1.0, 1.0}) {
            const double z = 4.2 * side;
            for (const double dx : {-1.6, 1.6})
                rope(node, at(x, 0.83 * h + 4.5, 0), at(x + dx, 4.5, z), 0.055);
            for (int k = 1; k <= 3; ++k) {
                const double t = k / 4.0;
                const double a = 1.6 * (1 - t);
                const double y = 0.65 * h * t + 4.5;
                rope(node, at(x - a, y, z * (1 - t)), at(x + a, y, z * (1 - t)), 0.045);
            }
        }
        const double stayFoot = i == 0 ? -13 : masts[i - 1].x;
        rope(node, at(x, 0.92 * h + 4.5, 0), at(stayFoot, 5, 0), 0.06);
        if (i == masts.size() - 1)
            rope(node, at(x, 0.88 * h + 4.5, 0), at(13.5, 6, 0), 0.06);
        SceneNode* flag = placedPart(node, GeometryBuilders::plane(2.7, 1.7), textured(pirateFlag(), 0.55),
                                     at(x + 1.35, h + 4.5, 0.1));
        PaperweightShipAnimation::tag(flag, PaperweightShipAnimation::Part::flag);
    }
}

} // namespace tallix::PaperweightShipFactory
