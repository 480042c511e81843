#pragma once
// A camera on a scene node; it looks down the node's −z axis with +y up.
namespace tallix {

struct Camera {
    bool orthographic = false;
    // Half the visible height in scene units, for an orthographic camera.
    double orthographicScale = 1.0;
    // Vertical field of view in degrees, for a perspective camera.
    double fieldOfView = 60.0;
    double zNear = 1.0;
    double zFar = 100.0;
    // Tone-mapped output; the exposure offset is in stops.
    bool wantsHDR = false;
    double exposureOffset = 0.0;
    // Screen-space ambient occlusion dims the ambient and environment light where nearby
    // surfaces hide the sky; off unless both intensity and radius are above 0. The radius
    // (how far it looks) and the bias (the depth step that counts) are in scene units.
    double screenSpaceAmbientOcclusionIntensity = 0.0;
    double screenSpaceAmbientOcclusionRadius = 0.0;
    double screenSpaceAmbientOcclusionBias = 0.0;
};

} // namespace tallix
