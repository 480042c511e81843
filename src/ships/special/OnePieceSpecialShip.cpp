// The special vessels' dispatcher: one builder call per kind, its root handed back unchanged.
// Each kind keeps its own return line, so changes to two builders merge cleanly.
#include "ships/special/SpecialShipBuilders.h"
#include "ships/toolkit/PaperweightShipBuilders.h"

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
        return specialMammoth();
    case K::snapperHead:
        return specialSnapperHead();
    case K::striker:
        return specialStriker();
    case K::polarTang:
        return specialSubmarine(false);
    case K::nostraCastello:
        return specialNostraCastello();
    case K::missLoveDuck:
        return specialLoveDuck();
    case K::bezanBlack:
        return specialBezanBlack();
    case K::baratie:
        return specialBaratie();
    case K::perfumeYuda:
        return specialPerfumeYuda();
    case K::thrillerBark:
        return specialThrillerBark();
    case K::hitsugibune:
        return specialCoffin();
    case K::sexyFoxy:
        return specialSexyFoxy();
    case K::arkMaxim:
        return specialArkMaxim();
    case K::onePieceFlyingDutchman:
        return specialDutchman();
    case K::noah:
        return specialNoah();
    case K::windGranma:
        return specialWindGranma();
    case K::garpWarship:
        return specialMarine(true);
    case K::marineWarship:
        return specialMarine(false);
    case K::germa66:
        return specialGerma();
    default:
        // Pirate and generic kinds are never passed here.
        return placeholderShip();
    }
}

} // namespace tallix::PaperweightShipBuilders
