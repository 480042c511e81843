#include "core/paperweights/PaperweightShipKind.h"

#include <QHash>

namespace tallix::PaperweightShipKindCoding {

namespace {

struct Named {
    PaperweightShipKind kind;
    const char* name;
};

constexpr Named names[] = {
    {PaperweightShipKind::goingMerry, "goingMerry"},
    {PaperweightShipKind::thousandSunny, "thousandSunny"},
    {PaperweightShipKind::miniMerry, "miniMerry"},
    {PaperweightShipKind::sharkSubmerge, "sharkSubmerge"},
    {PaperweightShipKind::oroJackson, "oroJackson"},
    {PaperweightShipKind::mobyDick, "mobyDick"},
    {PaperweightShipKind::redForce, "redForce"},
    {PaperweightShipKind::saberOfXebec, "saberOfXebec"},
    {PaperweightShipKind::blackbeardRaft, "blackbeardRaft"},
    {PaperweightShipKind::queenMamaChanter, "queenMamaChanter"},
    {PaperweightShipKind::bigTop, "bigTop"},
    {PaperweightShipKind::bigTopBlaster, "bigTopBlaster"},
    {PaperweightShipKind::mammoth, "mammoth"},
    {PaperweightShipKind::snapperHead, "snapperHead"},
    {PaperweightShipKind::pieceOfSpadille, "pieceOfSpadille"},
    {PaperweightShipKind::striker, "striker"},
    {PaperweightShipKind::polarTang, "polarTang"},
    {PaperweightShipKind::victoriaPunk, "victoriaPunk"},
    {PaperweightShipKind::jewelryMargherita, "jewelryMargherita"},
    {PaperweightShipKind::grudgeDolph, "grudgeDolph"},
    {PaperweightShipKind::liberalHind, "liberalHind"},
    {PaperweightShipKind::stayTune, "stayTune"},
    {PaperweightShipKind::hanjomaru, "hanjomaru"},
    {PaperweightShipKind::nostraCastello, "nostraCastello"},
    {PaperweightShipKind::goingLuffySenpai, "goingLuffySenpai"},
    {PaperweightShipKind::sleepingWhiteHorse, "sleepingWhiteHorse"},
    {PaperweightShipKind::yontaMaria, "yontaMaria"},
    {PaperweightShipKind::naglfar, "naglfar"},
    {PaperweightShipKind::usoland, "usoland"},
    {PaperweightShipKind::missLoveDuck, "missLoveDuck"},
    {PaperweightShipKind::bezanBlack, "bezanBlack"},
    {PaperweightShipKind::dreadnaughtSabre, "dreadnaughtSabre"},
    {PaperweightShipKind::sharkSuperb, "sharkSuperb"},
    {PaperweightShipKind::baratie, "baratie"},
    {PaperweightShipKind::perfumeYuda, "perfumeYuda"},
    {PaperweightShipKind::numanciaFlamingo, "numanciaFlamingo"},
    {PaperweightShipKind::thrillerBark, "thrillerBark"},
    {PaperweightShipKind::hitsugibune, "hitsugibune"},
    {PaperweightShipKind::sexyFoxy, "sexyFoxy"},
    {PaperweightShipKind::greatEirik, "greatEirik"},
    {PaperweightShipKind::arkMaxim, "arkMaxim"},
    {PaperweightShipKind::onePieceFlyingDutchman, "onePieceFlyingDutchman"},
    {PaperweightShipKind::noah, "noah"},
    {PaperweightShipKind::windGranma, "windGranma"},
    {PaperweightShipKind::garpWarship, "garpWarship"},
    {PaperweightShipKind::marineWarship, "marineWarship"},
    {PaperweightShipKind::germa66, "germa66"},
    {PaperweightShipKind::sailboat, "sailboat"},
    {PaperweightShipKind::liner, "liner"},
    {PaperweightShipKind::sub, "sub"},
    {PaperweightShipKind::galleon, "galleon"},
    {PaperweightShipKind::ghost, "ghost"},
    {PaperweightShipKind::victory, "victory"},
    {PaperweightShipKind::treasure, "treasure"},
    {PaperweightShipKind::carrier, "carrier"},
    {PaperweightShipKind::cartoon, "cartoon"},
    {PaperweightShipKind::viking, "viking"},
    {PaperweightShipKind::steamer, "steamer"},
    {PaperweightShipKind::tug, "tug"},
};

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
    for (const Named& named : names) {
        if (named.kind == kind)
            return QString::fromLatin1(named.name);
    }
    return QStringLiteral("galleon");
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
