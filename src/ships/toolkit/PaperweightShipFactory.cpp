#include "ships/toolkit/PaperweightShipFactory.h"

#include "ships/toolkit/PaperweightShipBuilders.h"

#include <cmath>

namespace tallix::PaperweightShipFactory {

namespace {

using K = PaperweightShipKind;

std::unique_ptr<SceneNode> build(PaperweightShipKind kind) {
    namespace B = PaperweightShipBuilders;
    switch (kind) {
    case K::sailboat:
        return B::sailboat();
    case K::liner:
        return B::detailedLiner();
    case K::sub:
        return B::detailedSubmarine();
    case K::galleon:
        return B::detailedOceanGalleon(false);
    case K::ghost:
        return B::detailedOceanGalleon(true);
    case K::victory:
        return B::detailedVictory();
    case K::treasure:
        return B::detailedTreasure();
    case K::carrier:
        return B::detailedCarrier();
    case K::cartoon:
        return B::cartoonPirate();
    case K::viking:
        return B::detailedViking();
    case K::steamer:
        return B::detailedSteamer();
    case K::tug:
        return B::detailedTugboat();
    case K::miniMerry:
    case K::sharkSubmerge:
    case K::blackbeardRaft:
    case K::queenMamaChanter:
    case K::mammoth:
    case K::snapperHead:
    case K::striker:
    case K::polarTang:
    case K::nostraCastello:
    case K::missLoveDuck:
    case K::bezanBlack:
    case K::baratie:
    case K::perfumeYuda:
    case K::thrillerBark:
    case K::hitsugibune:
    case K::sexyFoxy:
    case K::arkMaxim:
    case K::onePieceFlyingDutchman:
    case K::noah:
    case K::windGranma:
    case K::garpWarship:
    case K::marineWarship:
    case K::germa66:
        return B::onePieceSpecialShip(kind);
    case K::goingMerry:
    case K::thousandSunny:
    case K::oroJackson:
    case K::mobyDick:
    case K::redForce:
    case K::saberOfXebec:
    case K::bigTop:
    case K::bigTopBlaster:
    case K::pieceOfSpadille:
    case K::victoriaPunk:
    case K::jewelryMargherita:
    case K::grudgeDolph:
    case K::liberalHind:
    case K::stayTune:
    case K::hanjomaru:
    case K::goingLuffySenpai:
    case K::sleepingWhiteHorse:
    case K::yontaMaria:
    case K::naglfar:
    case K::usoland:
    case K::dreadnaughtSabre:
    case K::sharkSuperb:
    case K::numanciaFlamingo:
    case K::greatEirik:
        return B::onePiecePirateShip(kind);
    }
    return B::placeholderShip();
}

constexpr double pitchLimit = 0.35;

} // namespace

std::unique_ptr<SceneNode> make(PaperweightShipKind kind) {
    std::unique_ptr<SceneNode> root = build(kind);
    root->name = PaperweightShipKindCoding::rawValue(kind);
    root->setScale({1, 1, 1});
    const float s = float(fittedFleetScale(*root));
    root->setScale({s, s, s});
    return root;
}

double fittedFleetScale(const SceneNode& root) {
    double halfLength = 0, above = 0, below = 0, halfBeam = 0;
    // Each node's transform into the root's space, without the root's own.
    std::function<void(const SceneNode&, const QMatrix4x4&)> visit = [&](const SceneNode& node,
                                                                         const QMatrix4x4& toRoot) {
        if (node.geometry) {
            const BoundingBox box = node.geometry->boundingBox();
            for (int corner = 0; corner < 8; ++corner) {
                const QVector3D local((corner & 1) ? box.max.x() : box.min.x(),
                                      (corner & 2) ? box.max.y() : box.min.y(),
                                      (corner & 4) ? box.max.z() : box.min.z());
                const QVector3D p = toRoot.map(local);
                const double x = p.x(), y = p.y(), z = p.z();
                halfBeam = std::max(halfBeam, std::abs(z));
                // The pitch range's ends and, where they fall inside it, the angles at which
                // the turned x or y is stationary.
                double candidates[13] = {-pitchLimit, 0, pitchLimit};
                int count = 3;
                for (const double stationary : {std::atan2(-y, x), std::atan2(x, y)}) {
                    for (int k = -2; k <= 2; ++k) {
                        const double angle = stationary + k * M_PI;
                        if (std::abs(angle) <= pitchLimit)
                            candidates[count++] = angle;
                    }
                }
                for (int c = 0; c < count; ++c) {
                    const double cs = std::cos(candidates[c]), sn = std::sin(candidates[c]);
                    const double turnedX = x * cs - y * sn;
                    const double turnedY = x * sn + y * cs;
                    halfLength = std::max(halfLength, std::abs(turnedX));
                    above = std::max(above, turnedY);
                    below = std::max(below, -turnedY);
                }
            }
        }
        for (const std::unique_ptr<SceneNode>& child : node.children())
            visit(*child, toRoot * child->transform());
    };
    for (const std::unique_ptr<SceneNode>& child : root.children())
        visit(*child, child->transform());
    auto margin = [](double v) { return std::max(1.12 * v, 0.001); };
    return 0.98 * std::min({0.025045454545454544, 0.5872727272727273 / margin(halfLength),
                            0.6261363636363636 / margin(above), 0.24181818181818182 / margin(below),
                            0.45000000000000007 / margin(halfBeam)});
}

} // namespace tallix::PaperweightShipFactory
