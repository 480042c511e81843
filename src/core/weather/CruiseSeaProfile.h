#pragma once
// Wave parameters of a weather or of a blend of weathers: they drive the sailing sea's
// surface and the shader's wave field.
namespace tallix {

struct CruiseSeaProfile {
    float roughness = 0;
    float speed = 0;
    float choppiness = 0;
    float foam = 0;

    friend bool operator==(const CruiseSeaProfile&, const CruiseSeaProfile&) = default;
};

} // namespace tallix
