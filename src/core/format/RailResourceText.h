#pragma once
// The storage tile's short free-space text.
#include <QString>

namespace tallix::RailResourceText {

// Whole decimal units (1 KB = 1000 bytes) from "B" to "EB": the count is divided by 1000
// once from 1000 bytes and again while it is at least 999.5, then rounded half away from
// zero: "999 B", "999 MB" for 999,499,999 bytes, "1 GB" for 999,500,000. Negative reads "0 B".
QString freeSpace(qint64 bytes);

} // namespace tallix::RailResourceText
