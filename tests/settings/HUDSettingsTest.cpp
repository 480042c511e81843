#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/settings/HUDSettings.h"
#include "support/QtTextPrinters.h"

using namespace tallix;

namespace {

QuotaSnapshot snap(const char* id, const char* tool, const char* displayName = "") {
    QuotaSnapshot s;
    s.id = QString::fromUtf8(id);
    s.toolID = AIToolID(QString::fromUtf8(tool));
    s.displayName = QString::fromUtf8(displayName);
    return s;
}

QStringList ids(const QList<QuotaSnapshot>& snapshots) {
    QStringList result;
    for (const QuotaSnapshot& s : snapshots)
        result.append(s.id);
    return result;
}

QList<AIToolID> hudToolList(std::initializer_list<const char*> items) {
    QList<AIToolID> result;
    for (const char* s : items)
        result.append(AIToolID(QString::fromUtf8(s)));
    return result;
}

class HUDSettingsTest : public ::testing::Test {
  protected:
    std::shared_ptr<QSettings> openDefaults() {
        return std::make_shared<QSettings>(dir.filePath("defaults.conf"), QSettings::NativeFormat);
    }
    std::unique_ptr<HUDSettings> make() { return std::make_unique<HUDSettings>(openDefaults()); }
    std::unique_ptr<HUDSettings> makeWith(const QVariant& stored) {
        auto defaults = openDefaults();
        defaults->setValue(HUDSettings::storageKey, stored);
        defaults->sync();
        return std::make_unique<HUDSettings>(defaults);
    }
    QVariant storedValue() { return openDefaults()->value(HUDSettings::storageKey); }
    QJsonObject storedRecord() { return QJsonDocument::fromJson(storedValue().toString().toUtf8()).object(); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(HUDSettingsTest, StartsFromDefaultsAndLoadingNeverWrites) {
    auto settings = make();
    EXPECT_EQ(settings->toolOrder(), hudToolList({"chatGPT", "claude", "gemini", "cursor", "grok"}));
    EXPECT_EQ(settings->scale(), 1.0);
    EXPECT_EQ(settings->opacity(), 0.92);
    EXPECT_TRUE(settings->showsResetCredits());
    EXPECT_EQ(settings->usageAlertIntervalPercent(), 10);
    EXPECT_TRUE(settings->magnetEnabled());
    EXPECT_TRUE(settings->positions().isEmpty());
    EXPECT_FALSE(settings->lastDisplayKey());
    EXPECT_FALSE(storedValue().isValid());

    // A migrated record also reaches the store only with the next save.
    makeWith(QStringLiteral("{\"version\": 3, \"scale\": 7}"));
    EXPECT_EQ(storedValue().toString(), QStringLiteral("{\"version\": 3, \"scale\": 7}"));
}

TEST_F(HUDSettingsTest, ChangesPersistAsJsonTextAcrossInstances) {
    {
        auto settings = make();
        settings->setBucketOrder({"weekly", "codex"});
        settings->setHiddenBucketIDs({"spark"});
        settings->setToolOrder(hudToolList({"claude", "chatGPT"}));
        settings->setHiddenToolIDs({AIToolID::grok()});
        settings->setScale(1.5);
        settings->setOpacity(0.4);
        settings->setShowsResetCredits(false);
        settings->setUsageAlertIntervalPercent(50);
        settings->setMagnetEnabled(false);
        settings->setPosition(QPointF(-1200, 300), MagnetEdge::right, "2");
    }
    // Text, so the stored record reads as the same JSON as the original's.
    EXPECT_EQ(storedValue().typeId(), QMetaType::QString);
    EXPECT_EQ(storedRecord().value("version").toInt(), 9);
    EXPECT_EQ(storedRecord().value("scale").toDouble(), 1.5);

    auto reloaded = make();
    EXPECT_EQ(reloaded->bucketOrder(), QStringList({"weekly", "codex"}));
    EXPECT_EQ(reloaded->hiddenBucketIDs(), QSet<QString>({"spark"}));
    EXPECT_EQ(reloaded->toolOrder(), hudToolList({"claude", "chatGPT"}));
    EXPECT_EQ(reloaded->hiddenToolIDs(), QSet<AIToolID>({AIToolID::grok()}));
    EXPECT_EQ(reloaded->scale(), 1.5);
    EXPECT_EQ(reloaded->opacity(), 0.4);
    EXPECT_FALSE(reloaded->showsResetCredits());
    EXPECT_EQ(reloaded->usageAlertIntervalPercent(), 50);
    EXPECT_FALSE(reloaded->magnetEnabled());
    EXPECT_EQ(reloaded->positions().value("2"), (HUDPosition{-1200, 300, MagnetEdge::right}));
    EXPECT_EQ(reloaded->lastDisplayKey(), QStringLiteral("2"));
}

TEST_F(HUDSettingsTest, UnreadableRecordStaysStoredUntilTheNextSave) {
    const QString bad =
        QStringLiteral("{\"version\": 9, \"scale\": 2, \"positions\": {\"1\": {\"x\": 1, \"y\": 2, "
                       "\"edge\": \"top\"}}}");
    auto settings = makeWith(bad);
    EXPECT_EQ(settings->scale(), 1.0);
    EXPECT_TRUE(settings->positions().isEmpty());
    EXPECT_EQ(storedValue().toString(), bad);

    settings->setMagnetEnabled(false);
    EXPECT_EQ(storedRecord().value("magnetEnabled"), QJsonValue(false));
    EXPECT_EQ(storedRecord().value("scale").toDouble(), 1.0);
}

TEST_F(HUDSettingsTest, ReadsRecordsStoredAsBytesOrText) {
    EXPECT_EQ(makeWith(QByteArray("{\"version\": 9, \"scale\": 2}"))->scale(), 2.0);
    EXPECT_EQ(makeWith(QStringLiteral("{\"version\": 9, \"scale\": 1.5}"))->scale(), 1.5);
    // Any other kind of value under the key is unreadable.
    EXPECT_EQ(makeWith(QStringList({"{\"scale\": 2}", "x"}))->scale(), 1.0);
    EXPECT_EQ(makeWith(42)->scale(), 1.0);
}

TEST_F(HUDSettingsTest, SettersClampNotifyAndSaveEveryTime) {
    auto settings = make();
    QSignalSpy scaleSpy(settings.get(), &HUDSettings::scaleChanged);
    QSignalSpy opacitySpy(settings.get(), &HUDSettings::opacityChanged);
    QSignalSpy changedSpy(settings.get(), &HUDSettings::changed);

    settings->setScale(0.2);
    EXPECT_EQ(settings->scale(), 0.5);
    settings->setScale(9);
    EXPECT_EQ(settings->scale(), 2.5);
    EXPECT_EQ(storedRecord().value("scale").toDouble(), 2.5);
    settings->setOpacity(0.01);
    EXPECT_EQ(settings->opacity(), 0.1);
    settings->setOpacity(4);
    EXPECT_EQ(settings->opacity(), 1.0);
    EXPECT_EQ(scaleSpy.count(), 2);
    EXPECT_EQ(opacitySpy.count(), 2);
    EXPECT_EQ(changedSpy.count(), 4);

    // The same value notifies and writes again.
    openDefaults()->remove(HUDSettings::storageKey);
    settings->setOpacity(1.0);
    EXPECT_EQ(opacitySpy.count(), 3);
    EXPECT_TRUE(storedValue().isValid());

    // A scale that is not a number is ignored, so the rail keeps a usable size.
    settings->setScale(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(settings->scale(), 2.5);
    EXPECT_EQ(scaleSpy.count(), 2);
}

TEST_F(HUDSettingsTest, AlertStepOutsideTheChoicesChangesNothing) {
    auto settings = make();
    QSignalSpy changedSpy(settings.get(), &HUDSettings::changed);
    for (int percent : {15, 0, -5, 100})
        settings->setUsageAlertIntervalPercent(percent);
    EXPECT_EQ(settings->usageAlertIntervalPercent(), 10);
    EXPECT_EQ(changedSpy.count(), 0);
    EXPECT_FALSE(storedValue().isValid());

    for (int percent : {5, 20, 50, 10}) {
        settings->setUsageAlertIntervalPercent(percent);
        EXPECT_EQ(settings->usageAlertIntervalPercent(), percent);
    }
    EXPECT_EQ(changedSpy.count(), 4);
}

TEST_F(HUDSettingsTest, PositionsArePerDisplayAndRememberTheLastDisplay) {
    auto settings = make();
    QSignalSpy positionsSpy(settings.get(), &HUDSettings::positionsChanged);
    EXPECT_FALSE(settings->position("1"));

    settings->setPosition(QPointF(10, 20), MagnetEdge::left, "1");
    settings->setPosition(QPointF(2000, 50), std::nullopt, "HDMI-1");
    EXPECT_EQ(settings->position("1"), QPointF(10, 20));
    EXPECT_EQ(settings->positions().value("1").edge, MagnetEdge::left);
    EXPECT_EQ(settings->position("HDMI-1"), QPointF(2000, 50));
    EXPECT_EQ(settings->lastDisplayKey(), QStringLiteral("HDMI-1"));

    // A new position on the first display replaces its old one, edge included.
    settings->setPosition(QPointF(15, 25), std::nullopt, "1");
    EXPECT_EQ(settings->positions().value("1"), (HUDPosition{15, 25, std::nullopt}));
    EXPECT_EQ(settings->positions().size(), 2);
    EXPECT_EQ(settings->lastDisplayKey(), QStringLiteral("1"));
    EXPECT_EQ(positionsSpy.count(), 3);
    EXPECT_EQ(make()->positions(), settings->positions());
}

TEST_F(HUDSettingsTest, UnencodableChangeStaysInMemoryAndKeepsTheStoredRecord) {
    auto settings = make();
    settings->setPosition(QPointF(1, 2), std::nullopt, "1");
    const QString before = storedValue().toString();

    settings->setPosition(QPointF(std::numeric_limits<double>::quiet_NaN(), 5), std::nullopt, "2");
    EXPECT_TRUE(settings->position("2").has_value());
    EXPECT_EQ(storedValue().toString(), before);
}

TEST_F(HUDSettingsTest, OrderedFiltersHiddenAndSortsByToolThenBucket) {
    auto settings = make();
    settings->setToolOrder(hudToolList({"claude", "chatGPT"}));
    settings->setBucketOrder({"weekly", "five_hour", "opus"});
    settings->setHiddenBucketIDs({"spark"});
    settings->setHiddenToolIDs({AIToolID::gemini()});

    const QList<QuotaSnapshot> input{
        snap("five_hour", "chatGPT"), snap("zeta", "mac-2"),     snap("spark", "chatGPT"),
        snap("opus", "claude"),       snap("weekly", "chatGPT"), snap("beta", "chatGPT"),
        snap("alpha", "chatGPT"),     snap("pro", "gemini"),     snap("alpha", "mac-1"),
        snap("weekly", "claude"),
    };
    // Tools in the user's order, unknown tools after them by id; within a tool the
    // known buckets first, then the rest by id; hidden buckets and tools dropped.
    EXPECT_EQ(ids(settings->ordered(input)),
              QStringList({"weekly", "opus", "weekly", "five_hour", "alpha", "beta", "alpha", "zeta"}));
    const QList<QuotaSnapshot> ordered = settings->ordered(input);
    EXPECT_EQ(ordered[0].toolID, AIToolID::claude());
    EXPECT_EQ(ordered[6].toolID, AIToolID(QStringLiteral("mac-1")));

    // Equal keys keep their input order.
    QuotaSnapshot first = snap("x", "chatGPT", "first");
    QuotaSnapshot second = snap("x", "chatGPT", "second");
    const QList<QuotaSnapshot> same = settings->ordered({first, second});
    ASSERT_EQ(same.size(), 2);
    EXPECT_EQ(same[0].displayName, "first");
}

TEST_F(HUDSettingsTest, RegisterBucketsLearnsAndAppliesTheChatGPTDefaultOnce) {
    auto settings = make();
    QSignalSpy changedSpy(settings.get(), &HUDSettings::changed);

    settings->registerBuckets({snap("five_hour", "chatGPT"), snap("mine", "mac-1")});
    EXPECT_EQ(settings->bucketOrder(), QStringList({"five_hour", "mine"}));
    EXPECT_EQ(settings->toolOrder(), hudToolList({"chatGPT", "claude", "gemini", "cursor", "grok", "mac-1"}));
    EXPECT_TRUE(settings->hiddenBucketIDs().isEmpty());
    EXPECT_EQ(changedSpy.count(), 1);

    const QList<QuotaSnapshot> two{snap("five_hour", "chatGPT"), snap("codex", "chatGPT"),
                                   snap("weekly", "chatGPT")};
    settings->registerBuckets(two);
    EXPECT_EQ(settings->bucketOrder(), QStringList({"five_hour", "mine", "codex", "weekly"}));
    EXPECT_EQ(settings->hiddenBucketIDs(), QSet<QString>({"five_hour", "weekly"}));
    EXPECT_TRUE(settings->payload().didApplyPrimaryBucketDefault);
    EXPECT_EQ(changedSpy.count(), 2);

    // Once applied, the user's own choice stands.
    settings->setHiddenBucketIDs({});
    changedSpy.clear();
    openDefaults()->remove(HUDSettings::storageKey);
    settings->registerBuckets(two);
    EXPECT_TRUE(settings->hiddenBucketIDs().isEmpty());
    EXPECT_EQ(changedSpy.count(), 0);
    EXPECT_FALSE(storedValue().isValid());
}

TEST_F(HUDSettingsTest, PreferredBucketFallsBackToTheGreatestDisplayName) {
    struct Case {
        QList<QuotaSnapshot> snapshots;
        const char* visible;
    } cases[] = {
        {{snap("a", "claude", "Weekly 9"), snap("b", "claude", "Weekly 10")}, "b"},
        {{snap("a", "claude", "Weekly 10"), snap("b", "claude", "Weekly 9")}, "a"},
        {{snap("a", "claude", "Opus"), snap("b", "claude", "Sonnet"), snap("c", "claude", "Haiku")}, "b"},
        {{snap("a", "claude", "Same"), snap("b", "claude", "Same")}, "a"},
        {{snap("a", "claude", "Weekly 007"), snap("b", "claude", "Weekly 8")}, "b"},
        {{snap("a", "claude", "Zzz"), snap("claude", "claude", "Aaa")}, "claude"},
    };
    for (const Case& c : cases) {
        QTemporaryDir own;
        HUDSettings settings(std::make_shared<QSettings>(own.filePath("d.conf"), QSettings::NativeFormat));
        settings.registerBuckets(c.snapshots);
        QStringList visible = ids(settings.ordered(c.snapshots));
        EXPECT_EQ(visible, QStringList({c.visible})) << c.snapshots[0].displayName.toStdString();
        EXPECT_TRUE(settings.payload().primaryBucketDefaultToolIDs.contains(AIToolID::claude()));
        EXPECT_FALSE(settings.payload().didApplyPrimaryBucketDefault);
    }
}

TEST_F(HUDSettingsTest, VersionFiveRecordWithCodexHiddenGetsTheDefaultAgain) {
    auto settings = makeWith(QStringLiteral("{\"version\": 5, \"didApplyLatestBucketDefault\": true, "
                                            "\"hiddenBucketIDs\": [\"codex\", \"spark\"]}"));
    EXPECT_FALSE(settings->payload().didApplyPrimaryBucketDefault);
    settings->registerBuckets({snap("codex", "chatGPT"), snap("five_hour", "chatGPT")});
    EXPECT_EQ(settings->hiddenBucketIDs(), QSet<QString>({"five_hour", "spark"}));
    EXPECT_EQ(storedRecord().value("version").toInt(), 9);
    EXPECT_EQ(storedRecord().value("didApplyPrimaryBucketDefault"), QJsonValue(true));

    // A version-4 record already counts the default as applied.
    auto old = makeWith(QStringLiteral("{\"version\": 4, \"hiddenBucketIDs\": [\"codex\"]}"));
    old->registerBuckets({snap("codex", "chatGPT"), snap("five_hour", "chatGPT")});
    EXPECT_EQ(old->hiddenBucketIDs(), QSet<QString>({"codex"}));
}

TEST_F(HUDSettingsTest, MoveBucketSwapsWithinTheGivenRowsOnly) {
    struct Case {
        const char* moved;
        int offset;
        QStringList among;
        QStringList expected; // empty: nothing changes and nothing is written
    } cases[] = {
        {"c", -1, {"a", "c", "e"}, {"c", "b", "a", "d", "e"}},
        {"a", 1, {"e", "c", "a"}, {"c", "b", "a", "d", "e"}},
        {"c", 1, {"a", "c", "e"}, {"a", "b", "e", "d", "c"}},
        // Offsets past either end stop at the last or first of the rows, and swap.
        {"a", 5, {"a", "c", "e"}, {"e", "b", "c", "d", "a"}},
        {"e", -9, {"a", "c", "e", "zz"}, {"e", "b", "c", "d", "a"}},
        {"a", -1, {"a", "c", "e"}, {}},
        {"e", 1, {"a", "c", "e"}, {}},
        {"c", 0, {"a", "c", "e"}, {}},
        {"zz", 1, {"a", "c", "zz"}, {}},
        {"b", 1, {"a", "c"}, {}},
        {"d", -1, {"d"}, {}},
        // Repeated ids count once, so no id is written into two slots.
        {"a", 1, {"a", "c", "c"}, {"c", "b", "a", "d", "e"}},
    };
    const QStringList start{"a", "b", "c", "d", "e"};
    for (const Case& c : cases) {
        auto settings = make();
        settings->setBucketOrder(start);
        openDefaults()->remove(HUDSettings::storageKey);
        QSignalSpy orderSpy(settings.get(), &HUDSettings::bucketOrderChanged);

        settings->moveBucket(c.moved, c.offset, c.among);
        const QString label =
            QStringLiteral("%1 by %2 among %3").arg(c.moved).arg(c.offset).arg(c.among.join(','));
        if (c.expected.isEmpty()) {
            EXPECT_EQ(settings->bucketOrder(), start) << label.toStdString();
            EXPECT_EQ(orderSpy.count(), 0) << label.toStdString();
            EXPECT_FALSE(storedValue().isValid()) << label.toStdString();
        } else {
            EXPECT_EQ(settings->bucketOrder(), c.expected) << label.toStdString();
            EXPECT_EQ(orderSpy.count(), 1) << label.toStdString();
            EXPECT_TRUE(storedValue().isValid()) << label.toStdString();
        }
    }
}
