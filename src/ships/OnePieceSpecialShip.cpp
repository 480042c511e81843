// The special vessels' dispatcher: one builder call per kind, its root handed back unchanged.
// A kind whose builder is still to come gets the placeholder; its builder's file replaces
// that one return line.
#include "ships/PaperweightShipBuilders.h"
#include "ships/SpecialShipBuilders.h"

namespace tallix::PaperweightShipBuilders {

std::unique_ptr<SceneNode> onePieceSpecialShip(PaperweightShipKind kind) {
    using K = PaperweightShipKind;
    switch (kind) {
    case K::miniMerry:
        return specialMiniMerry();
    case K::sharkSubmerge:
        return specialSubmarine(true);
    case K::blackbeardRaft:
        return specialRaft();
    case K::queenMamaChanter:
        return specialQueenMama();
    case K::mammoth:
        return placeholderShip();
    case K::snapperHead:
        return placeholderShip();
    case K::striker:
        return specialStriker();
    case K::polarTang:
        return specialSubmarine(false);
    case K::nostraCastello:
        return specialNostraCastello();
    case K::missLoveDuck:
        return placeholderShip();
    case K::bezanBlack:
        return placeholderShip();
    case K::baratie:
        return placeholderShip();
    case K::perfumeYuda:
        return placeholderShip();
    case K::thrillerBark:
        return specialThrillerBark();
    case K::hitsugibune:
        return specialCoffin();
    case K::sexyFoxy:
        return placeholderShip();
    case K::arkMaxim:
        return specialArkMaxim();
    case K::onePieceFlyingDutchman:
        return specialDutchman();
    case K::noah:
        return specialNoah();
    case K::windGranma:
        return placeholderShip();
    case K::garpWarship:
        return specialMarine(true);
    case K::marineWarship:
        return specialMarine(false);
    case K::germa66:
        return placeholderShip();
    default:
        // Pirate and generic kinds are never passed here.
        return placeholderShip();
    }
}

} // namespace tallix::PaperweightShipBuilders
