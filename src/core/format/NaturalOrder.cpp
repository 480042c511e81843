#include "core/format/NaturalOrder.h"

namespace tallix::NaturalOrder {

namespace {

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

void appendKey(QStringView name, QByteArray& keys) {
    // Letters folded; a run of digits becomes '0', its length without leading zeros in two
    // units and those digits, so a longer number sorts after a shorter one and numbers stand
    // where digits do among other characters (no other character is '0'). Each unit big-endian,
    // so that bytes compare as the units do, in a memcmp; written in place, as a list sorts
    // thousands of names by their keys.
    const qsizetype start = keys.size();
    keys.resize(start + name.size() * 8); // a one-digit number takes four units
    char* out = keys.data() + start;
    const auto put = [&out](char32_t unit) {
        *out++ = char(unit >> 8);
        *out++ = char(unit & 0xff);
    };
    const char16_t* at = name.utf16();
    const char16_t* const end = at + name.size();
    while (at != end) {
        const char16_t unit = *at;
        if (unit >= u'0' && unit <= u'9') {
            while (*at == u'0' && at + 1 != end && isDigit(at[1]))
                ++at;
            const char16_t* const digits = at;
            while (at != end && isDigit(*at))
                ++at;
            const auto length = quint32(at - digits);
            put(u'0');
            put(length >> 16);
            put(length & 0xffff);
            for (const char16_t* digit = digits; digit != at; ++digit)
                put(*digit);
        } else if (unit < 0x80) {
            put(unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit);
            ++at;
        } else if (QChar::isHighSurrogate(unit) && at + 1 != end && QChar::isLowSurrogate(at[1])) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(unit, at[1]));
            if (QChar::requiresSurrogates(folded)) {
                put(QChar::highSurrogate(folded));
                put(QChar::lowSurrogate(folded));
            } else {
                put(folded);
            }
            at += 2;
        } else {
            put(QChar::toCaseFolded(char32_t(unit)));
            ++at;
        }
    }
    keys.truncate(out - keys.constData());
}

QByteArray key(QStringView name) {
    QByteArray key;
    appendKey(name, key);
    return key;
}

int compare(QStringView a, QStringView b) {
    if (const int byKey = key(a).compare(key(b)); byKey != 0)
        return byKey;
    return a.compare(b);
}

} // namespace tallix::NaturalOrder
