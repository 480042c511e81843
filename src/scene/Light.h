#pragma once
// A light on a scene node. A directional light shines down its node's −z axis; an ambient
// light lights every surface alike. An intensity of 1000 is unit strength.
#include <QColor>

namespace tallix {

struct Light {
    enum class Type { ambient, directional };
    Type type = Type::directional;
    double intensity = 1000.0;
    QColor color = Qt::white;
};

} // namespace tallix
