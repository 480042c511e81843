#include "core/sessionlogs/SessionLogFields.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <ostream>

using namespace tallix;

namespace {

struct FieldCase {
    const char* name;
    QByteArray key;
    QByteArray data;
    bool last;
    qsizetype from;
    std::optional<QString> expected;
};

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

// A value of exactly length bytes between its quotes, after the key "v".
QByteArray valueOfLength(qsizetype length) {
    return R"({"v":")" + QByteArray(length, 'x') + R"("})";
}

// The same value with a backslash as its last byte within the scan bound.
QByteArray backslashAtBound() {
    return R"({"v":")" + QByteArray(SessionLogFields::maximumValueBytes - 1, 'x') + R"(\"})";
}

class SessionLogFieldsString : public testing::TestWithParam<FieldCase> {};

TEST_P(SessionLogFieldsString, FindsTheValue) {
    const FieldCase& c = GetParam();
    EXPECT_EQ(SessionLogFields::string(c.key, c.data, c.last, c.from), c.expected);
}

const QString kLong4095 = QString(4095, u'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionLogFieldsString,
    testing::Values(
        FieldCase{"CompactFolder", "cwd", R"({"type":"user","cwd":"/home/me/work/app","x":1})", false, 0,
                  QStringLiteral("/home/me/work/app")},
        FieldCase{"AtAnyDepth", "cwd", R"({"payload":{"meta":{"cwd":"/deep"}}})", false, 0,
                  QStringLiteral("/deep")},
        FieldCase{"EscapedQuotesAndBackslash", "t", R"({"t":"say \"hi\" to C:\\dir"})", false, 0,
                  QStringLiteral("say \"hi\" to C:\\dir")},
        FieldCase{"UnicodeEscape", "t", R"({"t":"caf\u00e9 \/ \n"})", false, 0, QStringLiteral("café / \n")},
        FieldCase{"SurrogatePair", "t", R"({"t":"\ud83d\ude80"})", false, 0, QStringLiteral("🚀")},
        FieldCase{"RawUtf8", "t", "{\"t\":\"na\xc3\xafve\"}", false, 0, QStringLiteral("naïve")},
        FieldCase{"EmptyValue", "t", R"({"t":""})", false, 0, QString()},
        FieldCase{"FirstOfTwo", "b", R"({"b":"one"}{"b":"two"})", false, 0, QStringLiteral("one")},
        FieldCase{"LastOfTwo", "b", R"({"b":"one"}{"b":"two"})", true, 0, QStringLiteral("two")},
        FieldCase{"FromPastTheFirst", "b", R"({"b":"one"}{"b":"two"})", false, 2, QStringLiteral("two")},
        FieldCase{"LastNotBeforeFrom", "b", R"({"b":"one"}{"b":"two"})", true, 14, std::nullopt},
        FieldCase{"FromPastTheEnd", "b", R"({"b":"one"})", false, 100, std::nullopt},
        FieldCase{"BlankAfterColon", "cwd", R"({"cwd": "/a"})", false, 0, std::nullopt},
        FieldCase{"NumberValue", "n", R"({"n":12})", false, 0, std::nullopt},
        FieldCase{"NullValue", "n", R"({"n":null})", false, 0, std::nullopt},
        FieldCase{"ObjectValue", "n", R"({"n":{"m":"x"}})", false, 0, std::nullopt},
        FieldCase{"KeyInsideAString", "cwd", R"({"text":"{\"cwd\":\"/not\"}"})", false, 0, std::nullopt},
        FieldCase{"KeyMissing", "cwd", R"({"dir":"/a"})", false, 0, std::nullopt},
        FieldCase{"LongestValueRead", "v", valueOfLength(4095), false, 0, kLong4095},
        FieldCase{"ValueTooLong", "v", valueOfLength(4096), false, 0, std::nullopt},
        FieldCase{"BackslashAtTheBound", "v", backslashAtBound(), false, 0, std::nullopt},
        FieldCase{"Unterminated", "v", R"({"v":"abc)", false, 0, std::nullopt},
        FieldCase{"RawLineFeed", "t", "{\"t\":\"a\nb\"}", false, 0, std::nullopt},
        FieldCase{"RawTab", "t", "{\"t\":\"a\tb\"}", false, 0, std::nullopt},
        FieldCase{"NotUtf8", "t", "{\"t\":\"a\xff\"}", false, 0, std::nullopt},
        FieldCase{"CutUtf8", "t", "{\"t\":\"a\xc3\"}", false, 0, std::nullopt},
        FieldCase{"EncodedSurrogate", "t", "{\"t\":\"\xed\xa0\x80\"}", false, 0, std::nullopt},
        FieldCase{"LoneHighSurrogate", "t", R"({"t":"\ud83d x"})", false, 0, std::nullopt},
        FieldCase{"LoneLowSurrogate", "t", R"({"t":"\ude80"})", false, 0, std::nullopt},
        FieldCase{"BadEscape", "t", R"({"t":"\q"})", false, 0, std::nullopt},
        FieldCase{"ShortUnicodeEscape", "t", R"({"t":"\u00e"})", false, 0, std::nullopt}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

qsizetype naiveIndexOf(const QByteArray& data, const QByteArray& needle, qsizetype from) {
    for (qsizetype i = std::max<qsizetype>(from, 0); i + needle.size() <= data.size(); ++i) {
        if (data.mid(i, needle.size()) == needle)
            return i;
    }
    return -1;
}

qsizetype naiveLastIndexOf(const QByteArray& data, const QByteArray& needle, qsizetype from) {
    for (qsizetype i = data.size() - needle.size(); i >= std::max<qsizetype>(from, 0); --i) {
        if (data.mid(i, needle.size()) == needle)
            return i;
    }
    return -1;
}

} // namespace

// The searches jump between bytes; every start and end of the window must still count.
TEST(SessionLogFields, SearchesAgreeWithAPlainScan) {
    QRandomGenerator random(7);
    const QByteArray alphabet = "\"c:d";
    for (int round = 0; round < 3000; ++round) {
        QByteArray data(random.bounded(0, 40), Qt::Uninitialized);
        for (char& c : data)
            c = alphabet[random.bounded(alphabet.size())];
        QByteArray needle(random.bounded(1, 5), Qt::Uninitialized);
        for (char& c : needle)
            c = alphabet[random.bounded(alphabet.size())];
        const qsizetype from = random.bounded(-1, 45);
        ASSERT_EQ(SessionLogFields::indexOf(data, needle, from), naiveIndexOf(data, needle, from))
            << data.constData() << " / " << needle.constData() << " from " << from;
        ASSERT_EQ(SessionLogFields::lastIndexOf(data, needle, from), naiveLastIndexOf(data, needle, from))
            << data.constData() << " / " << needle.constData() << " from " << from;
    }
}
