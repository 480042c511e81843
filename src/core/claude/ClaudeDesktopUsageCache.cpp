#include "core/claude/ClaudeDesktopUsageCache.h"

#include "core/claude/ClaudeCacheZstd.h"
#include "core/claude/ClaudeSampleAge.h"
#include "core/claude/UUIDText.h"
#include "core/files/OutsideFile.h"
#include "core/files/OutsideFileHandle.h"
#include "core/files/Utf8Text.h"
#include "core/tools/LocalToolDates.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>

#include <array>
#include <cmath>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

namespace tallix {

namespace {

constexpr qint64 indexMinimumBytes = 48;
constexpr qint64 indexMaximumBytes = 4194304;
constexpr quint64 indexMagic = 0x656E74657220796FULL;
constexpr quint64 indexVersion = 9;
constexpr quint64 maximumEntries = 100000;
constexpr quint64 entryInfoLimit = 1ULL << 38;

constexpr qint64 entryMinimumBytes = 72;
constexpr qint64 entryMaximumBytes = 2097152;
constexpr quint64 entryInitialMagic = 0xFCFB6D1BA7725C30ULL;
constexpr quint64 entryFinalMagic = 0xF4FA6F45970D41D8ULL;
constexpr quint64 entryVersion = 5;
constexpr qint64 keyMaximumBytes = 4096;
constexpr qint64 headerBlockMaximumBytes = 65536;
constexpr qint64 decodedBodyMaximumBytes = 1048576;

// Microseconds from 1601-01-01 to 1970-01-01, in milliseconds.
constexpr qint64 windowsEpochOffsetMilliseconds = 11644473600000LL;

// Unsigned little-endian integers of `count` bytes; nothing when they lie outside the bytes.
std::optional<quint64> value(QByteArrayView bytes, qint64 offset, qint64 count) {
    if (offset < 0 || count < 0 || count > 8 || offset > bytes.size() - count)
        return std::nullopt;
    quint64 result = 0;
    for (qint64 i = count - 1; i >= 0; --i)
        result = (result << 8) | static_cast<quint8>(bytes[offset + i]);
    return result;
}

bool valueIs(QByteArrayView bytes, qint64 offset, qint64 count, quint64 expected) {
    const auto read = value(bytes, offset, count);
    return read && *read == expected;
}

constexpr std::array<quint32, 256> crcTable = [] {
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

using EntryName = std::array<char, 19>;

// "<16 hex digits>_0" and a terminating zero.
EntryName entryName(quint64 hash) {
    static constexpr char digits[] = "0123456789abcdef";
    EntryName name{};
    for (int i = 15; i >= 0; --i) {
        name[size_t(i)] = digits[hash & 0xF];
        hash >>= 4;
    }
    name[16] = '_';
    name[17] = '0';
    return name;
}

QString hashFilename(quint64 hash) {
    return QString::fromLatin1(entryName(hash).data(), 18);
}

// Strict UTF-8: malformed sequences are refused, not replaced, and a byte order mark
// stays part of the text.
std::optional<QString> strictUtf8(QByteArrayView bytes) {
    return Utf8Text::strict(bytes, Utf8Text::ByteOrderMark::kept);
}

bool isAscii(QByteArrayView bytes) {
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

QByteArrayView trimmedSpacesAndTabs(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

QList<QByteArrayView> nonEmptyPieces(QByteArrayView text, char separator) {
    QList<QByteArrayView> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            if (i > start)
                pieces.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

std::optional<QDateTime> dateFromWindowsMicroseconds(qint64 microseconds) {
    // Floor division, so times before 1601 round towards the past like the positive ones.
    qint64 milliseconds = microseconds / 1000;
    if (microseconds % 1000 < 0)
        --milliseconds;
    const QDateTime date =
        QDateTime::fromMSecsSinceEpoch(milliseconds - windowsEpochOffsetMilliseconds, Qt::UTC);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// The JSON text of a body: a zstd frame decoded, or plain text whose first non-blank byte is "{".
std::optional<QByteArray> jsonText(const QByteArray& body) {
    if (body.startsWith(QByteArrayView("\x28\xB5\x2F\xFD", 4)))
        return ClaudeCacheZstd::decode(body, decodedBodyMaximumBytes);
    for (char c : body) {
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ')
            continue;
        if (c != '{')
            return std::nullopt;
        return body;
    }
    return std::nullopt;
}

// A date strictly later than `now`, from ISO 8601 text.
bool resetsAfter(const JSONValue& object, const QDateTime& now) {
    const JSONValue* reset = object.member(QStringLiteral("resets_at"));
    const QString* text = reset ? reset->asString() : nullptr;
    if (!text)
        return false;
    const auto date = LocalToolDates::parse(*text);
    return date && *date > now;
}

bool isFiniteNonNegativeNumber(const JSONValue* value) {
    const auto number = value ? value->asNumber() : std::nullopt;
    return number && std::isfinite(*number) && *number >= 0;
}

bool isWindowKey(const QString& key) {
    return key == u"five_hour" || key == u"seven_day" || key.startsWith(u"five_hour_") ||
           key.startsWith(u"seven_day_");
}

// The three usage request URLs of one organization, written with its lower-case UUID.
// Keys are matched as UTF-8 bytes: the separators and the URL are ASCII, and no byte of a
// longer UTF-8 sequence is.
class UsageKeyMatcher {
  public:
    explicit UsageKeyMatcher(const QString& organizationID) {
        if (const auto organization = UUIDText::canonical(organizationID))
            m_base = QByteArray("https://") + ClaudeDesktopUsageCache::webHost + "/api/organizations/" +
                     organization->toLatin1() + "/usage";
    }

    // Cache keys are "0" or "1", "/0/", then the URL, or "_dk_" and words ending in the URL.
    bool matches(QByteArrayView key) const {
        if (m_base.isEmpty())
            return false;
        const qsizetype firstSlash = key.indexOf('/');
        const qsizetype secondSlash = firstSlash < 0 ? -1 : key.indexOf('/', firstSlash + 1);
        if (secondSlash < 0)
            return false;
        const QByteArrayView first = key.first(firstSlash);
        const QByteArrayView second = key.sliced(firstSlash + 1, secondSlash - firstSlash - 1);
        if ((first != "0" && first != "1") || second != "0")
            return false;
        QByteArrayView url = key.sliced(secondSlash + 1);
        if (url.startsWith("_dk_")) {
            const qsizetype space = url.lastIndexOf(' ');
            if (space < 0)
                return false;
            url = url.sliced(space + 1);
        }
        if (!url.startsWith(m_base))
            return false;
        const QByteArrayView query = url.sliced(m_base.size());
        return query.isEmpty() || query == "?skip_spend=1" || query == "?cedar_ember=1&skip_spend=1";
    }

  private:
    QByteArray m_base; // empty when the organization is not a UUID
};

// The hash an entry's file is named after, from its key's UTF-8 bytes; one hasher serves a
// whole scan.
quint64 keyHash(QCryptographicHash& sha1, QByteArrayView key) {
    sha1.reset();
    sha1.addData(key);
    return *value(sha1.resultView(), 0, 8);
}

// What a scan learned of one entry's key.
enum class KeyCheck { unchecked, other, usage };

// Fewer keys than this are read on the scanning thread alone.
constexpr qsizetype parallelScanMinimum = 4096;

bool isStrictUtf8(QByteArrayView bytes) {
    return isAscii(bytes) || strictUtf8(bytes).has_value();
}

} // namespace

std::optional<ClaudeDesktopUsageCache::FileStamp>
ClaudeDesktopUsageCache::FileStamp::of(const QString& path) {
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileStamp{static_cast<quint64>(info.st_ino), static_cast<qint64>(info.st_size),
                     static_cast<qint64>(info.st_mtim.tv_sec), static_cast<qint64>(info.st_mtim.tv_nsec)};
}

ClaudeDesktopUsageCache::ClaudeDesktopUsageCache(QString directory) : m_directory(std::move(directory)) {}

quint32 ClaudeDesktopUsageCache::crc32(QByteArrayView bytes) {
    quint32 c = 0xFFFFFFFFU;
    for (char byte : bytes)
        c = crcTable[(c ^ static_cast<quint8>(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFU;
}

QString ClaudeDesktopUsageCache::entryFilename(const QString& key) {
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    return hashFilename(keyHash(sha1, key.toUtf8()));
}

std::optional<QSet<quint64>> ClaudeDesktopUsageCache::indexHashes(const QByteArray& bytes) {
    const qint64 length = bytes.size();
    if (length < indexMinimumBytes || length > indexMaximumBytes)
        return std::nullopt;
    if (!valueIs(bytes, 0, 4, static_cast<quint64>(length - 8)))
        return std::nullopt;
    if (!valueIs(bytes, 4, 4, crc32(QByteArrayView(bytes).sliced(8))))
        return std::nullopt;
    if (!valueIs(bytes, 8, 8, indexMagic) || !valueIs(bytes, 16, 4, indexVersion))
        return std::nullopt;
    const quint64 count = *value(bytes, 20, 8);
    if (count > maximumEntries || static_cast<quint64>(length) != 24 * count + 48)
        return std::nullopt;
    QSet<quint64> hashes;
    hashes.reserve(static_cast<qsizetype>(count));
    for (quint64 k = 0; k < count; ++k) {
        const qint64 offset = 40 + 24 * static_cast<qint64>(k);
        const quint64 hash = *value(bytes, offset, 8);
        if (*value(bytes, offset + 16, 8) >= entryInfoLimit || hashes.contains(hash))
            return std::nullopt;
        hashes.insert(hash);
    }
    return hashes;
}

bool ClaudeDesktopUsageCache::isUsageKey(const QString& key, const QString& organizationID) {
    return UsageKeyMatcher(organizationID).matches(key.toUtf8());
}

std::optional<QDateTime> ClaudeDesktopUsageCache::responseDate(QByteArrayView information) {
    const qint64 length = information.size();
    if (length < 28 || !valueIs(information, 0, 4, static_cast<quint64>(length - 4)))
        return std::nullopt;
    const quint64 flags = *value(information, 4, 4);
    if ((flags & 0x10FF) != 3)
        return std::nullopt;
    const bool hasExtraFlags = (flags & 0x80000000U) != 0;
    quint64 extraFlags = 0;
    if (hasExtraFlags)
        extraFlags = *value(information, 8, 4);
    const qint64 b = hasExtraFlags ? 12 : 8;
    const auto second = value(information, b + 8, 8);
    if (!second)
        return std::nullopt;
    auto time = static_cast<qint64>(*second);
    const bool hasThirdTime = (extraFlags & 4) != 0;
    if (hasThirdTime) {
        const auto third = value(information, b + 16, 8);
        if (!third)
            return std::nullopt;
        time = std::min(time, static_cast<qint64>(*third));
    }
    const qint64 h = hasThirdTime ? b + 24 : b + 16;
    const auto blockLength = value(information, h, 4);
    if (!blockLength || static_cast<qint64>(*blockLength) > headerBlockMaximumBytes ||
        h + 4 + static_cast<qint64>(*blockLength) > length)
        return std::nullopt;
    const QList<QByteArrayView> lines =
        nonEmptyPieces(information.sliced(h + 4, static_cast<qint64>(*blockLength)), '\0');
    if (lines.isEmpty() || !isAscii(lines.first()))
        return std::nullopt;

    const QList<QByteArrayView> status = nonEmptyPieces(lines.first(), ' ');
    if (status.size() < 2)
        return std::nullopt;
    const QByteArrayView protocol = status[0];
    if ((protocol != "HTTP/1.0" && protocol != "HTTP/1.1" && protocol != "HTTP/2" &&
         protocol != "HTTP/2.0") ||
        status[1] != "200")
        return std::nullopt;

    QList<QByteArray> mediaTypes;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (!isAscii(line) || colon < 0)
            continue;
        if (trimmedSpacesAndTabs(line.first(colon)).toByteArray().toLower() != "content-type")
            continue;
        QByteArrayView type = line.sliced(colon + 1);
        if (const qsizetype semicolon = type.indexOf(';'); semicolon >= 0)
            type = type.first(semicolon);
        const QByteArray media = trimmedSpacesAndTabs(type).toByteArray().toLower();
        if (!media.isEmpty())
            mediaTypes.append(media);
    }
    if (mediaTypes.size() != 1 || mediaTypes.first() != "application/json")
        return std::nullopt;
    return dateFromWindowsMicroseconds(time);
}

std::optional<ClaudeDesktopCachedUsage> ClaudeDesktopUsageCache::parseEntry(const QByteArray& bytes,
                                                                            const QString& filename,
                                                                            const QString& organizationID,
                                                                            const QDateTime& now) {
    const qint64 length = bytes.size();
    if (length < entryMinimumBytes || length > entryMaximumBytes)
        return std::nullopt;
    if (!valueIs(bytes, 0, 8, entryInitialMagic) || !valueIs(bytes, 8, 4, entryVersion) ||
        !valueIs(bytes, 20, 4, 0))
        return std::nullopt;
    const auto keyLength = static_cast<qint64>(*value(bytes, 12, 4));
    if (keyLength < 1 || keyLength > keyMaximumBytes || length - 48 < keyLength + 24)
        return std::nullopt;

    const QByteArrayView keyBytes = QByteArrayView(bytes).sliced(24, keyLength);
    const auto key = strictUtf8(keyBytes);
    if (!key || !isUsageKey(*key, organizationID) || entryFilename(*key) != filename)
        return std::nullopt;

    // The end record of stream 0 (the response information).
    const qint64 end = length - 24;
    if (!valueIs(bytes, end, 8, entryFinalMagic) || !valueIs(bytes, end + 8, 4, 3) ||
        !valueIs(bytes, end + 20, 4, 0))
        return std::nullopt;
    const auto informationLength = static_cast<qint64>(*value(bytes, end + 16, 4));
    if (informationLength == 0 || end - 32 - keyLength - 48 < informationLength)
        return std::nullopt;

    // The end record of stream 1 (the body).
    const qint64 bodyEnd = end - 32 - informationLength - 24;
    if (!valueIs(bytes, bodyEnd, 8, entryFinalMagic) || !valueIs(bytes, bodyEnd + 8, 4, 1) ||
        !valueIs(bytes, bodyEnd + 16, 4, 0) || !valueIs(bytes, bodyEnd + 20, 4, 0))
        return std::nullopt;

    const QByteArray keyDigest = QCryptographicHash::hash(keyBytes, QCryptographicHash::Sha256);
    if (QByteArrayView(bytes).sliced(end - 32, 32) != keyDigest)
        return std::nullopt;

    const QByteArray body = bytes.sliced(24 + keyLength, bodyEnd - 24 - keyLength);
    const QByteArrayView information =
        QByteArrayView(bytes).sliced(end - 32 - informationLength, informationLength);
    if (!valueIs(bytes, bodyEnd + 12, 4, crc32(body)) || !valueIs(bytes, end + 12, 4, crc32(information)))
        return std::nullopt;

    const auto received = responseDate(information);
    if (!received || !ClaudeSampleAge::isFresh(*received, now))
        return std::nullopt;

    const auto text = jsonText(body);
    if (!text)
        return std::nullopt;
    const auto json = JSONValue::parse(*text);
    if (!json)
        return std::nullopt;
    auto payload = validatedPayload(*json, now);
    if (!payload)
        return std::nullopt;
    return ClaudeDesktopCachedUsage{std::move(*payload), *received};
}

std::optional<JSONValue> ClaudeDesktopUsageCache::validatedPayload(const JSONValue& payload,
                                                                   const QDateTime& now) {
    const JSONValue::Object* input = payload.asObject();
    if (!input)
        return std::nullopt;
    JSONValue::Object result = *input;
    bool current = false;

    for (const auto& [key, member] : *input) {
        if (!isWindowKey(key))
            continue;
        const bool isCurrent = member.asObject() &&
                               isFiniteNonNegativeNumber(member.member(QStringLiteral("utilization"))) &&
                               resetsAfter(member, now);
        if (isCurrent)
            current = true;
        else
            result.erase(key);
    }

    if (const JSONValue* limits = payload.member(QStringLiteral("limits")); limits && !limits->isNull()) {
        const JSONValue::Array* list = limits->asArray();
        if (!list)
            return std::nullopt;
        if (!list->isEmpty()) {
            JSONValue::Array kept;
            for (const JSONValue& limit : *list) {
                const JSONValue* kind = limit.member(QStringLiteral("kind"));
                if (limit.asObject() && kind && kind->asString() && !kind->asString()->isEmpty() &&
                    isFiniteNonNegativeNumber(limit.member(QStringLiteral("percent"))) &&
                    resetsAfter(limit, now))
                    kept.append(limit);
            }
            if (kept.isEmpty())
                return std::nullopt;
            result[QStringLiteral("limits")] = JSONValue(std::move(kept));
            current = true;
        }
    }

    const JSONValue* extra = payload.member(QStringLiteral("extra_usage"));
    const JSONValue* enabled = extra ? extra->member(QStringLiteral("is_enabled")) : nullptr;
    if (enabled && enabled->asBool() == std::optional<bool>(true)) {
        std::optional<double> percent;
        if (const JSONValue* utilization = extra->member(QStringLiteral("utilization")))
            percent = utilization->lenientNumber();
        if (!percent) {
            const JSONValue* used = extra->member(QStringLiteral("used_credits"));
            const JSONValue* limit = extra->member(QStringLiteral("monthly_limit"));
            const auto usedCredits = used ? used->lenientNumber() : std::nullopt;
            const auto monthlyLimit = limit ? limit->lenientNumber() : std::nullopt;
            if (usedCredits && monthlyLimit && *monthlyLimit > 0)
                percent = *usedCredits / *monthlyLimit * 100;
        }
        if (percent && std::isfinite(*percent) && *percent >= 0 && resetsAfter(*extra, now))
            return JSONValue(std::move(result));
        result.erase(QStringLiteral("extra_usage"));
    }

    if (!current)
        return std::nullopt;
    return JSONValue(std::move(result));
}

QString ClaudeDesktopUsageCache::entryPath(quint64 hash) const {
    return m_directory + u'/' + hashFilename(hash);
}

std::optional<QSet<quint64>> ClaudeDesktopUsageCache::currentHashes(ScanMemory& memory) const {
    const QString path = m_directory + QStringLiteral("/index-dir/the-real-index");
    const auto stamp = FileStamp::of(path);
    if (!stamp) {
        memory.index.reset();
        return std::nullopt;
    }
    if (memory.index && memory.index->stamp == *stamp)
        return memory.index->hashes;
    memory.index.reset();
    const auto bytes = OutsideFile::read(path, indexMaximumBytes);
    if (!bytes)
        return std::nullopt;
    auto hashes = indexHashes(*bytes);
    if (!hashes)
        return std::nullopt;
    memory.index = ScanMemory::Index{*stamp, *hashes};
    ++memory.indexGeneration;
    memory.checkedHashes.intersect(*hashes);
    memory.usageHashes.intersect(*hashes);
    return hashes;
}

std::optional<QByteArray> ClaudeDesktopUsageCache::readKey(const OutsideFileHandle& folder, quint64 hash) {
    const auto file = OutsideFileHandle::openIn(folder, entryName(hash).data());
    if (!file)
        return std::nullopt;
    // The header and a key of usual length in one read.
    constexpr qint64 headerBytes = 24;
    constexpr qint64 firstReadBytes = headerBytes + 512;
    // No more than the file held at open: asking past its end costs a second call.
    const auto front = file->read(0, std::clamp(file->status().size, headerBytes, firstReadBytes));
    if (!front || front->size() < headerBytes || !valueIs(*front, 0, 8, entryInitialMagic))
        return std::nullopt;
    const auto keyLength = static_cast<qint64>(*value(*front, 12, 4));
    if (keyLength < 1 || keyLength > keyMaximumBytes)
        return std::nullopt;
    std::optional<QByteArray> key;
    if (front->size() >= headerBytes + keyLength)
        key = front->sliced(headerBytes, keyLength);
    else
        key = file->read(headerBytes, keyLength);
    if (!key || key->size() != keyLength || !isStrictUtf8(*key))
        return std::nullopt;
    return key;
}

void ClaudeDesktopUsageCache::findUsageEntries(ScanMemory& memory, const QString& organizationID) const {
    if (memory.organizationID != organizationID) {
        memory.organizationID = organizationID;
        memory.checkedHashes.clear();
        memory.usageHashes.clear();
        memory.pendingIndexGeneration.reset();
    }
    if (!memory.index)
        return;
    QList<quint64> candidates;
    if (memory.pendingIndexGeneration == memory.indexGeneration) {
        candidates = memory.pendingHashes;
    } else {
        for (quint64 hash : memory.index->hashes) {
            if (!memory.checkedHashes.contains(hash))
                candidates.append(hash);
        }
    }
    const UsageKeyMatcher matcher(organizationID);
    const auto folder = candidates.isEmpty() ? std::nullopt : OutsideFileHandle::openFolder(m_directory);
    std::vector<KeyCheck> checks(size_t(candidates.size()), KeyCheck::unchecked);
    auto checkRange = [&](qsizetype begin, qsizetype end) {
        QCryptographicHash sha1(QCryptographicHash::Sha1);
        for (qsizetype i = begin; i < end; ++i) {
            const quint64 hash = candidates.at(i); // read only: the list may be shared
            const auto key = readKey(*folder, hash);
            // A key that does not match its file name is tried again on the next scan.
            if (key && keyHash(sha1, *key) == hash)
                checks[size_t(i)] = matcher.matches(*key) ? KeyCheck::usage : KeyCheck::other;
        }
    };
    if (folder) {
        // A first scan of a large cache is mostly system calls (open, status, read and close
        // for every entry): a few threads share them, each on its own part of the list.
        const qsizetype count = candidates.size();
        const qsizetype parts = count < parallelScanMinimum
                                    ? 1
                                    : std::clamp<qsizetype>(std::thread::hardware_concurrency(), 1, 4);
        std::vector<std::thread> helpers;
        std::vector<std::pair<qsizetype, qsizetype>> leftOver;
        for (qsizetype part = 1; part < parts; ++part) {
            const std::pair<qsizetype, qsizetype> range{count * part / parts, count * (part + 1) / parts};
            try {
                helpers.emplace_back(checkRange, range.first, range.second);
            } catch (const std::system_error&) {
                leftOver.push_back(range); // no thread to be had: this one reads it
            }
        }
        checkRange(0, count / parts);
        for (const auto& [begin, end] : leftOver)
            checkRange(begin, end);
        for (std::thread& helper : helpers)
            helper.join();
    }
    QList<quint64> unchecked;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const quint64 hash = candidates.at(i);
        switch (checks[size_t(i)]) {
        case KeyCheck::unchecked:
            unchecked.append(hash);
            break;
        case KeyCheck::usage:
            memory.usageHashes.insert(hash);
            memory.checkedHashes.insert(hash);
            break;
        case KeyCheck::other:
            memory.checkedHashes.insert(hash);
            break;
        }
    }
    memory.pendingHashes = unchecked;
    memory.pendingIndexGeneration = memory.indexGeneration;
}

std::optional<ClaudeDesktopCachedUsage> ClaudeDesktopUsageCache::latestUsage(const QString& organizationID,
                                                                             const QDateTime& now) const {
    ScanMemory& memory = *m_memory;
    const std::lock_guard guard(memory.lock);
    const auto hashes = currentHashes(memory);
    if (!hashes)
        return std::nullopt;
    findUsageEntries(memory, organizationID);

    std::optional<ClaudeDesktopCachedUsage> best;
    const QSet<quint64> usage = memory.usageHashes;
    for (quint64 hash : usage) {
        if (!hashes->contains(hash))
            continue;
        const QString path = entryPath(hash);
        const auto first = OutsideFile::read(path, entryMaximumBytes);
        if (!first)
            continue;
        auto candidate = parseEntry(*first, hashFilename(hash), organizationID, now);
        if (!candidate)
            continue;
        // An entry rewritten while it was read, or dropped from the index meanwhile, is skipped.
        const auto second = OutsideFile::read(path, entryMaximumBytes);
        if (!second || *second != *first)
            continue;
        const auto again = currentHashes(memory);
        if (!again || !again->contains(hash))
            continue;
        if (!best || candidate->recordedAt > best->recordedAt)
            best = std::move(candidate);
    }
    return best;
}

} // namespace tallix
