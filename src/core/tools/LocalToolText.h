#pragma once
// Readable names made from identifiers such as "seven_day_opus".
#include <QString>

namespace tallix::LocalToolText {

// "_" and "-" become spaces, words are lower-cased, the first word (or every word)
// gets a capital. A text without words comes back unchanged.
QString humanized(const QString& text, bool capitalizeEachWord);

} // namespace tallix::LocalToolText
