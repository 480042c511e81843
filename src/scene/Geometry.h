#pragma once
// A triangle mesh: one list of vertices (position, normal, texture coordinate) and one or
// more elements, each a list of triangles with the material that paints it. Triangles wind
// counter-clockwise seen from the side their normals face. Built by `GeometryBuilders` or
// filled directly for a custom mesh.
#include "scene/Material.h"

#include <QList>
#include <QVector2D>
#include <QVector3D>

#include <memory>

namespace tallix {

struct GeometryElement {
    // Three vertex indices per triangle.
    QList<quint32> indices;
    std::shared_ptr<Material> material;
};

struct BoundingBox {
    QVector3D min;
    QVector3D max;
};

struct Geometry {
    QList<QVector3D> positions;
    QList<QVector3D> normals;
    QList<QVector2D> uvs;
    QList<GeometryElement> elements;
    // Both faces show whatever the materials say (a flat extrusion of depth 0).
    bool doubleSided = false;

    // Sets one material on every element.
    void setMaterial(std::shared_ptr<Material> material);
    // Element i gets materials[i % count], as a list shorter than the elements repeats.
    void setMaterials(const QList<std::shared_ptr<Material>>& materials);
    std::shared_ptr<Material> firstMaterial() const;
    // Of the positions in the geometry's own space; zero for an empty geometry.
    BoundingBox boundingBox() const;
    int triangleCount() const;
    // Sources of equal length and every index within them.
    bool isValid() const;
};

} // namespace tallix
