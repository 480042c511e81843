#include "ui/drawing/PlainToolTip.h"

#include <QTextDocument>

namespace tallix::PlainToolTip {

QString markup(const QString& text) {
    if (text.isEmpty())
        return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

} // namespace tallix::PlainToolTip
