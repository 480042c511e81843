#pragma once
// UUIDs as other programs write them: 8-4-4-4-12 hexadecimal digits in either letter
// case, nothing around them (QUuid also takes braces and other forms).
#include <QString>

#include <optional>

namespace tallix::UUIDText {

// The lower-case canonical form, or nothing when `text` is not a UUID.
std::optional<QString> canonical(const QString& text);

} // namespace tallix::UUIDText
