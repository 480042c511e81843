#include "core/paperweights/PaperweightShipPreferences.h"

#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallix;

namespace {

struct StoredCase {
    const char* name;
    PaperweightID paperweight;
    QVariant stored; // invalid: nothing stored
    PaperweightShipKind ship;
};

void PrintTo(const StoredCase& c, std::ostream* os) {
    *os << c.name;
}

class PaperweightShipPreferencesTest : public ::testing::TestWithParam<StoredCase> {
  protected:
    QTemporaryDir dir;
    QSettings defaults{dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat};
};

TEST_P(PaperweightShipPreferencesTest, ReadsTheStoredShipOrTheDefault) {
    const StoredCase& c = GetParam();
    if (c.stored.isValid())
        defaults.setValue(QLatin1String(PaperweightShipPreferences::key(c.paperweight)), c.stored);
    EXPECT_EQ(PaperweightShipPreferences::ship(c.paperweight, defaults), c.ship);
}

INSTANTIATE_TEST_SUITE_P(
    Stored, PaperweightShipPreferencesTest,
    ::testing::Values(
        StoredCase{"MemoryNothing", PaperweightID::memory, QVariant(), PaperweightShipKind::sailboat},
        StoredCase{"StorageNothing", PaperweightID::storage, QVariant(), PaperweightShipKind::galleon},
        StoredCase{"MemoryGalleon", PaperweightID::memory, QStringLiteral("galleon"),
                   PaperweightShipKind::galleon},
        StoredCase{"StorageTug", PaperweightID::storage, QStringLiteral("tug"), PaperweightShipKind::tug},
        StoredCase{"WrongCase", PaperweightID::memory, QStringLiteral("Galleon"),
                   PaperweightShipKind::sailboat},
        StoredCase{"WrongCaseOfTheDefault", PaperweightID::memory, QStringLiteral("Sailboat"),
                   PaperweightShipKind::sailboat},
        StoredCase{"ATitleIsNoName", PaperweightID::storage, QStringLiteral("Tugboat"),
                   PaperweightShipKind::galleon},
        StoredCase{"NoShip", PaperweightID::storage, QStringLiteral("dinghy"), PaperweightShipKind::galleon},
        StoredCase{"NotText", PaperweightID::storage, QVariant(7), PaperweightShipKind::galleon}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

TEST_F(PaperweightShipPreferencesTest, EachPaperweightKeepsItsOwnChoice) {
    PaperweightShipPreferences::set(PaperweightShipKind::onePieceFlyingDutchman, PaperweightID::memory,
                                    defaults);
    EXPECT_EQ(defaults.value(QStringLiteral("tallyrig.branches.memoryShip.v1")).toString(),
              QStringLiteral("onePieceFlyingDutchman"));
    EXPECT_FALSE(defaults.contains(QStringLiteral("tallyrig.branches.storageShip.v1")));
    PaperweightShipPreferences::set(PaperweightShipKind::viking, PaperweightID::storage, defaults);
    EXPECT_EQ(PaperweightShipPreferences::ship(PaperweightID::memory, defaults),
              PaperweightShipKind::onePieceFlyingDutchman);
    EXPECT_EQ(PaperweightShipPreferences::ship(PaperweightID::storage, defaults),
              PaperweightShipKind::viking);
}

TEST_F(PaperweightShipPreferencesTest, StoringOneShipLeavesTheOtherDefault) {
    PaperweightShipPreferences::set(PaperweightShipKind::tug, PaperweightID::storage, defaults);
    EXPECT_EQ(PaperweightShipPreferences::ship(PaperweightID::memory, defaults),
              PaperweightShipKind::sailboat);
    EXPECT_FALSE(defaults.contains(QStringLiteral("tallyrig.branches.memoryShip.v1")));
}

TEST(PaperweightShipKindTest, FiftyNineKindsEachByItsOwnName) {
    const QList<PaperweightShipKind>& all = PaperweightShipKindCoding::all();
    ASSERT_EQ(all.size(), 59);
    EXPECT_EQ(all.first(), PaperweightShipKind::goingMerry);
    EXPECT_EQ(all.last(), PaperweightShipKind::tug);
    QSet<QString> names;
    for (const PaperweightShipKind kind : all) {
        const QString name = PaperweightShipKindCoding::rawValue(kind);
        names.insert(name);
        EXPECT_EQ(PaperweightShipKindCoding::fromRawValue(name), kind) << name.toStdString();
    }
    EXPECT_EQ(names.size(), 59);
    EXPECT_EQ(PaperweightShipKindCoding::rawValue(PaperweightShipKind::germa66), QStringLiteral("germa66"));
    EXPECT_EQ(PaperweightShipKindCoding::fromRawValue(QString()), std::nullopt);
}

} // namespace
