#pragma once
// Reads one string value out of raw JSON bytes without parsing them, so that the logs of
// other tools, often many megabytes, need not be parsed whole. Only compactly written
// JSON matches: "key":"value", with no blank between the tokens. Pure; safe on any thread.
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tallix::SessionLogFields {

// A value whose closing quote lies this far or further from its start is not read.
constexpr qsizetype maximumValueBytes = 4096;

// The string value of key at its first occurrence in data from `from` on (the last
// occurrence when last is set), unescaped. Nothing when the key does not occur there with
// a string value, the value is longer than the bound, or it is not a valid JSON string.
std::optional<QString> string(QByteArrayView key, QByteArrayView data, bool last = false, qsizetype from = 0);

// The first or last position of needle in data at or after from, or -1.
qsizetype indexOf(QByteArrayView data, QByteArrayView needle, qsizetype from = 0);
qsizetype lastIndexOf(QByteArrayView data, QByteArrayView needle, qsizetype from = 0);

// The text of the JSON string whose bytes lie between a pair of quotes, escapes resolved;
// nothing for a raw control character, a bad escape, a lone surrogate or bytes that are
// not UTF-8.
std::optional<QString> decodedString(QByteArrayView quoted);

} // namespace tallix::SessionLogFields
