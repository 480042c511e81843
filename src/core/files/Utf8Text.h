#pragma once
// Outside bytes read as UTF-8 text whole, or not at all.
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tallix::Utf8Text {

// Whether a byte order mark at the start is part of the text or dropped, as most readers drop it.
enum class ByteOrderMark { dropped, kept };

// The text, or nothing where a sequence is malformed, one cut short at the end included (a
// decoder that keeps state would wait for more there and report nothing).
std::optional<QString> strict(QByteArrayView bytes, ByteOrderMark mark = ByteOrderMark::dropped);

} // namespace tallix::Utf8Text
