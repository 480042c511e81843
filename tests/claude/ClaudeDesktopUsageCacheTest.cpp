#include "ClaudeCacheFixture.h"

#include "core/claude/ClaudeDesktopUsageCache.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <QTemporaryDir>

#include <functional>
#include <sys/inotify.h>
#include <unistd.h>

using namespace tallix;
using namespace tallix::test;

namespace {

QByteArray usageBody(int fiveHour = 25) {
    return R"({"five_hour":{"utilization":)" + QByteArray::number(fiveHour) +
           R"(,"resets_at":"2026-03-01T14:00:00Z"},"seven_day":{"utilization":40,"resets_at":"2026-03-05T00:00:00Z"},)"
           R"("seven_day_opus":{"utilization":3,"resets_at":"2026-02-01T00:00:00Z"}})";
}

// What a valid entry with usageBody(fiveHour) must give.
JSONValue expectedPayload(int fiveHour = 25) {
    JSONValue::Object object = *JSONValue::parse(usageBody(fiveHour))->asObject();
    object.erase(QStringLiteral("seven_day_opus")); // expired
    return JSONValue(std::move(object));
}

CacheEntry validEntry(const QDateTime& received = now.addSecs(-60), const QByteArray& body = usageBody()) {
    CacheEntry entry;
    entry.body = body;
    entry.info.responseTime = windowsTime(received);
    return entry;
}

std::optional<ClaudeDesktopCachedUsage> parse(const CacheEntry& entry, const QString& organizationID = orgA) {
    return ClaudeDesktopUsageCache::parseEntry(entry.bytes(), entry.filename(), organizationID, now);
}

QByteArray zstd(const QByteArray& text) {
    QByteArray out(static_cast<qsizetype>(ZSTD_compressBound(static_cast<size_t>(text.size()))), '\0');
    const size_t n = ZSTD_compress(out.data(), static_cast<size_t>(out.size()), text.constData(),
                                   static_cast<size_t>(text.size()), 3);
    out.truncate(static_cast<qsizetype>(n));
    return out;
}

struct Named {
    const char* name;
    std::function<void(CacheEntry&)> edit;
    bool accepted;
};

} // namespace

TEST(ClaudeCacheFormat, PinnedToOutsideFacts) {
    EXPECT_EQ(ClaudeDesktopUsageCache::crc32("123456789"), 0xCBF43926U);
    EXPECT_EQ(fixtureCrc32("123456789"), 0xCBF43926U);
    EXPECT_EQ(ClaudeDesktopUsageCache::crc32(""), 0U);
    const QString key = "1/0/https://claude.ai/api/organizations/5a0c7f7e-1d2b-4c3d-9e8f-0123456789ab/usage";
    EXPECT_EQ(ClaudeDesktopUsageCache::entryFilename(key), "2f735989c9876072_0");
    EXPECT_EQ(hashName(keyHash(key.toUtf8())), "2f735989c9876072_0");
}

TEST(ClaudeCacheIndex, ReadsEveryHashOfAValidIndex) {
    const QList<quint64> hashes{1, 0xFFFFFFFFFFFFFFFFULL, 0x2f735989c9876072ULL};
    EXPECT_EQ(ClaudeDesktopUsageCache::indexHashes(indexBytes(hashes)),
              QSet<quint64>(hashes.begin(), hashes.end()));
    EXPECT_EQ(ClaudeDesktopUsageCache::indexHashes(indexBytes({})), QSet<quint64>());
    EXPECT_TRUE(ClaudeDesktopUsageCache::indexHashes(indexBytes({7}, (1ULL << 38) - 1)));
}

