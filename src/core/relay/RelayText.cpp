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
    for (const char32_t c : message->toUcs4()) {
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
        // Controls and invisible format characters (bidirectional overrides among them).
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            continue;
        cleaned.append(QString::fromUcs4(&c, 1));
    }
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty())
        return fallback;
    return prefix(cleaned, kMessageLength);
}

} // namespace tallix::RelayText
