#include "core/tools/LocalToolText.h"

#include <QStringList>

namespace tallix::LocalToolText {

namespace {

QString capitalized(const QString& word) {
    // The first code point, which may be a surrogate pair.
    const qsizetype width =
        word.size() > 1 && word.at(0).isHighSurrogate() && word.at(1).isLowSurrogate() ? 2 : 1;
    return word.first(width).toUpper() + word.sliced(width);
}

} // namespace

QString humanized(const QString& text, bool capitalizeEachWord) {
    QString spaced = text;
    spaced.replace(u'_', u' ').replace(u'-', u' ');
    QStringList words = spaced.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return text;
    for (qsizetype i = 0; i < words.size(); ++i) {
        words[i] = words[i].toLower();
        if (i == 0 || capitalizeEachWord)
            words[i] = capitalized(words[i]);
    }
    return words.join(u' ');
}

} // namespace tallix::LocalToolText
