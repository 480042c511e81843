#include "core/json/JSONValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tallix::JSONValue;
using Kind = JSONValue::Kind;

namespace {

JSONValue parsed(const char* text) {
    auto value = JSONValue::parse(QByteArray(text));
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(JSONValue());
}

QByteArray written(const JSONValue& value) {
    auto text = value.serialized();
    EXPECT_TRUE(text.has_value());
    return text.value_or(QByteArray());
}

} // namespace

TEST(JSONValueTest, ConstructorsPickTheRightKind) {
    EXPECT_EQ(JSONValue().kind(), Kind::Null);
    EXPECT_EQ(JSONValue(nullptr).kind(), Kind::Null);
    EXPECT_EQ(JSONValue("text").kind(), Kind::String);
    EXPECT_EQ(*JSONValue("grüße").asString(), QStringLiteral("grüße"));
    EXPECT_EQ(JSONValue(QStringLiteral("x")).kind(), Kind::String);
    EXPECT_EQ(JSONValue(1).kind(), Kind::Number);
    EXPECT_EQ(JSONValue(qint64(1) << 40).asNumber(), 1099511627776.0);
    EXPECT_EQ(JSONValue(2.5).kind(), Kind::Number);
    EXPECT_EQ(JSONValue(true).kind(), Kind::Bool);
    EXPECT_EQ(JSONValue(JSONValue::Object{}).kind(), Kind::Object);
    EXPECT_EQ(JSONValue(JSONValue::Array{}).kind(), Kind::Array);
}

TEST(JSONValueTest, ReadersAnswerOnlyForTheirOwnKind) {
    const JSONValue number(1.0);
    EXPECT_EQ(number.asNumber(), 1.0);
    EXPECT_EQ(number.asBool(), std::nullopt);
    EXPECT_EQ(number.asString(), nullptr);
    EXPECT_EQ(number.asObject(), nullptr);
    EXPECT_EQ(number.asArray(), nullptr);
    EXPECT_FALSE(number.isNull());
    EXPECT_EQ(number.member(QStringLiteral("a")), nullptr);

    const JSONValue flag(false);
    EXPECT_EQ(flag.asBool(), false);
    EXPECT_EQ(flag.asNumber(), std::nullopt);
}

// true, 1 and "true" are three different kinds, and none equals another.
TEST(JSONValueTest, LiteralKindsStayDistinct) {
    struct Case {
        const char* text;
        Kind kind;
    };
    const Case cases[] = {
        {"true", Kind::Bool},       {"false", Kind::Bool},   {"1", Kind::Number},    {"0", Kind::Number},
        {"\"true\"", Kind::String}, {"\"1\"", Kind::String}, {"null", Kind::Null},   {"[]", Kind::Array},
        {"{}", Kind::Object},       {" 2.5 ", Kind::Number}, {"\"\"", Kind::String},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsed(c.text).kind(), c.kind) << c.text;

    EXPECT_NE(parsed("true"), parsed("1"));
    EXPECT_NE(parsed("1"), parsed("\"1\""));
    EXPECT_NE(parsed("true"), parsed("\"true\""));
    EXPECT_NE(parsed("0"), parsed("false"));
    EXPECT_NE(parsed("null"), parsed("0"));
    EXPECT_NE(parsed("[]"), parsed("{}"));
    EXPECT_EQ(parsed("1"), parsed("1.0"));
}

TEST(JSONValueTest, EmptyArrayAndEmptyObjectAreDistinguished) {
    const JSONValue array = parsed("[]");
    ASSERT_NE(array.asArray(), nullptr);
    EXPECT_TRUE(array.asArray()->isEmpty());
    const JSONValue object = parsed("{}");
    ASSERT_NE(object.asObject(), nullptr);
    EXPECT_TRUE(object.asObject()->empty());
}

TEST(JSONValueTest, NullMemberIsPresentAbsentMemberIsNot) {
    const JSONValue withNull = parsed(R"({"a": null})");
    const JSONValue* a = withNull.member(QStringLiteral("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isNull());
    EXPECT_EQ(withNull.asObject()->size(), 1u);

    EXPECT_EQ(parsed("{}").member(QStringLiteral("a")), nullptr);
    EXPECT_NE(withNull, parsed("{}"));
    // The null member survives writing.
    EXPECT_EQ(written(withNull), QByteArray(R"({"a":null})"));
}

TEST(JSONValueTest, ParsesNestedValues) {
    const JSONValue value = parsed(R"({"rateLimits": {"primary": {"usedPercent": 42, "resetsAt": 1721476800}},
                                       "list": [1, "two", false, null, [], {}], "name": "Codex \u00e9\n"})");
    const JSONValue* primary = value.member(QStringLiteral("rateLimits"))->member(QStringLiteral("primary"));
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->member(QStringLiteral("usedPercent"))->asNumber(), 42.0);
    EXPECT_EQ(primary->member(QStringLiteral("resetsAt"))->asNumber(), 1721476800.0);

    const JSONValue::Array expected{JSONValue(1),
                                    JSONValue("two"),
                                    JSONValue(false),
                                    JSONValue(),
                                    JSONValue(JSONValue::Array{}),
                                    JSONValue(JSONValue::Object{})};
    EXPECT_EQ(*value.member(QStringLiteral("list")), JSONValue(expected));
    EXPECT_EQ(*value.member(QStringLiteral("name"))->asString(), QStringLiteral("Codex é\n"));
}

