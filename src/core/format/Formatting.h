#pragma once
// The texts of amounts the views show. Qt's QLocale::formattedDataSize picks its unit by
// magnitude (down to plain bytes) and keeps trailing zeros, so the memory style is done here.
#include <QLocale>
#include <QString>

namespace tallix::Formatting {

// A memory amount, counted in 1024s: megabytes below 2^30 bytes and gigabytes from there,
// never another unit and never the exact byte count. Megabytes take at most one decimal,
// gigabytes at most two, without trailing zeros: "0 MB", "1.5 MB", "1,024 MB", "16 GB".
// Amounts above the largest signed 64-bit value read as that value.
QString memoryCount(quint64 bytes, const QLocale& locale = QLocale());

} // namespace tallix::Formatting
