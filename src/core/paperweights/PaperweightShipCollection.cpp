#include "core/paperweights/PaperweightShipCollection.h"

#include "core/paperweights/PaperweightShipKind.h"

namespace tallix::PaperweightShipCollectionCoding {

namespace {

struct Named {
    PaperweightShipCollection collection;
    const char* name;
    const char* title;
};

constexpr Named names[] = {
    {PaperweightShipCollection::strawHats, "strawHats", "Straw Hats"},
    {PaperweightShipCollection::emperors, "emperors", "Emperors & legends"},
    {PaperweightShipCollection::worstGeneration, "worstGeneration", "Worst Generation"},
    {PaperweightShipCollection::grandFleet, "grandFleet", "Straw Hat Grand Fleet"},
    {PaperweightShipCollection::eastBlue, "eastBlue", "East Blue"},
    {PaperweightShipCollection::grandLine, "grandLine", "Grand Line & beyond"},
    {PaperweightShipCollection::navy, "navy", "Navy & kingdoms"},
    {PaperweightShipCollection::classics, "classics", "Classic ships"},
};

} // namespace

const QList<PaperweightShipCollection>& all() {
    static const QList<PaperweightShipCollection> collections = [] {
        QList<PaperweightShipCollection> list;
        for (const Named& named : names)
            list.append(named.collection);
        return list;
    }();
    return collections;
}

QString rawValue(PaperweightShipCollection collection) {
    return QString::fromLatin1(names[int(collection)].name);
}

std::optional<PaperweightShipCollection> fromRawValue(const QString& raw) {
    for (const Named& named : names) {
        if (raw == QLatin1String(named.name))
            return named.collection;
    }
    return std::nullopt;
}

QString title(PaperweightShipCollection collection) {
    return QString::fromLatin1(names[int(collection)].title);
}

QList<PaperweightShipKind> ships(PaperweightShipCollection collection) {
    QList<PaperweightShipKind> kinds;
    for (const PaperweightShipKind kind : PaperweightShipKindCoding::all()) {
        if (PaperweightShipKindCoding::collection(kind) == collection)
            kinds.append(kind);
    }
    return kinds;
}

} // namespace tallix::PaperweightShipCollectionCoding
