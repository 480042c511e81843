#include "core/procfs/ProcParsing.h"

#include <limits>

namespace tallix::ProcParsing {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The whitespace-separated fields of text, at most `limit`.
template <int limit> int fields(QByteArrayView text, QByteArrayView (&out)[limit]) {
    int count = 0;
    qsizetype i = 0;
    while (i < text.size() && count < limit) {
        while (i < text.size() && isSpace(text[i]))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !isSpace(text[i]))
            ++i;
        if (i > start)
            out[count++] = text.sliced(start, i - start);
    }
    return count;
}

std::optional<quint64> decimal(QByteArrayView digits) {
    if (digits.isEmpty() || digits.size() > 20)
        return std::nullopt;
    quint64 value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const quint64 digit = quint64(c - '0');
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<quint64> hexadecimal(QByteArrayView digits) {
    if (digits.isEmpty() || digits.size() > 16)
        return std::nullopt;
    quint64 value = 0;
    for (const char c : digits) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        value = value * 16 + quint64(digit);
    }
    return value;
}

// The value of a "Key:   N kB" line of status, in bytes.
std::optional<quint64> kilobytesLine(QByteArrayView text, QByteArrayView key) {
    qsizetype at = 0;
    for (;;) {
        if (text.sliced(at).startsWith(key))
            break;
        const qsizetype newline = text.indexOf('\n', at);
        if (newline < 0)
            return std::nullopt;
        at = newline + 1;
    }
    qsizetype end = text.indexOf('\n', at);
    if (end < 0)
        end = text.size();
    QByteArrayView parts[3];
    const int count = fields(text.sliced(at + key.size(), end - at - key.size()), parts);
    if (count != 2 || parts[1] != "kB")
        return std::nullopt;
    const std::optional<quint64> kilobytes = decimal(parts[0]);
    if (!kilobytes || *kilobytes > std::numeric_limits<quint64>::max() / 1024)
        return std::nullopt;
    return *kilobytes * 1024;
}

// The first `limit` fields of a stat text after the name, which may hold spaces and ")", so
// they are read after the last ")". False when fewer are there.
template <int limit> bool fieldsAfterName(QByteArrayView text, QByteArrayView (&out)[limit]) {
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && fields(text.sliced(close + 1), out) == limit;
}

} // namespace

std::optional<StatFields> stat(QByteArrayView text) {
    // state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime
    // cutime cstime priority nice num_threads itrealvalue starttime
    QByteArrayView parts[20];
    if (!fieldsAfterName(text, parts))
        return std::nullopt;
    const std::optional<quint64> parent = decimal(parts[1]);
    const std::optional<quint64> session = decimal(parts[3]);
    const std::optional<quint64> start = decimal(parts[19]);
    const auto isID = [](const std::optional<quint64>& value) {
        return value && *value <= quint64(std::numeric_limits<qint32>::max());
    };
    if (!isID(parent) || !isID(session) || !start)
        return std::nullopt;
    return StatFields{qint32(*parent), qint32(*session), *start};
}

std::optional<bool> threadOver(QByteArrayView text) {
    // state ppid pgrp session tty_nr tpgid flags
    QByteArrayView parts[7];
    if (!fieldsAfterName(text, parts))
        return std::nullopt;
    const std::optional<quint64> flags = decimal(parts[6]);
    if (!flags)
        return std::nullopt;
    constexpr quint64 exiting = 0x4; // PF_EXITING
    return parts[0] == "Z" || parts[0] == "X" || (*flags & exiting) != 0;
}

std::optional<quint64> statusMemory(QByteArrayView text) {
    const std::optional<quint64> anonymous = kilobytesLine(text, "RssAnon:");
    if (!anonymous)
        return std::nullopt;
    return *anonymous + kilobytesLine(text, "RssShmem:").value_or(0) +
           kilobytesLine(text, "VmSwap:").value_or(0);
}

std::optional<quint64> statmResidentPages(QByteArrayView text) {
    QByteArrayView parts[2];
    if (fields(text, parts) < 2)
        return std::nullopt;
    return decimal(parts[1]);
}

std::optional<qint64> bootTime(QByteArrayView text) {
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(at, end - at);
        if (line.startsWith("btime ")) {
            const std::optional<quint64> seconds = decimal(line.sliced(6).trimmed());
            if (!seconds || *seconds > quint64(std::numeric_limits<qint64>::max()))
                return std::nullopt;
            return qint64(*seconds);
        }
        at = end + 1;
    }
    return std::nullopt;
}

void addNetTCPRow(QByteArrayView row, ListeningSockets& sockets) {
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    QByteArrayView parts[10];
    if (fields(row, parts) < 10 || parts[3] != "0A")
        return;
    const qsizetype colon = parts[1].lastIndexOf(':');
    if (colon < 0)
        return;
    const std::optional<quint64> port = hexadecimal(parts[1].sliced(colon + 1));
    const std::optional<quint64> inode = decimal(parts[9]);
    if (!port || *port > 0xFFFF || !inode || *inode == 0)
        return;
    sockets.insert(*inode, quint16(*port));
}

ListeningSockets netTCP(QByteArrayView table) {
    ListeningSockets sockets;
    qsizetype at = 0;
    while (at < table.size()) {
        qsizetype end = table.indexOf('\n', at);
        if (end < 0)
            end = table.size();
        addNetTCPRow(table.sliced(at, end - at), sockets);
        at = end + 1;
    }
    return sockets;
}

std::optional<quint64> socketInode(QByteArrayView link) {
    if (!link.startsWith("socket:[") || !link.endsWith(']'))
        return std::nullopt;
    return decimal(link.sliced(8, link.size() - 9));
}

} // namespace tallix::ProcParsing
