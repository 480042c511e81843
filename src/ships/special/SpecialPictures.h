#pragma once
// The painted cloths of the special fleet: pictures drawn top-left, y down, premultiplied.
#include "scene/Material.h"

#include <QImage>
#include <QString>

#include <memory>

namespace tallix::PaperweightShipFactory {

// 192 × 160: a blue gull over an anchor on cream. Null when it cannot be allocated.
QImage marineEmblemPicture();
// 192 × 140: three dark skulls over crossed bones on pale canvas. Null when it cannot be
// allocated.
QImage raftSkullPicture();
// The picture on a double-sided cloth; without a picture the cloth shows its plain field
// colour instead of white.
std::shared_ptr<Material> pictureCloth(const QImage& picture, double roughness, const QString& field);

} // namespace tallix::PaperweightShipFactory
