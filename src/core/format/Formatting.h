#pragma once
// The texts of amounts the views show. Qt's QLocale::formattedDataSize picks its unit by
// magnitude (down to plain bytes) and keeps trailing zeros, so the memory style is done here.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <chrono>

namespace tallix::Formatting {

// A memory amount, counted in 1024s: megabytes below 2^30 bytes and gigabytes from there,
// never another unit and never the exact byte count. Megabytes take at most one decimal,
// gigabytes at most two, without trailing zeros: "0 MB", "1.5 MB", "1,024 MB", "16 GB".
// Amounts above the largest signed 64-bit value read as that value.
QString memoryCount(quint64 bytes, const QLocale& locale = QLocale());

// A disk amount, counted in 1000s: "N bytes" ("1 byte") below 1000, else the largest unit
// from KB to EB that the amount reaches, kilobytes without decimals, megabytes with at most
// one and larger units with at most two, trailing zeros dropped: "999 bytes", "2 KB",
// "1.5 MB", "120.4 GB". An amount that rounds to 1000 of its unit reads as 1 of the next
// ("1 MB", not "1,000 KB"). Negative amounts keep their sign.
QString fileCount(qint64 bytes, const QLocale& locale = QLocale());

// How long before (or after) now the date is, in the largest whole unit it reaches, counted
// down: "0 seconds ago", "1 minute ago", "5 hours ago", "3 days ago", "2 weeks ago" (from 7
// days until a calendar month), "1 month ago", "4 years ago"; a later date reads "in 5
// minutes". Empty when either date is invalid.
QString relativeDate(const QDateTime& date, const QDateTime& now);
// How long until relativeDate(date, now) next changes, as a view showing it redraws: at the
// next second while it counts seconds, the next minute while it counts minutes, and the next
// hour after that, which is soon enough for days, weeks and months.
std::chrono::milliseconds untilRelativeDateChanges(const QDateTime& date, const QDateTime& now);

// A percent as a whole number, halves away from zero: "13" for 12.5, "0" for -0.4 (never
// "-0") and for a percent that is not a number.
QString wholePercent(double percent);

// A count and its noun, singular for one alone: "1 item", "0 items", "2 items".
QString counted(qint64 count, const char* one, const char* many);

// Phrases joined as an English sentence lists them: "a", "a and b", "a, b, and c".
QString list(const QStringList& phrases);

} // namespace tallix::Formatting
