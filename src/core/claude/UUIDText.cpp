#include "core/claude/UUIDText.h"

namespace tallix::UUIDText {

std::optional<QString> canonical(const QString& text) {
    if (text.size() != 36)
        return std::nullopt;
    QString result(36, Qt::Uninitialized);
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text.at(i).unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return std::nullopt;
            result[i] = u'-';
        } else if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')) {
            result[i] = QChar(c);
        } else if (c >= u'A' && c <= u'F') {
            result[i] = QChar(char16_t(c - u'A' + u'a'));
        } else {
            return std::nullopt;
        }
    }
    return result;
}

} // namespace tallix::UUIDText