TEST(JSONValueTest, IntegersBeyondTwoToThe53LosePrecision) {
    // 2^53 + 1 has no double; it reads as 2^53.
    EXPECT_EQ(parsed("9007199254740993").asNumber(), 9007199254740992.0);
    EXPECT_EQ(parsed("-9007199254740993").asNumber(), -9007199254740992.0);
    EXPECT_EQ(parsed("9007199254740991").asNumber(), 9007199254740991.0);
    // Beyond 64-bit integers it is still a number.
    EXPECT_EQ(parsed("18446744073709551616").asNumber(), 18446744073709551616.0);
}

TEST(JSONValueTest, DuplicateKeysKeepTheLastValue) {
    const JSONValue value = parsed(R"({"a": 1, "b": 0, "a": 2})");
    EXPECT_EQ(value.asObject()->size(), 2u);
    EXPECT_EQ(value.member(QStringLiteral("a"))->asNumber(), 2.0);
}

TEST(JSONValueTest, WritesOneCompactLine) {
    struct Case {
        JSONValue value;
        QByteArray text;
    };
    const Case cases[] = {
        {JSONValue(3), "3"},
        {JSONValue(3.0), "3"},
        {JSONValue(2.5), "2.5"},
        {JSONValue(-7), "-7"},
        {JSONValue(0.1), "0.1"},
        {JSONValue(9007199254740992.0), "9007199254740992"},
        {JSONValue(true), "true"},
        {JSONValue(), "null"},
        {JSONValue("a\"b\n"), R"("a\"b\n")"},
        {JSONValue(JSONValue::Array{}), "[]"},
        {JSONValue(JSONValue::Object{}), "{}"},
        {JSONValue(JSONValue::Object{
             {QStringLiteral("id"), JSONValue(1)},
             {QStringLiteral("params"), JSONValue(JSONValue::Array{JSONValue(1.0), JSONValue("x")})}}),
         R"({"id":1,"params":[1,"x"]})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(written(c.value), c.text) << c.text.constData();
}

TEST(JSONValueTest, NonFiniteNumbersCannotBeWritten) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(JSONValue(inf).serialized(), std::nullopt);
    EXPECT_EQ(JSONValue(-inf).serialized(), std::nullopt);
    EXPECT_EQ(JSONValue(nan).serialized(), std::nullopt);
    EXPECT_EQ(JSONValue(JSONValue::Object{{QStringLiteral("a"), JSONValue(inf)}}).serialized(), std::nullopt);
    const JSONValue deep(JSONValue::Object{
        {QStringLiteral("ok"), JSONValue(1)},
        {QStringLiteral("list"),
         JSONValue(JSONValue::Array{JSONValue(2), JSONValue(JSONValue::Array{JSONValue(nan)})})}});
    EXPECT_EQ(deep.serialized(), std::nullopt);
}

TEST(JSONValueTest, RoundTripIgnoresMemberOrder) {
    const JSONValue original(
        JSONValue::Object{{QStringLiteral("b"), JSONValue(2)}, {QStringLiteral("a"), JSONValue("x")}});
    const QByteArray text = written(original);
    EXPECT_FALSE(text.contains('\n'));
    EXPECT_TRUE(text == R"({"a":"x","b":2})" || text == R"({"b":2,"a":"x"})") << text.constData();
    EXPECT_EQ(parsed(text.constData()), original);
    EXPECT_EQ(parsed(R"({"b":2,"a":"x"})"), parsed(R"({"a":"x","b":2})"));

    const JSONValue nested = parsed(R"({"z":[1,{"y":null,"x":[true,"s",-0.5e3]}],"e":{}})");
    EXPECT_EQ(parsed(written(nested).constData()), nested);
    EXPECT_EQ(JSONValue::fromQJson(nested.toQJson()), nested);
}

TEST(JSONValueTest, EqualityIsStructural) {
    EXPECT_EQ(parsed("[1, 2]"), parsed("[1,2]"));
    EXPECT_NE(parsed("[1, 2]"), parsed("[2, 1]"));
    EXPECT_NE(parsed(R"({"a":1})"), parsed(R"({"a":1,"b":1})"));
    EXPECT_NE(parsed(R"({"a":1})"), parsed(R"({"a":2})"));
    EXPECT_NE(parsed(R"({"a":1})"), parsed(R"({"b":1})"));
    EXPECT_EQ(parsed("null"), JSONValue());
    EXPECT_NE(parsed(R"("a")"), parsed(R"("A")"));
}

TEST(JSONValueTest, MalformedTextGivesNothing) {
    const char* cases[] = {
        "",        " ",    "[",   "]",    "{",        "[1,]",     "{\"a\":1,}", "{\"a\"}", "{a:1}", "'x'",
        "tru",     "True", "nul", "NaN",  "Infinity", "1e400",    "01",         "0x10",    "1 2",   "1,2",
        "[1],[2]", "1]",   "] [", "[1]]", "\"abc",    "\"\xff\"", "{} {}",      "// c\n1", "+1",    "-",
    };
    for (const char* text : cases)
        EXPECT_EQ(JSONValue::parse(QByteArray(text)), std::nullopt) << text;
}

TEST(JSONValueTest, DeepNestingIsRejectedNotRecursedInto) {
    const int depth = 200000;
    const QByteArray arrays = QByteArray(depth, '[') + QByteArray(depth, ']');
    EXPECT_EQ(JSONValue::parse(arrays), std::nullopt);
    QByteArray objects;
    for (int i = 0; i < depth; ++i)
        objects += "{\"a\":";
    objects += "1" + QByteArray(depth, '}');
    EXPECT_EQ(JSONValue::parse(objects), std::nullopt);

    // Ordinary nesting still reads.
    const QByteArray modest = QByteArray(100, '[') + QByteArray(100, ']');
    EXPECT_TRUE(JSONValue::parse(modest).has_value());
}

TEST(JSONValueTest, LeadingByteOrderMarkIsAllowed) {
    EXPECT_EQ(JSONValue::parse(QByteArray("\xEF\xBB\xBF{\"a\":1}")), parsed(R"({"a":1})"));
    EXPECT_EQ(JSONValue::parse(QByteArray("1\xEF\xBB\xBF")), std::nullopt);
}

TEST(JSONValueTest, ConvertsFromAndToQtJson) {
    EXPECT_EQ(JSONValue::fromQJson(QJsonValue(QJsonValue::Undefined)), JSONValue());
    EXPECT_EQ(JSONValue::fromQJson(QJsonValue(qint64(5))), JSONValue(5));
    EXPECT_EQ(JSONValue(JSONValue::Object{{QStringLiteral("a"), JSONValue()}}).toQJson(),
              QJsonValue(QJsonObject{{QStringLiteral("a"), QJsonValue(QJsonValue::Null)}}));
    EXPECT_EQ(JSONValue("s").toQJson(), QJsonValue(QStringLiteral("s")));
}

TEST(JSONValueTest, LenientNumberReadsNumbersAndNumericText) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        JSONValue value;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {JSONValue(42.5), 42.5},
        {JSONValue(-3), -3.0},
        {JSONValue(inf), std::nullopt},
        {JSONValue(-inf), std::nullopt},
        {JSONValue(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {JSONValue(" 42.5 "), 42.5},
        {JSONValue("\t7\t"), 7.0},
        {JSONValue(QStringLiteral("\u00a08\u2003")), 8.0}, // no-break and em spaces are space separators
        {JSONValue("42.5abc"), std::nullopt},
        {JSONValue("abc"), std::nullopt},
        {JSONValue(""), std::nullopt},
        {JSONValue("   "), std::nullopt},
        {JSONValue("\n5"), std::nullopt}, // line breaks are not trimmed
        {JSONValue("5\n"), std::nullopt},
        {JSONValue("5\r\n"), std::nullopt},
        {JSONValue("4 2"), std::nullopt},
        {JSONValue("+5"), 5.0},
        {JSONValue("-0.25"), -0.25},
        {JSONValue("1."), 1.0},
        {JSONValue(".5"), 0.5},
        {JSONValue("."), std::nullopt},
        {JSONValue("1e3"), 1000.0},
        {JSONValue("1E-2"), 0.01},
        {JSONValue("1e"), std::nullopt},
        {JSONValue("1e400"), std::nullopt},
        {JSONValue("inf"), std::nullopt},
        {JSONValue("infinity"), std::nullopt},
        {JSONValue("nan"), std::nullopt},
        {JSONValue("0x1p4"), std::nullopt},
        {JSONValue("0x10"), std::nullopt},
        {JSONValue("1,5"), std::nullopt},
        {JSONValue(QStringLiteral("\u0661")), std::nullopt}, // Arabic-Indic one: not a C-locale digit
        {JSONValue(true), std::nullopt},
        {JSONValue(), std::nullopt},
        {JSONValue(JSONValue::Array{JSONValue(1)}), std::nullopt},
        {JSONValue(JSONValue::Object{}), std::nullopt},
        {JSONValue(JSONValue::Object{{QStringLiteral("val"), JSONValue("7")},
                                     {QStringLiteral("value"), JSONValue(9)}}),
         7.0},
        {JSONValue(JSONValue::Object{{QStringLiteral("value"), JSONValue(9)}}), 9.0},
        // "val" decides even when it reads as nothing.
        {JSONValue(JSONValue::Object{{QStringLiteral("val"), JSONValue()},
                                     {QStringLiteral("value"), JSONValue(9)}}),
         std::nullopt},
        {JSONValue(JSONValue::Object{{QStringLiteral("other"), JSONValue(9)}}), std::nullopt},
        {JSONValue(
             JSONValue::Object{{QStringLiteral("val"),
                                JSONValue(JSONValue::Object{{QStringLiteral("value"), JSONValue(" 3 ")}})}}),
         3.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.lenientNumber(), c.expected) << testing::PrintToString(c.value);
    }
}
