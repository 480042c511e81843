// The pirate crews' dispatcher: one builder call per kind, its root handed back unchanged.
// A kind whose builder is still to come gets the placeholder; its builder's file replaces
// that one return line.
#include "ships/PaperweightShipBuilders.h"
#include "ships/PirateShipBuilders.h"

namespace tallix::PaperweightShipBuilders {

std::unique_ptr<SceneNode> onePiecePirateShip(PaperweightShipKind kind) {
    using K = PaperweightShipKind;
    switch (kind) {
    case K::goingMerry:
        return pirateMerry();
    case K::thousandSunny:
        return placeholderShip();
    case K::oroJackson:
        return placeholderShip();
    case K::mobyDick:
        return placeholderShip();
    case K::redForce:
        return placeholderShip();
    case K::saberOfXebec:
        return placeholderShip();
    case K::bigTop:
        return placeholderShip();
    case K::bigTopBlaster:
        return placeholderShip();
    case K::pieceOfSpadille:
        return pirateSpadille();
    case K::victoriaPunk:
        return placeholderShip();
    case K::jewelryMargherita:
        return placeholderShip();
    case K::grudgeDolph:
        return placeholderShip();
    case K::liberalHind:
        return placeholderShip();
    case K::stayTune:
        return pirateTune();
    case K::hanjomaru:
        return pirateHanjomaru();
    case K::goingLuffySenpai:
        return pirateLuffy();
    case K::sleepingWhiteHorse:
        return pirateHorse();
    case K::yontaMaria:
        return pirateMaria();
    case K::naglfar:
        return pirateLongship(true);
    case K::usoland:
        return pirateUsoland();
    case K::dreadnaughtSabre:
        return pirateSabre();
    case K::sharkSuperb:
        return pirateShark();
    case K::numanciaFlamingo:
        return pirateFlamingo();
    case K::greatEirik:
        return pirateLongship(false);
    default:
        // Not a pirate kind: the factory never passes one.
        return placeholderShip();
    }
}

} // namespace tallix::PaperweightShipBuilders
