#include "scene/Geometry.h"

namespace tallix {

void Geometry::setMaterial(std::shared_ptr<Material> material) {
    for (GeometryElement& element : elements)
        element.material = material;
}

void Geometry::setMaterials(const QList<std::shared_ptr<Material>>& materials) {
    if (materials.isEmpty())
        return;
    for (qsizetype i = 0; i < elements.size(); ++i)
        elements[i].material = materials[i % materials.size()];
}

std::shared_ptr<Material> Geometry::firstMaterial() const {
    return elements.isEmpty() ? nullptr : elements.first().material;
}

BoundingBox Geometry::boundingBox() const {
    if (positions.isEmpty())
        return {};
    BoundingBox box{positions.first(), positions.first()};
    for (const QVector3D& p : positions) {
        for (int axis = 0; axis < 3; ++axis) {
            box.min[axis] = std::min(box.min[axis], p[axis]);
            box.max[axis] = std::max(box.max[axis], p[axis]);
        }
    }
    return box;
}

int Geometry::triangleCount() const {
    qsizetype count = 0;
    for (const GeometryElement& element : elements)
        count += element.indices.size() / 3;
    return int(count);
}

bool Geometry::isValid() const {
    if (normals.size() != positions.size() || uvs.size() != positions.size())
        return false;
    for (const GeometryElement& element : elements) {
        if (element.indices.size() % 3 != 0)
            return false;
        for (const quint32 index : element.indices) {
            if (index >= quint32(positions.size()))
                return false;
        }
    }
    return true;
}

} // namespace tallix
