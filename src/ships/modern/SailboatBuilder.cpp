// The modern sloop the memory paperweight carries by default.
#include "scene/GeometryBuilders.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipBuilders.h"
#include "ships/toolkit/ShipToolkit.h"

#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipBuilders {

namespace {

using namespace PaperweightShipFactory;

std::shared_ptr<Material> sailboatPaint(const char* hex, double roughness, double metalness,
                                        bool doubleSided = false) {
    auto material = std::make_shared<Material>();
    material->diffuseColor = color(QString::fromLatin1(hex));
    material->roughness = roughness;
    material->metalness = metalness;
    material->doubleSided = doubleSided;
    return material;
}

void addBox(SceneNode& root, double width, double height, double length,
            const std::shared_ptr<Material>& material, const QVector3D& position,
            const QVector3D& euler = {}) {
    auto box = GeometryBuilders::box(width, height, length, 0.12 * std::min({width, height, length}), 2);
    box->setMaterial(material);
    SceneNode* node = root.addChild(box);
    node->setPosition(position);
    node->setEulerAngles(euler);
    node->castsShadow = true;
}

void addCone(SceneNode& root, double top, double bottom, double height,
             const std::shared_ptr<Material>& material, const QVector3D& position) {
    auto cone = GeometryBuilders::cone(top, bottom, height, 24);
    cone->setMaterial(material);
    SceneNode* node = root.addChild(cone);
    node->setPosition(position);
    node->castsShadow = true;
}

// Extruded across the ship and centred on z = 0.
SceneNode* addCentredExtrusion(SceneNode& root, const QPainterPath& outline, double depth, double chamfer,
                               const std::shared_ptr<Material>& material) {
    auto shape = GeometryBuilders::extrusion(outline, depth, chamfer);
    shape->setMaterial(material);
    SceneNode* node = root.addChild(shape);
    node->castsShadow = true;
    const BoundingBox box = shape->boundingBox();
    node->setPosition(QVector3D(0, 0, -(box.min.z() + box.max.z()) / 2));
    return node;
}

std::shared_ptr<Geometry> wheel() {
    constexpr double pi = std::numbers::pi;
    auto geometry = std::make_shared<Geometry>();
    for (int i = 0; i <= 24; ++i) {
        const double theta = 2 * pi * i / 24;
        for (int j = 0; j <= 6; ++j) {
            const double phi = 2 * pi * j / 6;
            const double ring = 0.67 + 0.075 * std::cos(phi);
            geometry->positions.append(QVector3D(float(std::cos(theta) * ring), float(std::sin(theta) * ring),
                                                 float(0.075 * std::sin(phi))));
            geometry->normals.append(QVector3D(float(std::cos(theta) * std::cos(phi)),
                                               float(std::sin(theta) * std::cos(phi)), float(std::sin(phi))));
            geometry->uvs.append(QVector2D(float(i / 24.0), float(j / 6.0)));
        }
    }
    GeometryElement element;
    for (quint32 i = 0; i < 24; ++i) {
        for (quint32 j = 0; j < 6; ++j) {
            const quint32 a = 7 * i + j;
            element.indices << a << a + 7 << a + 1 << a + 1 << a + 7 << a + 8;
        }
    }
    geometry->elements.append(element);
    return geometry;
}

} // namespace

