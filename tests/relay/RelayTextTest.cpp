#include "core/relay/RelayText.h"
#include "core/relay/RelayAPI.h"

#include <gtest/gtest.h>

using namespace tallix;

namespace {

const QString fallback = QStringLiteral("Fallback.");

} // namespace

TEST(RelayAPITest, EncodedPath) {
    struct Case {
        const char* path;
        const char* encoded;
    };
    const Case cases[] = {
        {"channels/c1/tools", "channels/c1/tools"},
        {"//channels//a b/", "channels/a%20b"},
        {"channels/../x", "channels/%2E%2E/x"},
        {"channels/./x", "channels/%2E/x"},
        {"a.b-c_d~e/..f", "a.b-c_d~e/..f"},
        {"café/ß", "café/ß"},
        {"a?b#c%d+e", "a%3Fb%23c%25d%2Be"},
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"}, // an emoji is no letter
        {"///", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelayAPI::encodedPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.encoded)) << c.path;

    // In the address every byte beyond ASCII travels escaped, and nothing climbs out of the base.
    const QUrl base(QStringLiteral("https://relay.example/project/tallix/api/v1/"));
    EXPECT_EQ(RelayAPI::url(base, QStringLiteral("channels/café x")).toEncoded().toStdString(),
              "https://relay.example/project/tallix/api/v1/channels/caf%C3%A9%20x");
}

TEST(RelayAPITest, TokensAndPathIDsThatMayBeUsed) {
    EXPECT_TRUE(RelayAPI::isUsableToken(QStringLiteral("tok-1 with spaces~")));
    EXPECT_TRUE(RelayAPI::isUsableToken(QString(4096, QLatin1Char('a'))));
    for (const QString& bad :
         {QString(), QString(4097, QLatin1Char('a')), QStringLiteral("abc\r\nX-Evil: 1"),
          QStringLiteral("tab\there"), QStringLiteral("caf\u00e9"), QStringLiteral("del\x7f")})
        EXPECT_FALSE(RelayAPI::isUsableToken(bad)) << bad.toStdString();

    EXPECT_TRUE(RelayAPI::isUsablePathID(QStringLiteral("c1")));
    EXPECT_TRUE(RelayAPI::isUsablePathID(QStringLiteral("..a")));
    for (const char* bad : {"", ".", "..", "...", "a/b", "/"})
        EXPECT_FALSE(RelayAPI::isUsablePathID(QString::fromLatin1(bad))) << bad;
}

TEST(RelayTextTest, SanitizedServerMessage) {
    const QString line100 = QString(100, QLatin1Char('x'));
    struct Case {
        const char* name;
        std::optional<QString> message;
        QString expected;
    };
    const Case cases[] = {
        {"absent", std::nullopt, fallback},
        {"plain", QStringLiteral("Slow down."), QStringLiteral("Slow down.")},
        {"CR LF is one break", QStringLiteral("a\r\nb"), QStringLiteral("a b")},
        {"every break kind", QStringLiteral("a\nb\rc\vd\fe\u0085f\u2028g\u2029h"),
         QStringLiteral("a b c d e f g h")},
        {"control and format characters go", QStringLiteral("a\u202Eb\u0000c\u200Bd\te\u0007"),
         QStringLiteral("abcde")},
        {"trimmed", QStringLiteral(" \n\t hi \u3000"), QStringLiteral("hi")},
        {"only spaces and controls", QStringLiteral(" \u0001 \r\n \u202E "), fallback},
        {"empty", QString(), fallback},
        {"300 characters on three lines", line100 + "\n" + line100 + "\n" + line100,
         line100 + " " + QString(99, 'x')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelayText::sanitizedServerMessage(c.message, fallback), c.expected) << c.name;
}

TEST(RelayTextTest, TheCutKeepsWholeCharacters) {
    const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD"); // with a skin tone: one character
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");   // two regional indicators: one character
    const QString e = QStringLiteral("e\u0301");                   // e and a combining accent
    EXPECT_EQ(RelayText::sanitizedServerMessage(QString(199, 'a') + thumbs + "b", fallback),
              QString(199, 'a') + thumbs);
    EXPECT_EQ(RelayText::sanitizedServerMessage(QString(198, 'a') + flag + e + "b", fallback),
              QString(198, 'a') + flag + e);

    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString fire = QStringLiteral("\u2764\uFE0F\u200D\U0001F525"); // heart on fire
    EXPECT_EQ(RelayText::sanitizedServerMessage(QString(199, 'a') + family + "b", fallback),
              QString(199, 'a') + family);
    EXPECT_EQ(RelayText::sanitizedServerMessage(fire + "a\u200Db\u200D" + family, fallback),
              fire + "ab" + family);
    EXPECT_EQ(RelayText::prefix(QStringLiteral("ab") + family + "c", 3), QStringLiteral("ab") + family);
    EXPECT_EQ(RelayText::prefix(QStringLiteral("abc"), 10), QStringLiteral("abc"));
    EXPECT_EQ(RelayText::prefix(QStringLiteral("abc"), 0), QString());
}
