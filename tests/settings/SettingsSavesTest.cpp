// What a save of the user defaults writes, and what two Tallix with one home keep of each
// other's changes.
#include "core/settings/HUDSettings.h"
#include "core/settings/SettingsFile.h"

#include "core/files/FileStamp.h"
#include "support/QtTextPrinters.h"
#include "support/SettingsWrites.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace tallix;

namespace {

void writeSettingsBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// QSettings' deferred write of whatever was set.
void deferredWrites() {
    QCoreApplication::sendPostedEvents();
}

} // namespace

// A save with nothing changed since the file last held what is held writes nothing: no copy, and
// the file keeps its inode and times. A change costs one copy and one write, its deferred write
// nothing more; a save with nothing of this Tallix's still takes in what another one saved.
TEST(SettingsSavesTest, ASaveWithNothingChangedWritesNothingAndAChangeWritesOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Tallix"))));
    const QString file = dir.filePath(QStringLiteral("Tallix/Tallix.conf"));
    ASSERT_NO_FATAL_FAILURE(
        writeSettingsBytes(file, "[General]\ntallyrig.settings.v1=\"{\\\"scale\\\":2.25}\"\n"));
    HUDSettings settings(SettingsFile::open(file));
    const std::shared_ptr<QSettings> window = SettingsFile::open(file);
    const QString frameKey = QStringLiteral("windowFrames/BranchesWindow");
    const QByteArray frame = QByteArray::fromHex("01d9d0cb0003000000000064");

    struct Change {
        const char* name;
        std::function<void()> make;
    };
    const QList<Change> changes{
        {"a setting", [&] { settings.setScale(1.5); }},
        {"a window's frame",
         [&] {
             window->setValue(frameKey, frame);
             static_cast<void>(SettingsFile::save(*window));
         }},
    };
    // Makes each change and its deferred writes, and counts what they wrote.
    const auto eachWrites = [&](const QList<Change>& list, test::SettingsWrites::Count expected,
                                const std::function<void()>& andThen) {
        for (const Change& change : list) {
            SCOPED_TRACE(change.name);
            const test::SettingsWrites writes;
            change.make();
            deferredWrites();
            EXPECT_EQ(writes(), expected);
            andThen();
        }
    };
    eachWrites(changes, {1, 1}, [&] { EXPECT_EQ(settings.saveFailure(), std::nullopt); });

    const FileStamp stamp = FileStamp::of(file);
    const QList<Change> nothingChanged{
        {"a save again", [&] { EXPECT_EQ(SettingsFile::save(*window), std::nullopt); }},
        {"the frame as it is",
         [&] {
             window->setValue(frameKey, frame);
             EXPECT_EQ(SettingsFile::save(*window), std::nullopt);
         }},
        {"a setting as it is", [&] { settings.setScale(1.5); }},
        {"another reader that comes and goes", [&] { SettingsFile::open(file).reset(); }},
    };
    eachWrites(nothingChanged, {0, 0}, [&] { EXPECT_EQ(FileStamp::of(file), stamp); });

    // Another Tallix saves.
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    ASSERT_NO_FATAL_FAILURE(writeSettingsBytes(file, stored.readAll() + "\n[theirs]\nkey=1\n"));
    const FileStamp theirStamp = FileStamp::of(file);
    const test::SettingsWrites writes;
    EXPECT_EQ(SettingsFile::save(*window), std::nullopt);
    EXPECT_EQ(window->value(QStringLiteral("theirs/key")).toString(), QStringLiteral("1"));
    EXPECT_EQ(window->value(frameKey).toByteArray(), frame);
    EXPECT_EQ(writes(), (test::SettingsWrites::Count{0, 0}));
    EXPECT_EQ(FileStamp::of(file), theirStamp);
}

namespace {

// The HUD record the file holds now, as JSON.
QJsonObject storedHUDRecord(const QString& file) {
    const QSettings reader(file, QSettings::IniFormat);
    return QJsonDocument::fromJson(
               reader.value(QString::fromLatin1(HUDSettings::storageKey)).toString().toUtf8())
        .object();
}

// Two Tallix with one home, each opening the settings file through a path of its own (a link to
// the folder), so that each holds its values in memory as a process of its own does.
struct TwoTallix {
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("config/Tallix/Tallix.conf"));
    QString otherPath = dir.filePath(QStringLiteral("other/Tallix.conf"));

