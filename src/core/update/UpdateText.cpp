#include "core/update/UpdateText.h"

#include <QTextBoundaryFinder>

namespace tallix::UpdateText {

qsizetype characterCount(const QString& text) {
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

} // namespace tallix::UpdateText
