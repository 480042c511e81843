#pragma once
// The ship chosen for each paperweight, kept in the user defaults under a key of its own.
#include "core/paperweights/PaperweightID.h"
#include "core/paperweights/PaperweightShipKind.h"

class QSettings;

namespace tallix::PaperweightShipPreferences {

inline constexpr const char* memoryKey = "tallyrig.branches.memoryShip.v1";
inline constexpr const char* storageKey = "tallyrig.branches.storageShip.v1";

const char* key(PaperweightID paperweight);
// The sailboat for memory and the galleon for storage.
PaperweightShipKind defaultShip(PaperweightID paperweight);

// The stored kind; the default when nothing is stored or the text names no ship.
PaperweightShipKind ship(PaperweightID paperweight, const QSettings& defaults);
// Stores the kind's case name; the other paperweight's choice is left alone.
void set(PaperweightShipKind kind, PaperweightID paperweight, QSettings& defaults);

} // namespace tallix::PaperweightShipPreferences
