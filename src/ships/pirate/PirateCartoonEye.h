#pragma once
// The cartoon eye several pirate figureheads wear: an empty named node holding a white ball
// flattened against the face and a dark pupil set toward the way the eye looks.
#include "scene/SceneNode.h"

#include <QString>
#include <QVector3D>

namespace tallix::PaperweightShipFactory {

// Adds an empty node named `name` at `position` holding, in this order, a white sphere of
// `radius` scaled (0.26, 1.05, 0.72) and a pupil sphere of radius/2 scaled (0.35, 1.1, 0.72)
// at radius/4 toward +x (toward −x when it looks aft). Returns the node.
SceneNode* pirateCartoonEye(SceneNode& parent, const QString& name, const QVector3D& position, double radius,
                            bool looksAft = false);
// One eye per side, −z first: named `prefix` + "-left" at (x, y, −z), then `prefix` + "-right"
// at (x, y, +z), each filled before the next is made.
void pirateCartoonEyes(SceneNode& parent, const QString& prefix, const QVector3D& position, double radius,
                       bool looksAft = false);

} // namespace tallix::PaperweightShipFactory
