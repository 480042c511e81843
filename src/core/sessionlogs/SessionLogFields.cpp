#include "core/sessionlogs/SessionLogFields.h"
#include "core/files/Utf8Text.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace tallix::SessionLogFields {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit written by the four hex digits at p, or -1.
int hexUnit(const char* p) {
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexValue(p[i]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

void appendUtf8(QByteArray& out, char32_t code) {
    if (code < 0x80) {
        out.append(char(code));
    } else if (code < 0x800) {
        out.append(char(0xC0 | (code >> 6)));
        out.append(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.append(char(0xE0 | (code >> 12)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
        out.append(char(0x80 | (code & 0x3F)));
    } else {
        out.append(char(0xF0 | (code >> 18)));
        out.append(char(0x80 | ((code >> 12) & 0x3F)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
        out.append(char(0x80 | (code & 0x3F)));
    }
}

bool isHighSurrogate(int unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(int unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// How common a byte is in JSON logs, roughly: quotes and colons stand around every member,
// lower-case letters fill keys and text, capitals and digits are rarer.
int commonness(char c) {
    if (c == '"' || c == ':' || c == ',' || c == ' ')
        return 4;
    if (c >= 'a' && c <= 'z')
        return std::strchr("etaoinsrhl", c) ? 3 : 2;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return 1;
    return 2;
}

// The needle's byte that the backward search jumps between: the least common one, so that
// few candidates need comparing.
qsizetype anchorOf(QByteArrayView needle) {
    qsizetype anchor = needle.size() - 1;
    for (qsizetype i = needle.size() - 1; i >= 0; --i) {
        if (commonness(needle[i]) < commonness(needle[anchor]))
            anchor = i;
    }
    return anchor;
}

bool matchesAt(const char* at, QByteArrayView needle) {
    // Short needles: a loop inline beats a call per candidate.
    for (qsizetype i = 0; i < needle.size(); ++i) {
        if (at[i] != needle[i])
            return false;
    }
    return true;
}

} // namespace

qsizetype indexOf(QByteArrayView data, QByteArrayView needle, qsizetype from) {
    from = std::max<qsizetype>(from, 0);
    if (needle.isEmpty() || from > data.size() || data.size() - from < needle.size())
        return -1;
    const void* found =
        ::memmem(data.data() + from, size_t(data.size() - from), needle.data(), size_t(needle.size()));
    return found ? static_cast<const char*>(found) - data.data() : -1;
}

qsizetype lastIndexOf(QByteArrayView data, QByteArrayView needle, qsizetype from) {
    // Qt's own backward search compares at every position; this one jumps between
    // occurrences of one byte with memrchr.
    from = std::max<qsizetype>(from, 0);
    const qsizetype n = needle.size();
    if (n == 0 || from > data.size() || data.size() - from < n)
        return -1;
    const qsizetype anchor = anchorOf(needle);
    const char c = needle[anchor];
    const char* base = data.data();
    // Candidate starts run from `from` to size - n; the anchor byte sits `anchor` further on.
    qsizetype count = data.size() - n - from + 1;
    while (count > 0) {
        const void* hit = ::memrchr(base + from + anchor, c, size_t(count));
        if (!hit)
            return -1;
        const qsizetype start = static_cast<const char*>(hit) - base - anchor;
        if (matchesAt(base + start, needle))
            return start;
        count = start - from;
    }
    return -1;
}

std::optional<QString> decodedString(QByteArrayView quoted) {
    QByteArray utf8;
    utf8.reserve(quoted.size());
    const char* p = quoted.data();
    const char* const end = p + quoted.size();
    while (p < end) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x20)
            return std::nullopt;
        if (byte != '\\') {
            const char* run = p;
            while (p < end && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20)
                ++p;
            utf8.append(run, p - run);
            continue;
        }
        if (end - p < 2)
            return std::nullopt;
        const char escaped = p[1];
        p += 2;
        switch (escaped) {
        case '"':
        case '\\':
        case '/':
            utf8.append(escaped);
            break;
        case 'b':
            utf8.append('\b');
            break;
        case 'f':
            utf8.append('\f');
            break;
        case 'n':
            utf8.append('\n');
            break;
        case 'r':
            utf8.append('\r');
            break;
        case 't':
            utf8.append('\t');
            break;
        case 'u': {
            if (end - p < 4)
                return std::nullopt;
            const int unit = hexUnit(p);
            p += 4;
            if (unit < 0 || isLowSurrogate(unit))
                return std::nullopt;
            if (!isHighSurrogate(unit)) {
                appendUtf8(utf8, char32_t(unit));
                break;
            }
            if (end - p < 6 || p[0] != '\\' || p[1] != 'u')
                return std::nullopt;
            const int low = hexUnit(p + 2);
            p += 6;
            if (!isLowSurrogate(low))
                return std::nullopt;
            appendUtf8(utf8, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
            break;
        }
        default:
            return std::nullopt;
        }
    }
    // A byte order mark is text here.
    return Utf8Text::strict(utf8, Utf8Text::ByteOrderMark::kept);
}

std::optional<QString> string(QByteArrayView key, QByteArrayView data, bool last, qsizetype from) {
    QByteArray needle;
    needle.reserve(key.size() + 4);
    needle.append('"').append(key).append("\":\"");
    const qsizetype match = last ? lastIndexOf(data, needle, from) : indexOf(data, needle, from);
    if (match < 0)
        return std::nullopt;
    const qsizetype start = match + needle.size();
    const qsizetype limit = std::min(start + maximumValueBytes, data.size());
    for (qsizetype i = start; i < limit;) {
        const char c = data[i];
        if (c == '\\') {
            i += 2;
        } else if (c == '"') {
            return decodedString(data.sliced(start, i - start));
        } else {
            ++i;
        }
    }
    return std::nullopt;
}

} // namespace tallix::SessionLogFields
