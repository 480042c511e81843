#pragma once
#include <QString>
#include <QStringView>

#include <optional>

namespace tallix::UpdateText {

// Lengths of the update records are counted in user-perceived characters (extended grapheme
// clusters), not in UTF-16 units.
qsizetype characterCount(const QString& text);

// Empty once Unicode white space and line breaks are trimmed from both ends (QString::trimmed
// removes every character QChar::isSpace names: the separators, tab to carriage return, U+0085).
inline bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

// A whole base-10 number with one optional leading sign and nothing else (not even a space).
std::optional<qint64> wholeNumber(QStringView text);

} // namespace tallix::UpdateText
