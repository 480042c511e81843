#include "UpdateTestSupport.h"

#include "core/update/UpdateError.h"
#include "core/update/UpdateManifest.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tallix;
using namespace tallix::test;

namespace {

std::optional<UpdateError::Case> validationError(const UpdateManifest& manifest) {
    try {
        manifest.validate();
        return std::nullopt;
    } catch (const UpdateError& e) {
        return e.errorCase();
    }
}

struct ManifestCase {
    const char* name;
    std::function<void(UpdateManifest&)> change;
    bool valid;
};

void PrintTo(const ManifestCase& c, std::ostream* os) {
    *os << c.name;
}

ReleaseHighlight highlight(QString title = QStringLiteral("Title")) {
    return {std::move(title), QStringLiteral("Detail"), QStringLiteral("star")};
}

class ManifestValidation : public ::testing::TestWithParam<ManifestCase> {};

} // namespace

TEST_P(ManifestValidation, AcceptsOrRejects) {
    UpdateManifest manifest = sampleManifest();
    GetParam().change(manifest);
    const auto error = validationError(manifest);
    if (GetParam().valid)
        EXPECT_FALSE(error.has_value());
    else
        EXPECT_EQ(error, UpdateError::Case::invalidManifest);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ManifestValidation,
    ::testing::Values(
        ManifestCase{"Sample", [](UpdateManifest&) {}, true},
        ManifestCase{"BuildZero", [](UpdateManifest& m) { m.build = 0; }, false},
        ManifestCase{"BuildNegative", [](UpdateManifest& m) { m.build = -3; }, false},
        ManifestCase{"BuildOne", [](UpdateManifest& m) { m.build = 1; }, true},
        ManifestCase{"Version40", [](UpdateManifest& m) { m.version = QString(40, QLatin1Char('9')); }, true},
        ManifestCase{"Version41", [](UpdateManifest& m) { m.version = QString(41, QLatin1Char('9')); },
                     false},
        ManifestCase{"VersionEmpty", [](UpdateManifest& m) { m.version.clear(); }, false},
        ManifestCase{"VersionWithSpace", [](UpdateManifest& m) { m.version = QStringLiteral("1.0 beta"); },
                     false},
        ManifestCase{"VersionAccented",
                     [](UpdateManifest& m) { m.version = QStringLiteral("1.0-b\u00e9ta"); }, false},
        ManifestCase{"VersionCombiningMark",
                     [](UpdateManifest& m) { m.version = QStringLiteral("1.0-be\u0301ta"); }, false},
        ManifestCase{"VersionSlash", [](UpdateManifest& m) { m.version = QStringLiteral("../1"); }, false},
        ManifestCase{"VersionMixed", [](UpdateManifest& m) { m.version = QStringLiteral("_1-rc.2_B"); },
                     true},
        ManifestCase{"VersionSingleDot", [](UpdateManifest& m) { m.version = QStringLiteral("."); }, true},
        ManifestCase{"SchemeInCapitals",
                     [](UpdateManifest& m) { m.downloadURL = QUrl(QStringLiteral("HTTPS://example.com/a")); },
                     true},
        ManifestCase{"PlainHTTP",
                     [](UpdateManifest& m) { m.downloadURL = QUrl(QStringLiteral("http://example.com/a")); },
                     false},
        ManifestCase{"NoScheme",
                     [](UpdateManifest& m) { m.downloadURL = QUrl(QStringLiteral("example.com/a")); }, false},
        ManifestCase{"DigestInCapitals", [](UpdateManifest& m) { m.sha256 = QString(64, QLatin1Char('F')); },
                     true},
        ManifestCase{"Digest63", [](UpdateManifest& m) { m.sha256 = QString(63, QLatin1Char('a')); }, false},
        ManifestCase{"Digest65", [](UpdateManifest& m) { m.sha256 = QString(65, QLatin1Char('a')); }, false},
        ManifestCase{"DigestNotHex", [](UpdateManifest& m) { m.sha256[10] = QLatin1Char('g'); }, false},
        ManifestCase{"NoNotes", [](UpdateManifest& m) { m.releaseNotes.reset(); }, true},
        ManifestCase{"NotesZeroHighlights",
                     [](UpdateManifest& m) { m.releaseNotes = ReleaseNotes{"Headline", "Summary", {}}; },
                     true},
        ManifestCase{"NotesEightHighlights",
                     [](UpdateManifest& m) {
                         m.releaseNotes =
                             ReleaseNotes{"Headline", "Summary", QList<ReleaseHighlight>(8, highlight())};
                     },
                     true},
        ManifestCase{"NotesNineHighlights",
                     [](UpdateManifest& m) {
                         m.releaseNotes =
                             ReleaseNotes{"Headline", "Summary", QList<ReleaseHighlight>(9, highlight())};
                     },
                     false},
        ManifestCase{"HeadlineOnlySpaces",
                     [](UpdateManifest& m) { m.releaseNotes = ReleaseNotes{"   ", "Summary", {}}; }, false},
        ManifestCase{
            "HeadlineOnlyLineBreaks",
            [](UpdateManifest& m) { m.releaseNotes = ReleaseNotes{"\n\u2028\u00a0", "Summary", {}}; }, false},
        ManifestCase{"Headline100WithSpacesAtEnds",
                     [](UpdateManifest& m) {
                         m.releaseNotes =
                             ReleaseNotes{" " + QString(98, QLatin1Char('h')) + " ", "Summary", {}};
                     },
                     true},
        ManifestCase{
            "Headline101",
            [](UpdateManifest& m) { m.releaseNotes = ReleaseNotes{QString(101, 'h'), "Summary", {}}; },
            false},
        ManifestCase{"Headline100Emoji",
                     [](UpdateManifest& m) {
                         m.releaseNotes =
                             ReleaseNotes{QString("\U0001F44D\U0001F3FD").repeated(100), "S", {}};
                     },
                     true},
        ManifestCase{
            "Summary301",
            [](UpdateManifest& m) { m.releaseNotes = ReleaseNotes{"Headline", QString(301, 's'), {}}; },
            false},
        ManifestCase{"HighlightBlankTitle",
                     [](UpdateManifest& m) { m.releaseNotes = ReleaseNotes{"H", "S", {highlight(" ")}}; },
                     false},
        ManifestCase{"HighlightBlankDetail",
                     [](UpdateManifest& m) {
                         m.releaseNotes = ReleaseNotes{"H", "S", {ReleaseHighlight{"T", "\t", "star"}}};
                     },
                     false},
        ManifestCase{"HighlightEmptySystemImage",
                     [](UpdateManifest& m) {
                         m.releaseNotes = ReleaseNotes{"H", "S", {ReleaseHighlight{"T", "D", ""}}};
                     },
                     false},
        ManifestCase{"HighlightSpaceSystemImage",
                     [](UpdateManifest& m) {
                         m.releaseNotes = ReleaseNotes{"H", "S", {ReleaseHighlight{"T", "D", " "}}};
                     },
                     true},
        ManifestCase{"HighlightLongSystemImage",
                     [](UpdateManifest& m) {
                         m.releaseNotes =
                             ReleaseNotes{"H", "S", {ReleaseHighlight{"T", "D", QString(81, 'x')}}};
                     },
                     false}));

