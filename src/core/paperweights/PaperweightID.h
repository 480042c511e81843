#pragma once
// Which resource a paperweight shows.
#include <QList>
#include <QString>

#include <optional>

namespace tallix {

enum class PaperweightID { memory, storage };

namespace PaperweightIDCoding {

// Every case in case order.
const QList<PaperweightID>& all();
// "memory" or "storage".
QString rawValue(PaperweightID id);
// Nothing for a text that names no case.
std::optional<PaperweightID> fromRawValue(const QString& raw);

} // namespace PaperweightIDCoding

} // namespace tallix
