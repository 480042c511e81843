#include "scene/SceneNode.h"

#include <QtMath>

#include <algorithm>

namespace tallix {

QQuaternion eulerRotation(const QVector3D& radians) {
    // Qt's order is roll about z, then pitch about x, then yaw about y: Ry·Rx·Rz.
    return QQuaternion::fromEulerAngles(qRadiansToDegrees(radians.x()), qRadiansToDegrees(radians.y()),
                                        qRadiansToDegrees(radians.z()));
}

SceneNode::SceneNode(std::shared_ptr<Geometry> geometry) : geometry(std::move(geometry)) {}

SceneNode* SceneNode::addChild(std::unique_ptr<SceneNode> child) {
    if (child->m_parent)
        child = child->m_parent->removeChild(child.get());
    child->m_parent = this;
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

SceneNode* SceneNode::addChild(std::shared_ptr<Geometry> geometry) {
    return addChild(std::make_unique<SceneNode>(std::move(geometry)));
}

std::unique_ptr<SceneNode> SceneNode::removeChild(SceneNode* child) {
    const auto found =
        std::find_if(m_children.begin(), m_children.end(),
                     [child](const std::unique_ptr<SceneNode>& c) { return c.get() == child; });
    if (found == m_children.end())
        return nullptr;
    std::unique_ptr<SceneNode> detached = std::move(*found);
    m_children.erase(found);
    detached->m_parent = nullptr;
    return detached;
}

void SceneNode::walk(const std::function<void(SceneNode&)>& visit) {
    visit(*this);
    for (const std::unique_ptr<SceneNode>& child : m_children)
        child->walk(visit);
}

void SceneNode::walk(const std::function<void(const SceneNode&)>& visit) const {
    visit(*this);
    for (const std::unique_ptr<SceneNode>& child : m_children)
        static_cast<const SceneNode&>(*child).walk(visit);
}

int SceneNode::triangleCount() const {
    int count = 0;
    walk([&](const SceneNode& node) {
        if (node.geometry)
            count += node.geometry->triangleCount();
    });
    return count;
}

void SceneNode::setEulerAngles(const QVector3D& radians) {
    m_euler = radians;
    m_orientation = eulerRotation(radians);
}

void SceneNode::setOrientation(const QQuaternion& orientation) {
    m_orientation = orientation.normalized();
    const QVector3D degrees = m_orientation.toEulerAngles();
    m_euler = QVector3D(qDegreesToRadians(degrees.x()), qDegreesToRadians(degrees.y()),
                        qDegreesToRadians(degrees.z()));
}

QMatrix4x4 SceneNode::transform() const {
    QMatrix4x4 matrix;
    matrix.translate(m_position);
    matrix.rotate(m_orientation);
    matrix.scale(m_scale);
    return matrix;
}

void SceneNode::setTransform(const QMatrix4x4& transform) {
    m_position = transform.column(3).toVector3D();
    const QVector3D columns[3] = {transform.column(0).toVector3D(), transform.column(1).toVector3D(),
                                  transform.column(2).toVector3D()};
    m_scale = QVector3D(columns[0].length(), columns[1].length(), columns[2].length());
    QMatrix3x3 rotation;
    for (int c = 0; c < 3; ++c) {
        const float length = m_scale[c];
        for (int r = 0; r < 3; ++r)
            rotation(r, c) = length > 0 ? columns[c][r] / length : (r == c ? 1.0f : 0.0f);
    }
    setOrientation(QQuaternion::fromRotationMatrix(rotation));
}

QMatrix4x4 SceneNode::worldTransform() const {
    QMatrix4x4 matrix = transform();
    for (const SceneNode* node = m_parent; node; node = node->m_parent)
        matrix = node->transform() * matrix;
    return matrix;
}

double SceneNode::worldOpacity() const {
    double product = opacity;
    for (const SceneNode* node = m_parent; node; node = node->m_parent)
        product *= node->opacity;
    return product;
}

QVector3D SceneNode::convertPosition(const QVector3D& point, const SceneNode* to) const {
    const QVector3D world = worldTransform().map(point);
    if (!to)
        return world;
    return to->worldTransform().inverted().map(world);
}

} // namespace tallix
