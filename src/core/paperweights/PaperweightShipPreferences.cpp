#include "core/paperweights/PaperweightShipPreferences.h"

#include <QSettings>

namespace tallix::PaperweightShipPreferences {

const char* key(PaperweightID paperweight) {
    return paperweight == PaperweightID::memory ? memoryKey : storageKey;
}

PaperweightShipKind defaultShip(PaperweightID paperweight) {
    return paperweight == PaperweightID::memory ? PaperweightShipKind::sailboat
                                                : PaperweightShipKind::galleon;
}

PaperweightShipKind ship(PaperweightID paperweight, const QSettings& defaults) {
    const QVariant value = defaults.value(QLatin1String(key(paperweight)));
    if (value.typeId() != QMetaType::QString)
        return defaultShip(paperweight);
    return PaperweightShipKindCoding::fromRawValue(value.toString()).value_or(defaultShip(paperweight));
}

void set(PaperweightShipKind kind, PaperweightID paperweight, QSettings& defaults) {
    defaults.setValue(QLatin1String(key(paperweight)), PaperweightShipKindCoding::rawValue(kind));
}

} // namespace tallix::PaperweightShipPreferences
