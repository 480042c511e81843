#include "core/paperweights/PaperweightShipKind.h"

#include <QHash>

namespace tallix::PaperweightShipKindCoding {

namespace {

struct Named {
    PaperweightShipKind kind;
    const char* name;
    const char16_t* title;
    PaperweightShipCollection collection;
};

constexpr Named names[] = {
    {PaperweightShipKind::goingMerry, "goingMerry", u"Going Merry", PaperweightShipCollection::strawHats},
    {PaperweightShipKind::thousandSunny, "thousandSunny", u"Thousand Sunny",
     PaperweightShipCollection::strawHats},
    {PaperweightShipKind::miniMerry, "miniMerry", u"Mini Merry II", PaperweightShipCollection::strawHats},
    {PaperweightShipKind::sharkSubmerge, "sharkSubmerge", u"Shark Submerge III",
     PaperweightShipCollection::strawHats},
    {PaperweightShipKind::oroJackson, "oroJackson", u"Oro Jackson", PaperweightShipCollection::emperors},
    {PaperweightShipKind::mobyDick, "mobyDick", u"Moby Dick", PaperweightShipCollection::emperors},
    {PaperweightShipKind::redForce, "redForce", u"Red Force", PaperweightShipCollection::emperors},
    {PaperweightShipKind::saberOfXebec, "saberOfXebec", u"Saber of Xebec",
     PaperweightShipCollection::emperors},
    {PaperweightShipKind::blackbeardRaft, "blackbeardRaft", u"Blackbeard\u2019s log raft",
     PaperweightShipCollection::emperors},
    {PaperweightShipKind::queenMamaChanter, "queenMamaChanter", u"Queen Mama Chanter",
     PaperweightShipCollection::emperors},
    {PaperweightShipKind::bigTop, "bigTop", u"Big Top", PaperweightShipCollection::emperors},
    {PaperweightShipKind::bigTopBlaster, "bigTopBlaster", u"Big Top Blaster",
     PaperweightShipCollection::emperors},
    {PaperweightShipKind::mammoth, "mammoth", u"Mammoth", PaperweightShipCollection::emperors},
    {PaperweightShipKind::snapperHead, "snapperHead", u"Snapper Head", PaperweightShipCollection::emperors},
    {PaperweightShipKind::pieceOfSpadille, "pieceOfSpadille", u"Piece of Spadille",
     PaperweightShipCollection::emperors},
    {PaperweightShipKind::striker, "striker", u"Striker", PaperweightShipCollection::emperors},
    {PaperweightShipKind::polarTang, "polarTang", u"Polar Tang", PaperweightShipCollection::worstGeneration},
    {PaperweightShipKind::victoriaPunk, "victoriaPunk", u"Victoria Punk",
     PaperweightShipCollection::worstGeneration},
    {PaperweightShipKind::jewelryMargherita, "jewelryMargherita", u"Jewelry Margherita",
     PaperweightShipCollection::worstGeneration},
    {PaperweightShipKind::grudgeDolph, "grudgeDolph", u"Grudge Dolph",
     PaperweightShipCollection::worstGeneration},
    {PaperweightShipKind::liberalHind, "liberalHind", u"Liberal Hind",
     PaperweightShipCollection::worstGeneration},
    {PaperweightShipKind::stayTune, "stayTune", u"Stay Tune", PaperweightShipCollection::worstGeneration},
    {PaperweightShipKind::hanjomaru, "hanjomaru", u"Hanjomaru", PaperweightShipCollection::worstGeneration},
    {PaperweightShipKind::nostraCastello, "nostraCastello", u"Nostra Castello",
     PaperweightShipCollection::worstGeneration},
    {PaperweightShipKind::goingLuffySenpai, "goingLuffySenpai", u"Going Luffy-senpai",
     PaperweightShipCollection::grandFleet},
    {PaperweightShipKind::sleepingWhiteHorse, "sleepingWhiteHorse", u"Sleeping White Horse of the Forest",
     PaperweightShipCollection::grandFleet},
    {PaperweightShipKind::yontaMaria, "yontaMaria", u"Yonta Maria", PaperweightShipCollection::grandFleet},
    {PaperweightShipKind::naglfar, "naglfar", u"Naglfar", PaperweightShipCollection::grandFleet},
    {PaperweightShipKind::usoland, "usoland", u"Usoland", PaperweightShipCollection::grandFleet},
    {PaperweightShipKind::missLoveDuck, "missLoveDuck", u"Miss Love Duck",
     PaperweightShipCollection::eastBlue},
    {PaperweightShipKind::bezanBlack, "bezanBlack", u"Bezan Black", PaperweightShipCollection::eastBlue},
    {PaperweightShipKind::dreadnaughtSabre, "dreadnaughtSabre", u"Dreadnaught Sabre",
     PaperweightShipCollection::eastBlue},
    {PaperweightShipKind::sharkSuperb, "sharkSuperb", u"Shark Superb", PaperweightShipCollection::eastBlue},
    {PaperweightShipKind::baratie, "baratie", u"Baratie", PaperweightShipCollection::eastBlue},
    {PaperweightShipKind::perfumeYuda, "perfumeYuda", u"Perfume Yuda", PaperweightShipCollection::grandLine},
    {PaperweightShipKind::numanciaFlamingo, "numanciaFlamingo", u"Numancia Flamingo",
     PaperweightShipCollection::grandLine},
    {PaperweightShipKind::thrillerBark, "thrillerBark", u"Thriller Bark",
     PaperweightShipCollection::grandLine},
    {PaperweightShipKind::hitsugibune, "hitsugibune", u"Hitsugibune", PaperweightShipCollection::grandLine},
    {PaperweightShipKind::sexyFoxy, "sexyFoxy", u"Sexy Foxy", PaperweightShipCollection::grandLine},
    {PaperweightShipKind::greatEirik, "greatEirik", u"Great Eirik", PaperweightShipCollection::grandLine},
    {PaperweightShipKind::arkMaxim, "arkMaxim", u"Ark Maxim", PaperweightShipCollection::grandLine},
    {PaperweightShipKind::onePieceFlyingDutchman, "onePieceFlyingDutchman",
     u"Flying Dutchman \u00b7 One Piece", PaperweightShipCollection::grandLine},
    {PaperweightShipKind::noah, "noah", u"Noah", PaperweightShipCollection::grandLine},
    {PaperweightShipKind::windGranma, "windGranma", u"Wind Granma", PaperweightShipCollection::grandLine},
    {PaperweightShipKind::garpWarship, "garpWarship", u"Garp\u2019s dog-head warship",
     PaperweightShipCollection::navy},
    {PaperweightShipKind::marineWarship, "marineWarship", u"Marine battleship",
     PaperweightShipCollection::navy},
    {PaperweightShipKind::germa66, "germa66", u"Germa 66 castle ship", PaperweightShipCollection::navy},
    {PaperweightShipKind::sailboat, "sailboat", u"Sailboat", PaperweightShipCollection::classics},
    {PaperweightShipKind::liner, "liner", u"Titanic", PaperweightShipCollection::classics},
    {PaperweightShipKind::sub, "sub", u"Submarine", PaperweightShipCollection::classics},
    {PaperweightShipKind::galleon, "galleon", u"Pirate galleon", PaperweightShipCollection::classics},
    {PaperweightShipKind::ghost, "ghost", u"Flying Dutchman", PaperweightShipCollection::classics},
    {PaperweightShipKind::victory, "victory", u"HMS Victory", PaperweightShipCollection::classics},
    {PaperweightShipKind::treasure, "treasure", u"Ming treasure ship", PaperweightShipCollection::classics},
    {PaperweightShipKind::carrier, "carrier", u"Aircraft carrier", PaperweightShipCollection::classics},
    {PaperweightShipKind::cartoon, "cartoon", u"Cartoon pirate ship", PaperweightShipCollection::classics},
    {PaperweightShipKind::viking, "viking", u"Viking longship", PaperweightShipCollection::classics},
    {PaperweightShipKind::steamer, "steamer", u"Paddle steamer", PaperweightShipCollection::classics},
    {PaperweightShipKind::tug, "tug", u"Tugboat", PaperweightShipCollection::classics},
};

const Named& named(PaperweightShipKind kind) {
    for (const Named& entry : names) {
        if (entry.kind == kind)
            return entry;
    }
    return names[int(PaperweightShipKind::galleon)];
}

} // namespace

const QList<PaperweightShipKind>& all() {
    static const QList<PaperweightShipKind> kinds = [] {
        QList<PaperweightShipKind> list;
        for (const Named& named : names)
            list.append(named.kind);
        return list;
    }();
    return kinds;
}

QString rawValue(PaperweightShipKind kind) {
    return QString::fromLatin1(named(kind).name);
}

QString title(PaperweightShipKind kind) {
    return QString::fromUtf16(named(kind).title);
}

PaperweightShipCollection collection(PaperweightShipKind kind) {
    return named(kind).collection;
}

std::optional<PaperweightShipKind> fromRawValue(const QString& raw) {
    static const QHash<QString, PaperweightShipKind> byName = [] {
        QHash<QString, PaperweightShipKind> map;
        for (const Named& named : names)
            map.insert(QString::fromLatin1(named.name), named.kind);
        return map;
    }();
    const auto found = byName.constFind(raw);
    if (found == byName.cend())
        return std::nullopt;
    return *found;
}

} // namespace tallix::PaperweightShipKindCoding
