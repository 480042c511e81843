#pragma once
// Text rules of the relay: lengths in user-perceived characters, and cleaning a server's
// message into one short line that is safe to show.
#include <QString>

#include <optional>

namespace tallix::RelayText {

// The first `count` user-perceived characters (grapheme clusters); a cluster is never split.
QString prefix(const QString& text, qsizetype count);

// One line of at most 200 characters: line breaks (CR LF counting as one) become spaces,
// control and format characters go (except the joiners inside emoji sequences), white space
// is trimmed from both ends. The fallback when there is no message or nothing is left of it.
QString sanitizedServerMessage(const std::optional<QString>& message, const QString& fallback);

} // namespace tallix::RelayText