TEST(ClaudeCacheIndex, RejectsAnIndexWithAnyFieldOff) {
    const QByteArray valid = indexBytes({1, 2, 3});
    const std::pair<const char*, std::function<QByteArray()>> cases[] = {
        {"payload length",
         [&] {
             QByteArray b = valid;
             setLE(b, 0, b.size() - 7, 4);
             return b;
         }},
        {"CRC",
         [&] {
             QByteArray b = valid;
             b[4] = char(b[4] ^ 1);
             return b;
         }},
        {"magic",
         [&] {
             QByteArray b = valid;
             b[8] = char(b[8] ^ 1);
             resealIndex(b);
             return b;
         }},
        {"version 8",
         [&] {
             QByteArray b = valid;
             setLE(b, 16, 8, 4);
             resealIndex(b);
             return b;
         }},
        {"version 10",
         [&] {
             QByteArray b = valid;
             setLE(b, 16, 10, 4);
             resealIndex(b);
             return b;
         }},
        {"count against length",
         [&] {
             QByteArray b = valid;
             setLE(b, 20, 2, 8);
             resealIndex(b);
             return b;
         }},
        {"one byte more",
         [&] {
             QByteArray b = valid + 'x';
             resealIndex(b);
             return b;
         }},
        {"a hash twice", [&] { return indexBytes({1, 2, 1}); }},
        {"info word of 2^38", [&] { return indexBytes({1}, 1ULL << 38); }},
        {"shorter than 48 bytes",
         [&] {
             QByteArray b = valid.first(47);
             resealIndex(b);
             return b;
         }},
        {"larger than 4 MiB",
         [&] {
             QByteArray b = valid + QByteArray(4194305 - valid.size(), '\0');
             resealIndex(b);
             return b;
         }},
    };
    for (const auto& [name, make] : cases)
        EXPECT_EQ(ClaudeDesktopUsageCache::indexHashes(make()), std::nullopt) << name;
}

TEST(ClaudeCacheIndex, AtMostOneHundredThousandEntries) {
    QList<quint64> hashes;
    for (quint64 i = 1; i <= 100001; ++i)
        hashes.append(i * 0x9E3779B97F4A7C15ULL);
    EXPECT_EQ(ClaudeDesktopUsageCache::indexHashes(indexBytes(hashes)), std::nullopt);
    hashes.removeLast();
    EXPECT_EQ(ClaudeDesktopUsageCache::indexHashes(indexBytes(hashes))->size(), 100000);
}

TEST(ClaudeCacheEntry, ParsesAValidEntry) {
    const CacheEntry entry = validEntry();
    const auto usage = parse(entry);
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->payload, expectedPayload());
    EXPECT_EQ(usage->recordedAt, now.addSecs(-60));
    // The organization may be given in any letter case.
    EXPECT_EQ(parse(entry, orgA.toUpper()), usage);
}

TEST(ClaudeCacheEntry, EveryFieldIsChecked) {
    // Edits of the written bytes, with their offsets from the start or from the end.
    struct ByteEdit {
        const char* name;
        qsizetype offset; // negative: from the end
        quint64 value;
        int bytes;
    };
    const CacheEntry entry = validEntry();
    const QByteArray bytes = entry.bytes();
    const qsizetype infoLength = entry.info.bytes().size();
    const qsizetype bodyRecord = bytes.size() - 24 - 32 - infoLength - 24;
    const ByteEdit edits[] = {
        {"initial magic", 0, 0xFCFB6D1BA7725C31ULL, 8},
        {"version 4", 8, 4, 4},
        {"padding", 20, 1, 4},
        {"stream 0 magic", -24, 0xF4FA6F45970D41D9ULL, 8},
        {"stream 0 flags", -16, 1, 4},
        {"stream 0 length 0", -8, 0, 4},
        {"stream 0 length larger than the room", -8, static_cast<quint64>(bytes.size()), 4},
        {"stream 0 padding", -4, 1, 4},
        {"stream 1 magic", bodyRecord, 0xF4FA6F45970D41D9ULL, 8},
        {"stream 1 flags", bodyRecord + 8, 3, 4},
        {"stream 1 length", bodyRecord + 16, 1, 4},
        {"stream 1 padding", bodyRecord + 20, 1, 4},
        {"body CRC", bodyRecord + 12, 0, 4},
        {"information CRC", -12, 0, 4},
        {"key digest", -24 - 32, 0, 1},
    };
    for (const ByteEdit& edit : edits) {
        QByteArray changed = bytes;
        setLE(changed, edit.offset < 0 ? changed.size() + edit.offset : edit.offset, edit.value, edit.bytes);
        ASSERT_NE(changed, bytes) << edit.name;
        EXPECT_EQ(ClaudeDesktopUsageCache::parseEntry(changed, entry.filename(), orgA, now), std::nullopt)
            << edit.name;
    }
    // The key hash at offset 16 is not read.
    QByteArray keyHashChanged = bytes;
    setLE(keyHashChanged, 16, 0xDEADBEEF, 4);
    EXPECT_TRUE(ClaudeDesktopUsageCache::parseEntry(keyHashChanged, entry.filename(), orgA, now));

    // Lengths.
    EXPECT_EQ(ClaudeDesktopUsageCache::parseEntry(bytes, "0000000000000000_0", orgA, now), std::nullopt)
        << "another file name";
    EXPECT_EQ(ClaudeDesktopUsageCache::parseEntry(bytes.first(71), entry.filename(), orgA, now),
              std::nullopt);
    QByteArray longKey = bytes;
    setLE(longKey, 12, 4097, 4);
    EXPECT_EQ(ClaudeDesktopUsageCache::parseEntry(longKey, entry.filename(), orgA, now), std::nullopt);
    QByteArray noKey = bytes;
    setLE(noKey, 12, 0, 4);
    EXPECT_EQ(ClaudeDesktopUsageCache::parseEntry(noKey, entry.filename(), orgA, now), std::nullopt);
    CacheEntry notUtf8 = entry;
    notUtf8.key += "\xC3";
    EXPECT_EQ(parse(notUtf8), std::nullopt) << "a key that is not UTF-8";
}

