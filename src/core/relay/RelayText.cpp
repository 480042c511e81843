#include "core/relay/RelayText.h"

#include <QTextBoundaryFinder>

namespace tallix::RelayText {

namespace {

constexpr qsizetype kMessageLength = 200;

bool isLineBreak(char32_t c) {
    switch (c) {
    case U'\n':
    case U'\r':
    case U'\v':
    case U'\f':
    case U'\u0085':
    case U'\u2028':
    case U'\u2029':
        return true;
    default:
        return false;
    }
}

// Pictographs that join into emoji sequences, with what may follow one before a joiner
// (the emoji presentation selector and the skin tones).
bool isPictograph(char32_t c) {
    return (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF) || (c >= 0x1F000 && c <= 0x1FAFF);
}
bool mayPrecedeJoiner(char32_t c) {
    return isPictograph(c) || c == 0xFE0F || (c >= 0x1F3FB && c <= 0x1F3FF);
}

} // namespace

QString prefix(const QString& text, qsizetype count) {
    if (count <= 0)
        return {};
    if (text.size() <= count)
        return text; // every cluster holds at least one UTF-16 unit
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype n = 0; n < count; ++n) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

QString sanitizedServerMessage(const std::optional<QString>& message, const QString& fallback) {
    if (!message)
        return fallback;
    QString cleaned;
    cleaned.reserve(message->size());
    bool afterCR = false;
    // Code points: invalid UTF-16 becomes U+FFFD.
    const QList<uint> points = message->toUcs4();
    for (qsizetype i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        if (c == U'\n' && afterCR) {
            afterCR = false; // the LF of a CR LF: one break, already a space
            continue;
        }
        afterCR = c == U'\r';
        if (isLineBreak(c)) {
            cleaned.append(QLatin1Char(' '));
            continue;
        }
        const QChar::Category category = QChar::category(c);
        // Controls and invisible format characters (bidirectional overrides among them) go;
        // a joiner inside an emoji sequence stays, so the emoji is not taken apart.
        const bool joinsEmoji = c == 0x200D && i > 0 && i + 1 < points.size() &&
                                mayPrecedeJoiner(points[i - 1]) && isPictograph(points[i + 1]);
        if ((category == QChar::Other_Control || category == QChar::Other_Format) && !joinsEmoji)
            continue;
        cleaned.append(QString::fromUcs4(&c, 1));
    }
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty())
        return fallback;
    return prefix(cleaned, kMessageLength);
}

} // namespace tallix::RelayText