TEST(UpdateManifest, DecodesStrictlyAndRoundTrips) {
    const QByteArray full = R"({"version":"1.2.0","build":7,"minimumSystemVersion":"2.36",
        "downloadURL":"https://example.com/Tallix%20x.tar.gz","sha256":"AB12","extra":[1,2],
        "releaseNotes":{"headline":"H","summary":"S","highlights":[{"title":"T","detail":"D","systemImage":"star"}]},
        "signature":"c2ln"})";
    const auto manifest = UpdateManifest::decode(full);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->version, "1.2.0");
    EXPECT_EQ(manifest->build, 7);
    EXPECT_EQ(manifest->downloadURL.toString(QUrl::FullyEncoded), "https://example.com/Tallix%20x.tar.gz");
    ASSERT_TRUE(manifest->releaseNotes);
    EXPECT_EQ(manifest->releaseNotes->highlights.value(0).systemImage, "star");
    EXPECT_EQ(manifest->signature, "c2ln");
    EXPECT_EQ(UpdateManifest::decode(manifest->encode()), manifest);

    const QByteArray bare =
        R"({"version":"1","build":1,"minimumSystemVersion":"x","downloadURL":"https://e.com/a","sha256":"a",
            "releaseNotes":null})";
    const auto minimal = UpdateManifest::decode(bare);
    ASSERT_TRUE(minimal);
    EXPECT_FALSE(minimal->releaseNotes);
    EXPECT_FALSE(minimal->signature);
    EXPECT_FALSE(minimal->encode().contains("releaseNotes"));
    EXPECT_FALSE(minimal->encode().contains("signature"));

    const QList<QByteArray> broken{
        "",
        "[]",
        "{",
        R"({"build":1,"minimumSystemVersion":"x","downloadURL":"https://e.com/a","sha256":"a"})",
        R"({"version":1,"build":1,"minimumSystemVersion":"x","downloadURL":"https://e.com/a","sha256":"a"})",
        R"({"version":"1","build":"1","minimumSystemVersion":"x","downloadURL":"https://e.com/a","sha256":"a"})",
        R"({"version":"1","build":1.5,"minimumSystemVersion":"x","downloadURL":"https://e.com/a","sha256":"a"})",
        R"({"version":"1","build":1,"minimumSystemVersion":null,"downloadURL":"https://e.com/a","sha256":"a"})",
        R"({"version":"1","build":1,"minimumSystemVersion":"x","downloadURL":"","sha256":"a"})",
        R"({"version":"1","build":1,"minimumSystemVersion":"x","downloadURL":"https://e.com/a","sha256":"a",
            "signature":5})",
        R"({"version":"1","build":1,"minimumSystemVersion":"x","downloadURL":"https://e.com/a","sha256":"a",
            "releaseNotes":{"headline":"H","summary":"S"}})",
        R"({"version":"1","build":1,"minimumSystemVersion":"x","downloadURL":"https://e.com/a","sha256":"a",
            "releaseNotes":{"headline":"H","summary":"S","highlights":[{"title":"T","detail":"D"}]}})",
    };
    for (const QByteArray& json : broken)
        EXPECT_FALSE(UpdateManifest::decode(json)) << json.toStdString();
}