TEST(ClaudeCacheEntry, TwoMebibytesAtMost) {
    CacheEntry entry = validEntry();
    const qsizetype room = 2097152 - entry.bytes().size();
    entry.body += QByteArray(room, ' ');
    ASSERT_EQ(entry.bytes().size(), 2097152);
    EXPECT_TRUE(parse(entry));
    entry.body += ' ';
    EXPECT_EQ(parse(entry), std::nullopt);
}

TEST(ClaudeCacheEntry, ResponseInformationTable) {
    const auto headers = [](std::initializer_list<QByteArray> lines) {
        return [list = QList<QByteArray>(lines)](CacheEntry& e) { e.info.headerLines = list; };
    };
    const Named cases[] = {
        {"HTTP/1.0", headers({"HTTP/1.0 200", "content-type: application/json"}), true},
        {"HTTP/2", headers({"HTTP/2 200", "content-type: application/json"}), true},
        {"HTTP/2.0 with a reason", headers({"HTTP/2.0   200 OK", "content-type: application/json"}), true},
        {"HTTP/3", headers({"HTTP/3 200", "content-type: application/json"}), false},
        {"lower-case protocol", headers({"http/1.1 200", "content-type: application/json"}), false},
        {"status 404", headers({"HTTP/1.1 404", "content-type: application/json"}), false},
        {"status missing", headers({"HTTP/1.1", "content-type: application/json"}), false},
        {"no lines", headers({}), false},
        {"mixed-case type with a charset",
         headers({"HTTP/1.1 200", " Content-Type :\tApplication/JSON ; charset=UTF-8"}), true},
        {"no content type", headers({"HTTP/1.1 200", "content-length: 10"}), false},
        {"two content types",
         headers({"HTTP/1.1 200", "content-type: application/json", "Content-Type: application/json"}),
         false},
        {"another media type", headers({"HTTP/1.1 200", "content-type: text/html"}), false},
        {"an empty content type counts for nothing",
         headers({"HTTP/1.1 200", "content-type:  ; x", "content-type: application/json"}), true},
        {"lines that are not ASCII or have no colon are ignored",
         headers({"HTTP/1.1 200", "content-type\xC3\xA9: text/html", "garbage",
                  "content-type: application/json"}),
         true},
        {"a status line that is not ASCII",
         headers({"HTTP/1.1 200 \xC3\xA9", "content-type: application/json"}), false},
        {"format version 2", [](CacheEntry& e) { e.info.flags = 2; }, false},
        {"bit 12 set", [](CacheEntry& e) { e.info.flags = 3 | 0x1000; }, false},
        {"other flag bits are ignored", [](CacheEntry& e) { e.info.flags = 3 | 0x200; }, true},
        {"the earlier of a later third time", [](CacheEntry& e) { e.info.thirdTime = windowsTime(now); },
         true},
        {"the earlier third time counts",
         [](CacheEntry& e) { e.info.thirdTime = windowsTime(now.addSecs(-1801)); }, false},
    };
    for (const Named& c : cases) {
        CacheEntry entry = validEntry();
        c.edit(entry);
        EXPECT_EQ(parse(entry).has_value(), c.accepted) << c.name;
    }
    CacheEntry huge = validEntry();
    huge.info.headerLines = {"HTTP/1.1 200", "content-type: application/json",
                             "x: " + QByteArray(65536, 'a')};
    EXPECT_EQ(parse(huge), std::nullopt) << "header block over 64 KiB";
}

