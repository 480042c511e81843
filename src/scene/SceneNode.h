#pragma once
// One node of a ship or weather scene: a named transform with ordered children, and
// optionally a geometry, a light or a camera. A parent owns its children.
//
// Transform: translation × rotation × scale. Euler angles (x, y, z) act as
// v' = Ry(y)·Rx(x)·Rz(z)·v; the orientation quaternion is the same rotation, and
// setting either one updates the other.
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Light.h"

#include <QMatrix4x4>
#include <QQuaternion>
#include <QString>
#include <QVector3D>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tallix {

class SceneNode {
  public:
    SceneNode() = default;
    explicit SceneNode(std::shared_ptr<Geometry> geometry);
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    QString name;
    std::shared_ptr<Geometry> geometry;
    std::optional<Light> light;
    std::optional<Camera> camera;
    // Multiplied down the tree: a node shows at the product of its ancestors' opacities.
    double opacity = 1.0;
    // Kept for the builders; the renderer draws no shadows.
    bool castsShadow = true;

    // Takes ownership; returns the child for inline set-up.
    SceneNode* addChild(std::unique_ptr<SceneNode> child);
    SceneNode* addChild(std::shared_ptr<Geometry> geometry);
    // Detaches and returns the child (nothing when it is not a child of this node).
    std::unique_ptr<SceneNode> removeChild(SceneNode* child);
    const std::vector<std::unique_ptr<SceneNode>>& children() const { return m_children; }
    SceneNode* parent() const { return m_parent; }
    // This node and every descendant, parents before children, children in order.
    void walk(const std::function<void(SceneNode&)>& visit);
    void walk(const std::function<void(const SceneNode&)>& visit) const;
    // Triangles of this node's geometry and of every descendant's.
    int triangleCount() const;

    QVector3D position() const { return m_position; }
    void setPosition(const QVector3D& position) { m_position = position; }
    // Radians.
    QVector3D eulerAngles() const { return m_euler; }
    void setEulerAngles(const QVector3D& radians);
    QQuaternion orientation() const { return m_orientation; }
    void setOrientation(const QQuaternion& orientation);
    QVector3D scale() const { return m_scale; }
    void setScale(const QVector3D& scale) { m_scale = scale; }

    QMatrix4x4 transform() const;
    // Replaces position, orientation and scale by the parts of the matrix (no shear).
    void setTransform(const QMatrix4x4& transform);
    // From this node's space to the scene's (the root's parent space).
    QMatrix4x4 worldTransform() const;
    // Takes normals to the scene's space: the inverse transpose, as nodes carry
    // non-uniform scales. Normalise after use.
    QMatrix3x3 worldNormalMatrix() const { return worldTransform().normalMatrix(); }
    double worldOpacity() const;
    // A point of this node's space in the space of `to` (an ancestor, descendant or any
    // node of the same tree); the root's parent space when `to` is null.
    QVector3D convertPosition(const QVector3D& point, const SceneNode* to) const;

  private:
    std::vector<std::unique_ptr<SceneNode>> m_children;
    SceneNode* m_parent = nullptr;
    QVector3D m_position;
    QVector3D m_euler;
    QQuaternion m_orientation;
    QVector3D m_scale{1, 1, 1};
};

// Euler angles in radians as a rotation, in the node order above.
QQuaternion eulerRotation(const QVector3D& radians);

} // namespace tallix
