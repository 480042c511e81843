#pragma once
// Strict reading of a whole decimal integer: an optional sign and ASCII digits only, no
// white space, nothing that overflows. Outside programs' numbers are read this way.
#include <QStringView>

#include <optional>

namespace tallix {

std::optional<qint64> decimalInteger(QStringView text);

// The same without a sign, over the whole 64 bits (device and inode numbers).
std::optional<quint64> unsignedDecimal(QStringView text);

} // namespace tallix
