// The pirate crews' dispatcher: one builder call per kind, its root handed back unchanged.
// Each kind keeps its own return line, so changes to two builders merge cleanly.
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/toolkit/PaperweightShipBuilders.h"

namespace tallix::PaperweightShipBuilders {

std::unique_ptr<SceneNode> onePiecePirateShip(PaperweightShipKind kind) {
    using K = PaperweightShipKind;
    switch (kind) {
    case K::goingMerry:
        return pirateMerry();
    case K::thousandSunny:
        return pirateSunny();
    case K::oroJackson:
        return pirateJackson();
    case K::mobyDick:
        return pirateMoby();
    case K::redForce:
        return pirateRedForce();
    case K::saberOfXebec:
        return pirateXebec();
    case K::bigTop:
        return pirateCircus(false);
    case K::bigTopBlaster:
        return pirateCircus(true);
    case K::pieceOfSpadille:
        return pirateSpadille();
    case K::victoriaPunk:
        return piratePunk();
    case K::jewelryMargherita:
        return pirateMargherita();
    case K::grudgeDolph:
        return pirateDolph();
    case K::liberalHind:
        return pirateHind();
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