TEST(UpdateManifest, SignedPayloadCoversIdentityWithLowerCaseDigest) {
    UpdateManifest manifest = sampleManifest(42, QStringLiteral("2.0-RC_1"));
    manifest.sha256 = QStringLiteral("ABCDEF") + QString(58, QLatin1Char('0'));
    EXPECT_EQ(manifest.signedPayload(),
              "tallix-update-v2\n2.0-RC_1\n42\nabcdef" + QByteArray(58, '0') + "\n");
    const QByteArray before = manifest.signedPayload();
    manifest.downloadURL = QUrl(QStringLiteral("https://elsewhere.example/x"));
    manifest.minimumSystemVersion = QStringLiteral("99");
    manifest.releaseNotes = sampleNotes();
    EXPECT_EQ(manifest.signedPayload(), before);
}

TEST(UpdateManifest, SignatureMustBeStrictBase64OverTheSignedPayload) {
    const SigningKeyPair key = SigningKeyPair::make();
    const SigningKeyPair otherKey = SigningKeyPair::make();
    const UpdateManifest manifest = sampleManifest();
    const QString good = key.sign(manifest.signedPayload());

    const auto verdict = [&](std::optional<QString> signature, const QByteArray& publicKey) {
        UpdateManifest m = manifest;
        m.signature = std::move(signature);
        try {
            m.verifySignature(publicKey);
            return true;
        } catch (const UpdateError& e) {
            EXPECT_EQ(e.errorCase(), UpdateError::Case::unsignedManifest);
            return false;
        }
    };
    EXPECT_TRUE(verdict(good, key.publicKey));
    EXPECT_FALSE(verdict(std::nullopt, key.publicKey));
    EXPECT_FALSE(verdict(QStringLiteral("not base64!"), key.publicKey));
    EXPECT_FALSE(verdict(good.left(40) + "\n" + good.mid(40), key.publicKey));
    EXPECT_FALSE(verdict(" " + good, key.publicKey));
    EXPECT_FALSE(verdict(QString(good).replace('=', QString()), key.publicKey));
    const QString urlSafe =
        QString::fromLatin1(QByteArray::fromBase64(good.toLatin1()).toBase64(QByteArray::Base64UrlEncoding));
    if (urlSafe != good)
        EXPECT_FALSE(verdict(urlSafe, key.publicKey));
    EXPECT_FALSE(verdict(good, otherKey.publicKey));
    EXPECT_FALSE(
        verdict(key.sign(sampleManifest(2, QStringLiteral("1.2.1")).signedPayload()), key.publicKey));
    EXPECT_FALSE(verdict(key.sign(sampleManifest(3).signedPayload()), key.publicKey));
    EXPECT_FALSE(verdict(QString::fromLatin1(QByteArray(64, '\0').toBase64()), key.publicKey));
}

