#pragma once
// Moves the marked parts of one built ship through a 4-second loop. Builders mark a moving
// part by writing the motion marker into its node's name (`tag`); the animation finds the
// marked nodes, keeps their rest pose and poses them for any time, never accumulating.
// The node tree must outlive the animation.
#include "core/paperweights/PaperweightShipKind.h"
#include "scene/SceneNode.h"

#include <QList>
#include <QString>

#include <optional>

namespace tallix {

class PaperweightShipAnimation {
  public:
    enum class Part { sail, flag, propeller, rotor, wheel, oar, figurehead, radar, pulse, smoke, serpent };

    struct Joint {
        SceneNode* node;
        Part kind;
        QMatrix4x4 transform;
        QVector3D position;
        QQuaternion orientation;
        QVector3D scale;
        double opacity;
    };

    // Ends a tagged node's name, followed by the part's case name.
    static QString marker() { return QStringLiteral("|Tallix.motion="); }
    static QString rawValue(Part part);
    // Exact case names only.
    static std::optional<Part> partFromRawValue(const QString& raw);
    // Replaces any earlier marker; returns the node for inline use.
    static SceneNode* tag(SceneNode* node, Part part);
    // The part a node's name marks (the last marker wins), if any.
    static std::optional<Part> taggedPart(const SceneNode& node);

    // Joints are the ship's marked descendants (not the ship itself), parents first.
    PaperweightShipAnimation(SceneNode& ship, PaperweightShipKind kind);

    // Poses every joint for `time` seconds. Reduced motion is not asked for by any caller.
    void apply(double time, bool reduceMotion = false);
    const QList<Joint>& parts() const { return m_parts; }
    // Radians in [0, 2π), from the kind's case name, so ships of a like build sway apart.
    double phase() const { return m_phase; }

  private:
    QList<Joint> m_parts;
    double m_phase = 0;
};

} // namespace tallix
