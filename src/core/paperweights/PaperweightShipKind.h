#pragma once
// The ship models a paperweight can carry, named by their case names: the name is what the
// user defaults keep, so it never changes.
#include "core/paperweights/PaperweightShipCollection.h"

#include <QList>
#include <QString>

#include <optional>

namespace tallix {

enum class PaperweightShipKind {
    goingMerry,
    thousandSunny,
    miniMerry,
    sharkSubmerge,
    oroJackson,
    mobyDick,
    redForce,
    saberOfXebec,
    blackbeardRaft,
    queenMamaChanter,
    bigTop,
    bigTopBlaster,
    mammoth,
    snapperHead,
    pieceOfSpadille,
    striker,
    polarTang,
    victoriaPunk,
    jewelryMargherita,
    grudgeDolph,
    liberalHind,
    stayTune,
    hanjomaru,
    nostraCastello,
    goingLuffySenpai,
    sleepingWhiteHorse,
    yontaMaria,
    naglfar,
    usoland,
    missLoveDuck,
    bezanBlack,
    dreadnaughtSabre,
    sharkSuperb,
    baratie,
    perfumeYuda,
    numanciaFlamingo,
    thrillerBark,
    hitsugibune,
    sexyFoxy,
    greatEirik,
    arkMaxim,
    onePieceFlyingDutchman,
    noah,
    windGranma,
    garpWarship,
    marineWarship,
    germa66,
    sailboat,
    liner,
    sub,
    galleon,
    ghost,
    victory,
    treasure,
    carrier,
    cartoon,
    viking,
    steamer,
    tug,
};

namespace PaperweightShipKindCoding {

// Every kind in declaration order.
const QList<PaperweightShipKind>& all();
// The case name, e.g. "sailboat".
QString rawValue(PaperweightShipKind kind);
// Exact, case-sensitive; nothing for a text that names no ship.
std::optional<PaperweightShipKind> fromRawValue(const QString& raw);
// The name the picker shows, e.g. "Garp’s dog-head warship".
QString title(PaperweightShipKind kind);
// The one group the picker lists it in.
PaperweightShipCollection collection(PaperweightShipKind kind);

} // namespace PaperweightShipKindCoding

} // namespace tallix