TEST(ClaudeCacheEntry, AgeOfTheResponse) {
    EXPECT_TRUE(parse(validEntry(now.addSecs(-1800))));
    EXPECT_EQ(parse(validEntry(now.addSecs(-1801))), std::nullopt);
    EXPECT_EQ(parse(validEntry(now.addSecs(1))), std::nullopt);
    EXPECT_TRUE(parse(validEntry(now)));
    // The third time, when earlier, decides the age.
    CacheEntry entry = validEntry(now.addSecs(-10));
    entry.info.thirdTime = windowsTime(now.addSecs(-1800));
    EXPECT_EQ(parse(entry)->recordedAt, now.addSecs(-1800));
}

TEST(ClaudeCacheEntry, Bodies) {
    const Named cases[] = {
        {"leading white space", [](CacheEntry& e) { e.body.prepend(" \t\r\n"); }, true},
        {"a JSON array", [](CacheEntry& e) { e.body = "[" + e.body + "]"; }, false},
        {"gzip", [](CacheEntry& e) { e.body = QByteArray("\x1F\x8B\x08\x00", 4) + e.body; }, false},
        {"not JSON", [](CacheEntry& e) { e.body = "{oops"; }, false},
        {"nothing current", [](CacheEntry& e) { e.body = R"({"five_hour":{"utilization":1}})"; }, false},
        {"zstd", [](CacheEntry& e) { e.body = zstd(e.body); }, true},
        {"zstd, damaged", [](CacheEntry& e) { e.body = zstd(e.body).chopped(1); }, false},
        {"zstd of an array", [](CacheEntry& e) { e.body = zstd("[" + e.body + "]"); }, false},
        {"zstd of more than 1 MiB", [](CacheEntry& e) { e.body = zstd(e.body + QByteArray(1048576, ' ')); },
         false},
    };
    for (const Named& c : cases) {
        CacheEntry entry = validEntry();
        c.edit(entry);
        const auto usage = parse(entry);
        EXPECT_EQ(usage.has_value(), c.accepted) << c.name;
        if (usage)
            EXPECT_EQ(usage->payload, expectedPayload()) << c.name;
    }
}

TEST(ClaudeCacheKey, UsageKeyForms) {
    const QString url = "https://claude.ai/api/organizations/" + orgA + "/usage";
    const std::tuple<const char*, QString, QString, bool> cases[] = {
        {"plain", "1/0/" + url, orgA, true},
        {"first part 0", "0/0/" + url, orgA, true},
        {"skip spend", "1/0/" + url + "?skip_spend=1", orgA, true},
        {"cedar ember", "1/0/" + url + "?cedar_ember=1&skip_spend=1", orgA, true},
        {"another query", "1/0/" + url + "?skip_spend=0", orgA, false},
        {"queries swapped", "1/0/" + url + "?skip_spend=1&cedar_ember=1", orgA, false},
        {"double-keyed", "1/0/_dk_https://claude.ai https://claude.ai " + url, orgA, true},
        {"double-keyed without a space", "1/0/_dk_" + url, orgA, false},
        {"first part 2", "2/0/" + url, orgA, false},
        {"second part 1", "1/1/" + url, orgA, false},
        {"one slash", "1/" + url, orgA, false},
        {"upper-case organization given", "1/0/" + url, orgA.toUpper(), true},
        {"upper-case organization in the key", "1/0/" + url.toUpper(), orgA, false},
        {"another organization", "1/0/" + url, QString::fromLatin1(otherOrganization), false},
        {"not a UUID", "1/0/https://claude.ai/api/organizations/abc/usage", "abc", false},
        {"braced UUID", "1/0/" + url, "{" + orgA + "}", false},
        {"plain http", "1/0/http://claude.ai/api/organizations/" + orgA + "/usage", orgA, false},
        {"another host", "1/0/https://api.claude.ai/api/organizations/" + orgA + "/usage", orgA, false},
        {"more path", "1/0/" + url + "/x", orgA, false},
    };
    for (const auto& [name, key, organizationID, expected] : cases)
        EXPECT_EQ(ClaudeDesktopUsageCache::isUsageKey(key, organizationID), expected) << name;
}