    // Under ASSERT_NO_FATAL_FAILURE: the folder, its link, and the record both start from.
    void make(const QJsonObject& record) {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("config/Tallix"))));
        ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("config/Tallix")),
                                dir.filePath(QStringLiteral("other"))));
        QSettings writer(file, QSettings::IniFormat);
        writer.setValue(QString::fromLatin1(HUDSettings::storageKey),
                        QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
        writer.sync();
        ASSERT_EQ(writer.status(), QSettings::NoError);
    }
};

} // namespace

// Each Tallix changes a setting of the same page (one record): both changes are kept, in the
// file and in each one's settings from its next save on, a field this build does not know
// included; a setting both changed holds the later save's value. Also when another reader of the
// defaults in one Tallix (a window's frame) took in the other's save before that Tallix's next
// change.
TEST(SettingsSavesTest, TwoTallixChangingSettingsOfOnePageKeepBothChanges) {
    TwoTallix home;
    QJsonObject start = QJsonDocument::fromJson(*HUDSettingsPayload().encode()).object();
    start.insert(QStringLiteral("magnetEnabled"), false);
    start.insert(QStringLiteral("fromALaterBuild"), QJsonObject{{QStringLiteral("kept"), true}});
    ASSERT_NO_FATAL_FAILURE(home.make(start));
    HUDSettings one(SettingsFile::open(home.file));
    HUDSettings other(SettingsFile::open(home.otherPath));
    ASSERT_FALSE(one.magnetEnabled());
    ASSERT_TRUE(other.showsResetCredits());

    one.setMagnetEnabled(true);
    QSignalSpy magnetSeen(&other, &HUDSettings::magnetEnabledChanged);
    other.setShowsResetCredits(false);
    EXPECT_EQ(one.saveFailure(), std::nullopt);
    EXPECT_EQ(other.saveFailure(), std::nullopt);
    QJsonObject stored = storedHUDRecord(home.file);
    EXPECT_EQ(stored.value(QStringLiteral("magnetEnabled")), QJsonValue(true));
    EXPECT_EQ(stored.value(QStringLiteral("showsResetCredits")), QJsonValue(false));
    EXPECT_TRUE(other.magnetEnabled()) << "taken in at its save";
    EXPECT_EQ(magnetSeen.count(), 1);

    // One Tallix's window reads the defaults (taking in the other's save), then a setting changes.
    SettingsFile::open(home.file)->value(QStringLiteral("windowFrames/BranchesWindow"));
    one.setScale(1.5);
    stored = storedHUDRecord(home.file);
    EXPECT_EQ(stored.value(QStringLiteral("scale")), QJsonValue(1.5));
    EXPECT_EQ(stored.value(QStringLiteral("magnetEnabled")), QJsonValue(true));
    EXPECT_EQ(stored.value(QStringLiteral("showsResetCredits")), QJsonValue(false));
    EXPECT_FALSE(one.showsResetCredits());

    // Both change one setting: the later save's value holds, and the earlier one takes it.
    one.setOpacity(0.5);
    other.setOpacity(0.3);
    one.setUsageAlertIntervalPercent(20);
    stored = storedHUDRecord(home.file);
    EXPECT_EQ(stored.value(QStringLiteral("opacity")), QJsonValue(0.3));
    EXPECT_EQ(stored.value(QStringLiteral("usageAlertIntervalPercent")), QJsonValue(20));
    EXPECT_EQ(stored.value(QStringLiteral("scale")), QJsonValue(1.5));
    EXPECT_EQ(one.opacity(), 0.3);
    EXPECT_EQ(stored.value(QStringLiteral("fromALaterBuild")),
              QJsonValue(QJsonObject{{QStringLiteral("kept"), true}}));
}

