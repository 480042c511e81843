#pragma once
// The groups in which the ship picker offers the ships, in the picker's order. Like the
// kinds, a group is named by its case name, which is not its title.
#include <QList>
#include <QString>

#include <optional>

namespace tallix {

enum class PaperweightShipCollection {
    strawHats,
    emperors,
    worstGeneration,
    grandFleet,
    eastBlue,
    grandLine,
    navy,
    classics,
};

enum class PaperweightShipKind;

namespace PaperweightShipCollectionCoding {

// Every group in declaration order.
const QList<PaperweightShipCollection>& all();
QString rawValue(PaperweightShipCollection collection);
// Exact, case-sensitive: "classics", not "Classic ships".
std::optional<PaperweightShipCollection> fromRawValue(const QString& raw);
// The title of the group's submenu, e.g. "Classic ships".
QString title(PaperweightShipCollection collection);
// Its kinds, in catalog order.
QList<PaperweightShipKind> ships(PaperweightShipCollection collection);

} // namespace PaperweightShipCollectionCoding

} // namespace tallix