// Every cut and every single-byte change of a valid entry gives nothing or the unchanged
// payload, with plain and zstd bodies; and of a valid index, nothing or the same hashes.
TEST(ClaudeCacheFuzz, DamagedEntriesAndIndexes) {
    for (const bool compressed : {false, true}) {
        CacheEntry entry = validEntry();
        if (compressed)
            entry.body = zstd(entry.body);
        const QByteArray bytes = entry.bytes();
        const QString name = entry.filename();
        const JSONValue expected = expectedPayload();
        const auto check = [&](const QByteArray& changed, qsizetype where) {
            const auto usage = ClaudeDesktopUsageCache::parseEntry(changed, name, orgA, now);
            ASSERT_TRUE(!usage || usage->payload == expected)
                << "compressed " << compressed << " at " << where;
        };
        for (qsizetype cut = 0; cut < bytes.size(); ++cut)
            check(bytes.first(cut), cut);
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            for (unsigned char flip : {0x01, 0x20, 0x80, 0xFF}) {
                QByteArray changed = bytes;
                changed[i] = static_cast<char>(static_cast<unsigned char>(changed[i]) ^ flip);
                check(changed, i);
            }
        }
    }

    const QList<quint64> hashes{0x1111, 0x2222, 0x3333};
    const QByteArray index = indexBytes(hashes);
    const QSet<quint64> expected(hashes.begin(), hashes.end());
    for (qsizetype cut = 0; cut < index.size(); ++cut) {
        const auto read = ClaudeDesktopUsageCache::indexHashes(index.first(cut));
        ASSERT_TRUE(!read || *read == expected) << cut;
    }
    for (qsizetype i = 0; i < index.size(); ++i) {
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            QByteArray changed = index;
            changed[i] = static_cast<char>(static_cast<unsigned char>(changed[i]) ^ flip);
            const auto read = ClaudeDesktopUsageCache::indexHashes(changed);
            ASSERT_TRUE(!read || *read == expected) << i;
        }
    }
}

class ClaudeCacheScan : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QTemporaryDir m_dir;
    CacheFolder folder{m_dir.filePath("Cache_Data")};
    ClaudeDesktopUsageCache cache{folder.path()};
};

TEST_F(ClaudeCacheScan, TheLatestValidResponseWins) {
    CacheEntry older = validEntry(now.addSecs(-600), usageBody(10));
    CacheEntry newer = validEntry(now.addSecs(-60), usageBody(20));
    newer.key = usageKey(orgA, "?skip_spend=1");
    CacheEntry expired = validEntry(now.addSecs(-3600), usageBody(30));
    expired.key = usageKey(orgA, "?cedar_ember=1&skip_spend=1");
    CacheEntry other = validEntry(now.addSecs(-1), usageBody(40));
    other.key = usageKey(QString::fromLatin1(otherOrganization));
    CacheEntry unrelated = validEntry(now.addSecs(-1), usageBody(50));
    unrelated.key = "1/0/https://claude.ai/api/bootstrap";
    ASSERT_TRUE(folder.write({older, newer, expired, other, unrelated}));

    const auto usage = cache.latestUsage(orgA, now);
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->payload, expectedPayload(20));
    EXPECT_EQ(usage->recordedAt, now.addSecs(-60));

    // A copy shares the memory and finds the same.
    const ClaudeDesktopUsageCache copy = cache;
    EXPECT_EQ(copy.latestUsage(orgA, now), usage);
    EXPECT_EQ(copy.memory(), cache.memory());
}

