#include "core/files/Utf8Text.h"

#include <QStringDecoder>

namespace tallix::Utf8Text {

std::optional<QString> strict(QByteArrayView bytes, ByteOrderMark mark) {
    QStringDecoder::Flags flags = QStringDecoder::Flag::Stateless;
    if (mark == ByteOrderMark::kept)
        flags |= QStringDecoder::Flag::ConvertInitialBom;
    QStringDecoder decoder(QStringDecoder::Utf8, flags);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace tallix::Utf8Text