namespace {

// One of the two Tallix a case drives: its settings, and the file they share.
struct Side {
    HUDSettings& settings;
    const QString& file;
};

// A later build saves the record as it reads it: a version above this build's, its own change and
// a field this build does not know.
void saveAsALaterBuild(const Side& side) {
    QJsonObject record = storedHUDRecord(side.file);
    record.insert(QStringLiteral("version"), HUDSettingsPayload::currentVersion + 1);
    record.insert(QStringLiteral("scale"), 2.0);
    record.insert(QStringLiteral("railTheme"), QStringLiteral("dusk"));
    QSettings writer(side.file, QSettings::IniFormat);
    writer.setValue(QString::fromLatin1(HUDSettings::storageKey),
                    QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
}

QuotaSnapshot limitOf(const char* tool, const char* id) {
    QuotaSnapshot limit;
    limit.toolID = AIToolID(QString::fromLatin1(tool));
    limit.id = QString::fromLatin1(id);
    return limit;
}

// The record's sets, in one order: they are written in none.
QJsonObject withSortedSets(QJsonObject record) {
    for (const char* field : {"hiddenBucketIDs", "hiddenToolIDs", "primaryBucketDefaultToolIDs"}) {
        if (!record.value(QLatin1String(field)).isArray())
            continue;
        QStringList items = record.value(QLatin1String(field)).toVariant().toStringList();
        items.sort();
        record.insert(QLatin1String(field), QJsonArray::fromStringList(items));
    }
    return record;
}

struct TwoTallixCase {
    const char* name;
    // Fields of the record both start from, over a new one's.
    QJsonObject start;
    // What the first Tallix changes, then the second, then the second again.
    std::function<void(const Side&)> first;
    std::function<void(const Side&)> second;
    std::function<void(const Side&)> secondAgain;
    // Fields the file holds at the end.
    QJsonObject expected;
};

void PrintTo(const TwoTallixCase& c, std::ostream* out) {
    *out << c.name;
}

class TwoTallixOnOnePage : public ::testing::TestWithParam<TwoTallixCase> {};

} // namespace

// Each Tallix changes another part of one setting (a position per display, an element of a set)
// or is another build: every change is kept, and the version is never lowered.
TEST_P(TwoTallixOnOnePage, KeepEveryChange) {
    const TwoTallixCase& c = GetParam();
    TwoTallix home;
    QJsonObject start = QJsonDocument::fromJson(*HUDSettingsPayload().encode()).object();
    for (auto it = c.start.begin(); it != c.start.end(); ++it)
        start.insert(it.key(), it.value());
    ASSERT_NO_FATAL_FAILURE(home.make(start));
    HUDSettings one(SettingsFile::open(home.file));
    HUDSettings other(SettingsFile::open(home.otherPath));

    c.first({one, home.file});
    c.second({other, home.file});
    if (c.secondAgain)
        c.secondAgain({other, home.file});
    EXPECT_EQ(one.saveFailure(), std::nullopt);
    EXPECT_EQ(other.saveFailure(), std::nullopt);
    const QJsonObject stored = withSortedSets(storedHUDRecord(home.file));
    for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
        EXPECT_EQ(stored.value(it.key()), QJsonValue(it.value())) << it.key().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TwoTallixOnOnePage,
    ::testing::Values(
        TwoTallixCase{"EachMovesThePanelOnItsOwnDisplay",
                      {},
                      [](const Side& s) {
                          s.settings.setPosition(QPointF(10, 700), MagnetEdge::left, QStringLiteral("1"));
                      },
                      [](const Side& s) {
                          s.settings.setPosition(QPointF(2000, 900), std::nullopt, QStringLiteral("2"));
                      },
                      {},
                      {{QStringLiteral("positions"),
                        QJsonObject{{QStringLiteral("1"),
                                     QJsonObject{{QStringLiteral("x"), 10},
                                                 {QStringLiteral("y"), 700},
                                                 {QStringLiteral("edge"), QStringLiteral("left")},
                                                 {QStringLiteral("corner"), QStringLiteral("bottomLeft")}}},
                                    {QStringLiteral("2"),
                                     QJsonObject{{QStringLiteral("x"), 2000},
                                                 {QStringLiteral("y"), 900},
                                                 {QStringLiteral("corner"), QStringLiteral("bottomLeft")}}}}},
                       {QStringLiteral("lastDisplayKey"), QStringLiteral("2")}}},
        TwoTallixCase{"TheLaterMoveOnTheLastDisplayKeepsItTheLast",
                      {{QStringLiteral("positions"),
                        QJsonObject{{QStringLiteral("1"),
                                     QJsonObject{{QStringLiteral("x"), 0},
                                                 {QStringLiteral("y"), 0},
                                                 {QStringLiteral("corner"), QStringLiteral("bottomLeft")}}}}},
                       {QStringLiteral("lastDisplayKey"), QStringLiteral("1")}},
                      [](const Side& s) {
                          s.settings.setPosition(QPointF(2000, 900), std::nullopt, QStringLiteral("2"));
                      },
                      [](const Side& s) {
                          s.settings.setPosition(QPointF(30, 700), std::nullopt, QStringLiteral("1"));
                      },
                      {},
                      {{QStringLiteral("lastDisplayKey"), QStringLiteral("1")}}},
        TwoTallixCase{
            "EachHidesAnotherTool",
            {{QStringLiteral("hiddenToolIDs"), QJsonArray{QStringLiteral("gemini")}}},
            [](const Side& s) { s.settings.setHiddenToolIDs({AIToolID::gemini(), AIToolID::cursor()}); },
            [](const Side& s) { s.settings.setHiddenToolIDs({AIToolID::gemini(), AIToolID::grok()}); },
            {},
            {{QStringLiteral("hiddenToolIDs"),
              QJsonArray{QStringLiteral("cursor"), QStringLiteral("gemini"), QStringLiteral("grok")}}}},
        TwoTallixCase{
            "OneHidesALimitTheOtherShowsOne",
            {{QStringLiteral("hiddenBucketIDs"), QJsonArray{QStringLiteral("a"), QStringLiteral("b")}}},
            [](const Side& s) {
                s.settings.setHiddenBucketIDs(
                    {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
            },
            [](const Side& s) { s.settings.setHiddenBucketIDs({QStringLiteral("b")}); },
            {},
            {{QStringLiteral("hiddenBucketIDs"), QJsonArray{QStringLiteral("b"), QStringLiteral("c")}}}},
        TwoTallixCase{
            "EachAppliesTheDefaultOfAnotherTool",
            {},
            [](const Side& s) {
                s.settings.registerBuckets({limitOf("chatGPT", "codex"), limitOf("chatGPT", "spark")});
            },
            [](const Side& s) {
                s.settings.registerBuckets({limitOf("claude", "claude"), limitOf("claude", "opus")});
            },
            {},
            {{QStringLiteral("primaryBucketDefaultToolIDs"),
              QJsonArray{QStringLiteral("chatGPT"), QStringLiteral("claude")}},
             {QStringLiteral("hiddenBucketIDs"),
              QJsonArray{QStringLiteral("opus"), QStringLiteral("spark")}}}},
        TwoTallixCase{"ALaterBuildSavesMeanwhile",
                      {},
                      saveAsALaterBuild,
                      [](const Side& s) { s.settings.setOpacity(0.5); },
                      [](const Side& s) { s.settings.setMagnetEnabled(false); },
                      {{QStringLiteral("version"), HUDSettingsPayload::currentVersion + 1},
                       {QStringLiteral("scale"), 2.0},
                       {QStringLiteral("railTheme"), QStringLiteral("dusk")},
                       {QStringLiteral("opacity"), 0.5},
                       {QStringLiteral("magnetEnabled"), false}}},
        TwoTallixCase{"StartingOnALaterBuildsRecord",
                      {{QStringLiteral("version"), HUDSettingsPayload::currentVersion + 1},
                       {QStringLiteral("scale"), 2.0},
                       {QStringLiteral("hiddenToolIDs"), QJsonArray{QStringLiteral("grok")}},
                       {QStringLiteral("railTheme"), QStringLiteral("dusk")}},
                      [](const Side&) {},
                      [](const Side& s) { s.settings.setOpacity(0.5); },
                      [](const Side& s) { s.settings.setMagnetEnabled(false); },
                      {{QStringLiteral("version"), HUDSettingsPayload::currentVersion + 1},
                       {QStringLiteral("scale"), 2.0},
                       {QStringLiteral("hiddenToolIDs"), QJsonArray{QStringLiteral("grok")}},
                       {QStringLiteral("railTheme"), QStringLiteral("dusk")},
                       {QStringLiteral("opacity"), 0.5},
                       {QStringLiteral("magnetEnabled"), false}}}),
    [](const ::testing::TestParamInfo<TwoTallixCase>& info) { return std::string(info.param.name); });
