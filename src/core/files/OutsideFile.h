#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tallix::OutsideFile {

enum class Links { refuse, follow };
// Files dropped into one of our own folders count only when they are the user's own.
enum class Owner { anyone, currentUser };

// Reads a file another program wrote (or may have replaced): regular files only,
// never blocking on a FIFO or device, and nothing when it holds more than maxBytes.
// Links are refused unless the caller has a reason to follow them.
std::optional<QByteArray> read(const QString& path, qint64 maxBytes, Links links = Links::refuse,
                               Owner owner = Owner::anyone);

// read() as UTF-8 text; nothing when the bytes are not valid UTF-8.
std::optional<QString> readText(const QString& path, qint64 maxBytes, Links links = Links::refuse);

} // namespace tallix::OutsideFile