TEST_F(ClaudeCacheScan, NothingWithoutAValidIndexOrFolder) {
    EXPECT_EQ(ClaudeDesktopUsageCache(m_dir.filePath("missing")).latestUsage(orgA, now), std::nullopt);
    const CacheEntry entry = validEntry();
    ASSERT_TRUE(folder.writeEntry(entry));
    EXPECT_EQ(cache.latestUsage(orgA, now), std::nullopt) << "no index";
    ASSERT_TRUE(writeFile(folder.indexPath(), indexBytes({entry.hash()}).chopped(1)));
    EXPECT_EQ(cache.latestUsage(orgA, now), std::nullopt) << "a broken index";
    EXPECT_FALSE(cache.memory()->index);
    ASSERT_TRUE(folder.writeIndex({entry.hash()}));
    EXPECT_TRUE(cache.latestUsage(orgA, now));
    // An index replaced by a link to a valid one is not read.
    ASSERT_TRUE(QFile::rename(folder.indexPath(), m_dir.filePath("index")));
    ASSERT_TRUE(QFile::link(m_dir.filePath("index"), folder.indexPath()));
    EXPECT_EQ(cache.latestUsage(orgA, now), std::nullopt);
}

TEST_F(ClaudeCacheScan, EntriesThatAreLinksOrNotListedAreSkipped) {
    const CacheEntry entry = validEntry();
    ASSERT_TRUE(writeFile(m_dir.filePath("elsewhere"), entry.bytes()));
    ASSERT_TRUE(QFile::link(m_dir.filePath("elsewhere"), folder.entryPath(entry.hash())));
    ASSERT_TRUE(folder.writeIndex({entry.hash()}));
    EXPECT_EQ(cache.latestUsage(orgA, now), std::nullopt) << "a link";

    ASSERT_TRUE(QFile::remove(folder.entryPath(entry.hash())));
    ASSERT_TRUE(folder.writeEntry(entry));
    ASSERT_TRUE(folder.writeIndex({}));
    EXPECT_EQ(cache.latestUsage(orgA, now), std::nullopt) << "not in the index";
}

TEST_F(ClaudeCacheScan, OrganizationSwitchEmptiesTheMemory) {
    const CacheEntry mine = validEntry();
    CacheEntry theirs = validEntry(now.addSecs(-30), usageBody(70));
    theirs.key = usageKey(QString::fromLatin1(otherOrganization));
    ASSERT_TRUE(folder.write({mine, theirs}));

    EXPECT_EQ(cache.latestUsage(orgA, now)->payload, expectedPayload());
    const auto& memory = *cache.memory();
    EXPECT_EQ(memory.usageHashes, QSet<quint64>{mine.hash()});
    EXPECT_EQ(memory.checkedHashes, (QSet<quint64>{mine.hash(), theirs.hash()}));

    EXPECT_EQ(cache.latestUsage(QString::fromLatin1(otherOrganization), now)->payload, expectedPayload(70));
    EXPECT_EQ(memory.organizationID, QString::fromLatin1(otherOrganization));
    EXPECT_EQ(memory.usageHashes, QSet<quint64>{theirs.hash()});

    EXPECT_EQ(cache.latestUsage(orgA, now)->payload, expectedPayload())
        << "switching back reads the keys again";
}

TEST_F(ClaudeCacheScan, AMisnamedEntryIsTriedAgainNextScan) {
    const CacheEntry entry = validEntry();
    // The file under the entry's name first holds another key.
    CacheEntry wrong = validEntry();
    wrong.key = usageKey(orgA, "?skip_spend=1");
    ASSERT_TRUE(writeFile(folder.entryPath(entry.hash()), wrong.bytes()));
    ASSERT_TRUE(folder.writeIndex({entry.hash()}));
    EXPECT_EQ(cache.latestUsage(orgA, now), std::nullopt);
    EXPECT_TRUE(cache.memory()->checkedHashes.isEmpty());

    ASSERT_TRUE(folder.writeEntry(entry));
    EXPECT_EQ(cache.latestUsage(orgA, now)->payload, expectedPayload());
}

