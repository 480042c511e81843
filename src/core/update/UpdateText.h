#pragma once
#include <QString>

namespace tallix::UpdateText {

// Lengths of the update records are counted in user-perceived characters (extended grapheme
// clusters), not in UTF-16 units.
qsizetype characterCount(const QString& text);

// Empty once Unicode white space and line breaks are trimmed from both ends (QString::trimmed
// removes every character QChar::isSpace names: the separators, tab to carriage return, U+0085).
inline bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

} // namespace tallix::UpdateText
