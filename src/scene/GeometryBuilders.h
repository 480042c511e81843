#pragma once
// The built-in shapes, each centred on its node's origin, with normals and texture
// coordinates: a picture shows upright on every face seen from outside (on a plane seen
// from +z; v = 0 is the picture's top row). Each element starts with one new white
// physically based material; `Geometry::setMaterials` assigns others.
#include "scene/Geometry.h"

#include <QPainterPath>

#include <memory>

namespace tallix::GeometryBuilders {

// Segments across each whole rounded edge of a chamfered box (a quarter turn) when the caller
// names none; one segment makes a flat bevel.
inline constexpr int defaultChamferSegments = 5;
// A curve of an extruded outline becomes straight pieces none of which is farther from
// the curve than this fraction of the outline's longer bounding-box side.
inline constexpr double curveFlatness = 0.001;
inline constexpr int defaultRadialSegments = 48;

// x, y and z extents; the chamfer radius is clamped to half the smallest extent. With s
// segments each face grid has (2⌈s/2⌉ + 1)² cells, so 12(2⌈s/2⌉ + 1)² triangles in all:
// 108 for 2 segments, 588 for the default. Six elements: front (+z), right (+x), back (−z), left (−x), top
// (+y), bottom (−y).
std::shared_ptr<Geometry> box(double width, double height, double length, double chamferRadius = 0,
                              int chamferSegments = defaultChamferSegments);
// Along y from −height/2 to +height/2. A radius of 0 makes that end a tip with no cap.
// Three elements: side, top cap, bottom cap.
std::shared_ptr<Geometry> cone(double topRadius, double bottomRadius, double height,
                               int radialSegments = defaultRadialSegments);
std::shared_ptr<Geometry> cylinder(double radius, double height, int radialSegments = defaultRadialSegments);
// A round wall between the two radii along y from −height/2 to +height/2, closed by a flat
// ring at each end. Four elements: outer wall, inner wall (facing the axis), top, bottom.
std::shared_ptr<Geometry> tube(double innerRadius, double outerRadius, double height,
                               int radialSegments = defaultRadialSegments);
// `segments` around; half as many from pole to pole.
std::shared_ptr<Geometry> sphere(double radius, int segments = defaultRadialSegments);
// In the x–y plane, facing +z.
std::shared_ptr<Geometry> plane(double width, double height);
// The closed outlines of the path (lines and cubic curves; concave allowed, no holes) in
// the x–y plane, extruded along z from −depth/2 to +depth/2. The chamfer bevels both faces
// inward and is clamped to half the depth. Elements: front, back, sides, and the front
// and back chamfers when there is a chamfer. Depth 0 gives one flat double-sided face.
std::shared_ptr<Geometry> extrusion(const QPainterPath& outline, double depth, double chamferRadius = 0);

} // namespace tallix::GeometryBuilders
