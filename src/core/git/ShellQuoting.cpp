#include "core/git/ShellQuoting.h"

namespace tallix::ShellQuoting {

namespace {

bool isPlain(char32_t c) {
    switch (c) {
    case U'/':
    case U'.':
    case U'_':
    case U'-':
    case U'+':
    case U'=':
    case U':':
    case U'@':
    case U'%':
        return true;
    default:
        return QChar::isLetterOrNumber(c) || QChar::isMark(c);
    }
}

} // namespace

QString quoted(const QString& word) {
    bool plain = !word.isEmpty() && !word.startsWith(u'=');
    if (plain) {
        for (char32_t c : word.toUcs4()) {
            if (!isPlain(c)) {
                plain = false;
                break;
            }
        }
    }
    if (plain)
        return word;
    QString escaped = word;
    escaped.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + escaped + u'\'';
}

} // namespace tallix::ShellQuoting
