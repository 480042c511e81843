#include "scene/Material.h"

namespace tallix {

bool Material::isTranslucent() const {
    if (transparency < 1.0 || diffuseColor.alphaF() < 1.0)
        return true;
    if (!transparentImage.isNull())
        return transparentImage.hasAlphaChannel();
    if (transparentColor && transparentColor->alphaF() < 1.0)
        return true;
    return !diffuseImage.isNull() && diffuseImage.hasAlphaChannel();
}

} // namespace tallix