std::unique_ptr<SceneNode> sailboat() {
    const auto white = sailboatPaint("#ECECE3", 0.52, 0);
    const auto hull = metalHullMaterial(QStringLiteral("#2F4E65"));
    const auto deck = woodMaterial(QStringLiteral("#AA8152"));
    const auto metal = sailboatPaint("#9DA9AA", 0.34, 0.55);
    const auto rope = sailboatPaint("#75634C", 0.92, 0);
    const auto glass = sailboatPaint("#274351", 0.24, 0.22);

    auto root = std::make_unique<SceneNode>();
    const QList<SmallBoatStation> stations{
        {-13.8, 2.65, 0.1, 2.6}, {-12.0, 2.65, -1.4, 3.55}, {-9.0, 2.7, -2.8, 4.05},
        {-5.0, 2.8, -3.6, 4.35}, {0.0, 2.95, -3.85, 4.4},   {5.0, 3.15, -3.6, 3.95},
        {9.0, 3.4, -2.65, 2.8},  {12.3, 3.65, -0.9, 1.25},  {15.0, 3.9, 1.9, 0.06}};
    smallBoatHull(*root, stations, hull, deck);

    QPainterPath cabin;
    cabin.moveTo(-6.5, 3);
    cabin.lineTo(5, 3.15);
    cabin.cubicTo(4.5, 4.35, 3.7, 5.2, 2.3, 5.2);
    cabin.cubicTo(0, 5.55, -3.9, 5.45, -4.7, 5.15);
    cabin.closeSubpath();
    addCentredExtrusion(*root, cabin, 5.8, 0.24, white);

    for (const float s : {-1.0f, 1.0f}) {
        for (const float x : {-4.3f, -2.3f, -0.3f, 1.7f})
            addBox(*root, 1.45, 0.65, 0.07, glass, QVector3D(x, 4.5f, 2.94f * s), QVector3D(0, 0, 0.015f));
        for (qsizetype i = 0; i + 1 < stations.size(); ++i) {
            const SmallBoatStation& a = stations[i];
            const SmallBoatStation& b = stations[i + 1];
            const auto at = [s](const SmallBoatStation& st, double lift) {
                return QVector3D(float(st.x), float(st.top + lift), float(s * st.halfBeam));
            };
            rod(*root, at(a, 0.05), at(b, 0.05), 0.09, white);
            rod(*root, at(a, 0.95), at(b, 0.95), 0.042, metal);
            if (i % 2 == 0)
                rod(*root, at(a, 0), at(a, 0.95), 0.055, metal);
        }
    }

    const auto sole = sailboatPaint("#493F34", 0.55, 0);
    addBox(*root, 4.3, 0.12, 3.1, sole, {-8.8f, 2.92f, 0});
    addBox(*root, 4.8, 0.65, 0.48, white, {-8.8f, 3.15f, -1.85f});
    addBox(*root, 4.8, 0.65, 0.48, white, {-8.8f, 3.15f, 1.85f});
    addBox(*root, 0.4, 0.9, 3.1, deck, {-6.8f, 3.4f, 0});
    addBox(*root, 0.1, 0.7, 1.6, glass, {-6.56f, 3.85f, 0});
    addBox(*root, 2, 0.16, 1.5, metal, {-2.5f, 5.44f, 0});
    addBox(*root, 1.6, 0.18, 1.14, glass, {-2.5f, 5.55f, 0});

    auto wheelGeometry = wheel();
    wheelGeometry->setMaterial(metal);
    SceneNode* wheelNode = root->addChild(wheelGeometry);
    wheelNode->setPosition({-9, 4.5f, 0.5f});
    wheelNode->castsShadow = true;
    for (int k = 0; k < 6; ++k) {
        const double angle = 2 * std::numbers::pi * k / 6;
        rod(*root, {-9, 4.5f, 0.5f},
            QVector3D(float(-9 + 0.64 * std::cos(angle)), float(4.5 + 0.64 * std::sin(angle)), 0.5f), 0.025,
            metal);
    }
    rod(*root, {-9, 3, 0.3f}, {-9, 4.5f, 0.5f}, 0.1, metal);

    rod(*root, {1.3f, 3.6f, 0}, {1.3f, 23.4f, 0}, 0.16, metal);
    yachtSail(*root, 1.55, 22.8, -12, 18, sailCloth(QStringLiteral("#F3EEDD")), 0.42);
    yachtSail(*root, 1.85, 20.8, 10.5, 15.8, sailCloth(QStringLiteral("#DFE7E1")), -0.18);
    rod(*root, {-10.4f, 4.5f, 0.3f}, {1.5f, 4.8f, 0.3f}, 0.13, metal);
    const QVector3D masthead(1.3f, 23.3f, 0);
    for (const QVector3D& end :
         {QVector3D(-13, 3.6f, 0), QVector3D(14, 3.8f, 0), QVector3D(0, 3.5f, -4), QVector3D(0, 3.5f, 4)})
        rod(*root, masthead, end, 0.045, rope);

    auto pennant = GeometryBuilders::extrusion(path({{1.4, 23.1}, {4, 22.6}, {1.4, 22.3}}), 0);
    pennant->setMaterial(sailboatPaint("#B44D35", 0.55, 0, true));
    SceneNode* pennantNode = root->addChild(pennant);
    pennantNode->setPosition({0, 0, 0.12f});
    pennantNode->castsShadow = true;
    PaperweightShipAnimation::tag(pennantNode, PaperweightShipAnimation::Part::sail);

    for (const float x : {-11.5f, 10.5f}) {
        for (const float z : {-2.2f, 2.2f}) {
            addCone(*root, 0.15, 0.2, 0.3, metal, {x, 3.4f, z});
            rod(*root, {x - 0.45f, 3.6f, z}, {x + 0.45f, 3.6f, z}, 0.075, metal);
        }
    }
    for (const float z : {-3.1f, 3.1f}) {
        addCone(*root, 0.28, 0.32, 0.6, metal, {-5.8f, 3.55f, z});
        rod(*root, {-5.8f, 3.9f, z}, {-5.2f, 3.9f, z}, 0.065, metal);
    }

    addCentredExtrusion(*root, path({{-12.5, 0.6}, {-11, 0.6}, {-11.4, -3.3}, {-12.4, -2.2}}), 0.38, 0.12,
                        hull);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
