#include "core/git/DecimalInteger.h"

#include <limits>

namespace tallix {

std::optional<quint64> unsignedDecimal(QStringView text) {
    if (text.isEmpty())
        return std::nullopt;
    constexpr quint64 largest = std::numeric_limits<quint64>::max();
    quint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const unsigned digit = c.unicode() - u'0';
        if (value > (largest - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<qint64> decimalInteger(QStringView text) {
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    const std::optional<quint64> magnitude = unsignedDecimal(text);
    // The most negative value has no positive counterpart.
    constexpr quint64 largest = quint64(std::numeric_limits<qint64>::max());
    if (!magnitude || *magnitude > largest + (negative ? 1 : 0))
        return std::nullopt;
    return negative ? qint64(0 - *magnitude) : qint64(*magnitude);
}

} // namespace tallix
