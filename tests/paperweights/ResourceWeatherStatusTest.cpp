// The weather a resource's condition calls for: the storage shares at their bounds (which
// belong to the worse weather) and the memory pressure levels.
#include "core/paperweights/ResourceWeatherStatus.h"
#include "core/weather/CruiseWeatherSetting.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallix;

namespace {

struct StorageCase {
    const char* name;
    std::optional<DiskSpace> disk;
    CruiseWeather weather;
    const char* text;
};

void PrintTo(const StorageCase& c, std::ostream* os) {
    *os << c.name;
}

class StorageWeatherTest : public ::testing::TestWithParam<StorageCase> {};

TEST_P(StorageWeatherTest, FollowsTheFreeShare) {
    const ResourceWeatherStatus status = ResourceWeatherStatus::storage(GetParam().disk);
    EXPECT_EQ(status.weather, GetParam().weather);
    EXPECT_EQ(status.text, QString::fromUtf8(GetParam().text));
}

const char* unavailable = "Storage status unavailable";

INSTANTIATE_TEST_SUITE_P(
    Shares, StorageWeatherTest,
    ::testing::Values(
        StorageCase{"NoDisk", std::nullopt, CruiseWeather::cloudy, unavailable},
        StorageCase{"ZeroTotal", DiskSpace{0, 0}, CruiseWeather::cloudy, unavailable},
        StorageCase{"NegativeFree", DiskSpace{100, -1}, CruiseWeather::cloudy, unavailable},
        StorageCase{"AllFree", DiskSpace{100, 100}, CruiseWeather::sunny, "Storage 100% free"},
        StorageCase{"MoreThanAll", DiskSpace{100, 150}, CruiseWeather::sunny, "Storage 100% free"},
        StorageCase{"FivePercent", DiskSpace{1000, 50}, CruiseWeather::storm, "Storage 5% free"},
        StorageCase{"TenPercent", DiskSpace{1000, 100}, CruiseWeather::rain, "Storage 10% free"},
        StorageCase{"TwentyPercent", DiskSpace{1000, 200}, CruiseWeather::cloudy, "Storage 20% free"},
        StorageCase{"JustAboveTwenty", DiskSpace{1000, 201}, CruiseWeather::sunny, "Storage 20% free"},
        StorageCase{"HalfRoundsUp", DiskSpace{1000, 125}, CruiseWeather::cloudy, "Storage 13% free"},
        StorageCase{"AlmostFull", DiskSpace{1000, 4}, CruiseWeather::storm, "Storage 0% free"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryWeather, FollowsThePressureLevel) {
    EXPECT_EQ(ResourceWeatherStatus::memory(SystemMemoryPressure::unknown),
              (ResourceWeatherStatus{CruiseWeather::cloudy, "Memory pressure unavailable"}));
    EXPECT_EQ(ResourceWeatherStatus::memory(SystemMemoryPressure::normal),
              (ResourceWeatherStatus{CruiseWeather::sunny, "Memory pressure normal"}));
    EXPECT_EQ(ResourceWeatherStatus::memory(SystemMemoryPressure::warning),
              (ResourceWeatherStatus{CruiseWeather::rain, "Memory pressure elevated"}));
    EXPECT_EQ(ResourceWeatherStatus::memory(SystemMemoryPressure::critical),
              (ResourceWeatherStatus{CruiseWeather::storm, "Memory pressure critical"}));
}

TEST(CruiseWeatherSetting, OneValuePerDefaultsThatEveryReaderHearsChange) {
    QTemporaryDir dir;
    auto defaults = std::make_shared<QSettings>(dir.filePath("defaults.ini"), QSettings::IniFormat);
    CruiseWeatherSetting* hud = CruiseWeatherSetting::of(defaults);
    CruiseWeatherSetting* page = CruiseWeatherSetting::of(defaults);
    ASSERT_EQ(hud, page);
    EXPECT_EQ(hud->rawValue(), "automatic");
    EXPECT_EQ(hud->weather(), CruiseWeather::automatic);

    QSignalSpy changes(page, &CruiseWeatherSetting::changed);
    hud->setWeather(CruiseWeather::storm);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(defaults->value("tallyrig.cruise.weather.v1").toString(), "storm");
    EXPECT_EQ(page->weather(), CruiseWeather::storm);
    hud->setWeather(CruiseWeather::storm);
    EXPECT_EQ(changes.size(), 1) << "the same choice again changes nothing";

    // A stored text that names no weather reads as automatic but is kept as it is.
    defaults->setValue("tallyrig.cruise.weather.v1", "hail");
    EXPECT_EQ(page->rawValue(), "hail");
    EXPECT_EQ(page->weather(), CruiseWeather::automatic);
    page->setWeather(CruiseWeather::automatic);
    EXPECT_EQ(changes.size(), 2);
    EXPECT_EQ(defaults->value("tallyrig.cruise.weather.v1").toString(), "automatic");

    // Another defaults store has a value of its own.
    auto other = std::make_shared<QSettings>(dir.filePath("other.ini"), QSettings::IniFormat);
    EXPECT_NE(CruiseWeatherSetting::of(other), hud);
}

} // namespace