TEST(UpdateManifest, NewestTakesTheFirstOfTheGreatestBuild) {
    UpdateManifest five = sampleManifest(5), sevenA = sampleManifest(7, "7a"),
                   sevenB = sampleManifest(7, "7b");
    EXPECT_EQ(UpdateManifest::newest({five, sevenA, sevenB}), sevenA);
    EXPECT_EQ(UpdateManifest::newest({sevenB, five, sevenA}), sevenB);
    EXPECT_EQ(UpdateManifest::newest({}), std::nullopt);
}

TEST(UpdateManifest, ParsesSystemVersions) {
    using V = std::array<qint64, 3>;
    const QList<std::pair<QString, std::optional<V>>> cases{
        {"14", V{14, 0, 0}},
        {"14.2.1.9", V{14, 2, 1}},
        {"14..2", V{14, 2, 0}},
        {".2.36.", V{2, 36, 0}},
        {"+2.-1", V{2, -1, 0}},
        {"2.36", V{2, 36, 0}},
        {"", std::nullopt},
        {".", std::nullopt},
        {"14.x", std::nullopt},
        {"14. 2", std::nullopt},
        {"+", std::nullopt},
        {"2.36a", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(UpdateManifest::parseSystemVersion(text), expected) << text.toStdString();
}

TEST(UpdateManifest, SystemVersionRuleKeepsEqualOrNewerSystems) {
    const std::array<qint64, 3> running{2, 36, 0};
    const QList<std::pair<QString, bool>> cases{
        {"2.36", true}, {"2.36.0", true}, {"2.31", true}, {"2.37", false}, {"3", false}, {"two", true},
    };
    for (const auto& [minimum, runs] : cases) {
        UpdateManifest manifest = sampleManifest();
        manifest.minimumSystemVersion = minimum;
        EXPECT_EQ(manifest.runsOn(running), runs) << minimum.toStdString();
    }
}

TEST(UpdateError, DescriptionsAndUserFacingText) {
    EXPECT_EQ(UpdateError::commandFailed(" \n tar: Error is not recoverable\u2028\n").message(),
              "tar: Error is not recoverable");
    EXPECT_EQ(UpdateError(UpdateError::Case::feedUnavailable).message(), "Couldn\u2019t check for updates.");
    EXPECT_EQ(UpdateError::userFacingMessage(
                  std::make_exception_ptr(UpdateError(UpdateError::Case::checksumMismatch))),
              "The downloaded update failed its security check.");
    EXPECT_EQ(UpdateError::userFacingMessage(std::make_exception_ptr(std::runtime_error("x"))),
              "The update couldn\u2019t be completed.");
}