// A large first scan reads its keys on several threads: it learns every one all the same.
TEST_F(ClaudeCacheScan, ALargeFirstScanLearnsEveryKey) {
    QList<quint64> hashes;
    QSet<quint64> others;
    for (int i = 0; i < 6000; ++i) {
        CacheEntry other = validEntry();
        other.key = "1/0/https://claude.ai/api/other/" + QByteArray::number(i);
        ASSERT_TRUE(folder.writeEntry(other));
        hashes.append(other.hash());
        others.insert(other.hash());
    }
    const char* queries[] = {"", "?skip_spend=1", "?cedar_ember=1&skip_spend=1"};
    QSet<quint64> usage;
    for (int i = 0; i < 3; ++i) {
        CacheEntry entry = validEntry(now.addSecs(-300 + 100 * i), usageBody(i + 1));
        entry.key = usageKey(orgA, QString::fromLatin1(queries[i]));
        ASSERT_TRUE(folder.writeEntry(entry));
        hashes.append(entry.hash());
        usage.insert(entry.hash());
    }
    // The file under one usage entry's name holds another key.
    CacheEntry misnamed = validEntry();
    misnamed.key = usageKey(orgA, "?skip_spend=1");
    CacheEntry holder = validEntry();
    holder.key = "1/0/https://claude.ai/api/misnamed";
    ASSERT_TRUE(writeFile(folder.entryPath(holder.hash()), misnamed.bytes()));
    hashes.append(holder.hash());
    ASSERT_TRUE(folder.writeIndex(hashes));

    EXPECT_EQ(cache.latestUsage(orgA, now)->payload, expectedPayload(3));
    const auto& memory = *cache.memory();
    EXPECT_EQ(memory.usageHashes, usage);
    EXPECT_EQ(memory.checkedHashes, others + usage);
    EXPECT_EQ(memory.pendingHashes, QList<quint64>{holder.hash()});
}

TEST_F(ClaudeCacheScan, AnIndexRewriteForgetsGoneHashes) {
    const CacheEntry first = validEntry(now.addSecs(-100), usageBody(1));
    CacheEntry second = validEntry(now.addSecs(-50), usageBody(2));
    second.key = usageKey(orgA, "?skip_spend=1");
    ASSERT_TRUE(folder.write({first, second}));
    EXPECT_EQ(cache.latestUsage(orgA, now)->payload, expectedPayload(2));
    EXPECT_EQ(cache.memory()->usageHashes.size(), 2);

    ASSERT_TRUE(folder.writeIndex({first.hash()}));
    EXPECT_EQ(cache.latestUsage(orgA, now)->payload, expectedPayload(1)) << "the entry file is still there";
    EXPECT_EQ(cache.memory()->usageHashes, QSet<quint64>{first.hash()});
    EXPECT_EQ(cache.memory()->checkedHashes, QSet<quint64>{first.hash()});
}

TEST_F(ClaudeCacheScan, AnUnchangedIndexOpensOnlyTheUsageEntries) {
    QList<CacheEntry> entries;
    for (int i = 0; i < 20; ++i) {
        CacheEntry other = validEntry();
        other.key = "1/0/https://claude.ai/api/other/" + QByteArray::number(i);
        entries.append(other);
    }
    const CacheEntry usage = validEntry();
    entries.append(usage);
    ASSERT_TRUE(folder.write(entries));

    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    // Closes are watched too: inotify folds an event into an identical unread one before it.
    ASSERT_GE(::inotify_add_watch(watcher, QFile::encodeName(folder.path()).constData(),
                                  IN_OPEN | IN_CLOSE_NOWRITE),
              0);
    const auto openedFiles = [&] {
        QMap<QString, int> opened;
        alignas(inotify_event) char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(watcher, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && (event->mask & IN_OPEN))
                    opened[QString::fromUtf8(event->name)]++;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opened;
    };

    ASSERT_TRUE(cache.latestUsage(orgA, now));
    EXPECT_EQ(openedFiles().size(), 21) << "the first scan reads every key";
    ASSERT_TRUE(cache.latestUsage(orgA, now));
    const auto opened = openedFiles();
    EXPECT_EQ(opened.keys(), QStringList{usage.filename()});
    EXPECT_EQ(opened.value(usage.filename()), 2) << "read twice to catch a torn write";
    ::close(watcher);
}
