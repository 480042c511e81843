#include "platform/MesaShaderCache.h"

#include "support/Mounts.h"

#include <QDir>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>

namespace tallix {
namespace {

using Environment = QMap<QByteArray, QByteArray>;
using Settings = QList<std::pair<QByteArray, QByteArray>>;

MesaShaderCache::Variable from(const Environment& environment) {
    return [environment](const char* name) -> std::optional<QByteArray> {
        const auto found = environment.constFind(QByteArray(name));
        if (found == environment.constEnd())
            return std::nullopt;
        return *found;
    };
}

struct ShaderCacheCase {
    const char* name;
    std::optional<quint64> freeBytes;
    Environment environment;
    bool turnedOff;
};

void PrintTo(const ShaderCacheCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr quint64 least = MesaShaderCache::leastFreeBytes;

class MesaShaderCacheTest : public ::testing::TestWithParam<ShaderCacheCase> {};

TEST_P(MesaShaderCacheTest, TheCacheIsTurnedOffOnlyOnADiskWithTooLittleRoom) {
    const ShaderCacheCase& c = GetParam();
    const Settings expected =
        c.turnedOff ? Settings{{QByteArrayLiteral("MESA_SHADER_CACHE_DISABLE"), QByteArrayLiteral("true")}}
                    : Settings{};
    EXPECT_EQ(MesaShaderCache::settingsFor(c.freeBytes, from(c.environment)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, MesaShaderCacheTest,
    ::testing::Values(
        ShaderCacheCase{"AFullDisk", 0, {}, true}, ShaderCacheCase{"JustBelowTheLeast", least - 1, {}, true},
        ShaderCacheCase{"TheLeast", least, {}, false},
        ShaderCacheCase{"Plenty", quint64(50) << 30, {}, false},
        ShaderCacheCase{"RoomUnknown", std::nullopt, {}, false},
        ShaderCacheCase{"TheUsersOwnChoice", 0, {{"MESA_SHADER_CACHE_DISABLE", "false"}}, false},
        ShaderCacheCase{"TheUsersChoiceByItsOldName", 0, {{"MESA_GLSL_CACHE_DISABLE", "1"}}, false},
        ShaderCacheCase{"AnEmptyChoiceIsNone", 0, {{"MESA_SHADER_CACHE_DISABLE", ""}}, true}),
    [](const ::testing::TestParamInfo<ShaderCacheCase>& info) { return std::string(info.param.name); });

TEST(MesaShaderCacheFolderTest, IsWhereMesaKeepsIt) {
    struct Case {
        const char* name;
        Environment environment;
        QString folder;
    };
    const Case cases[] = {
        {"its own folder first",
         {{"MESA_SHADER_CACHE_DIR", "/a"},
          {"MESA_GLSL_CACHE_DIR", "/g"},
          {"XDG_CACHE_HOME", "/x"},
          {"HOME", "/h"}},
         QStringLiteral("/a/mesa_shader_cache")},
        {"its older name",
         {{"MESA_GLSL_CACHE_DIR", "/g"}, {"XDG_CACHE_HOME", "/x"}},
         QStringLiteral("/g/mesa_shader_cache")},
        {"the cache home",
         {{"XDG_CACHE_HOME", "/x"}, {"HOME", "/h"}},
         QStringLiteral("/x/mesa_shader_cache")},
        {"an empty cache home",
         {{"XDG_CACHE_HOME", ""}, {"HOME", "/h"}},
         QStringLiteral("/h/.cache/mesa_shader_cache")},
        {"the home", {{"HOME", "/h"}}, QStringLiteral("/h/.cache/mesa_shader_cache")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MesaShaderCache::folder(from(c.environment)), c.folder) << c.name;
}

// The decision as the application makes it at start: the cache folder's disk is read, here a
// full one, and the environment of this process set.
TEST(MesaShaderCacheFolderTest, AFullCacheDiskTurnsTheCacheOffForTheRun) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString disk = dir.filePath(QStringLiteral("cache"));
    const tallix::test::SmallDisk smallDisk(disk);
    TALLIX_SKIP_UNLESS_MOUNTED(smallDisk);
    ASSERT_TRUE(test::fillUp(disk + QStringLiteral("/filler")));
    ASSERT_EQ(std::getenv("MESA_SHADER_CACHE_DISABLE"), nullptr);
    const QByteArray previous = qgetenv("MESA_SHADER_CACHE_DIR");
    const bool hadPrevious = qEnvironmentVariableIsSet("MESA_SHADER_CACHE_DIR");
    const auto restore = qScopeGuard([&] {
        ::unsetenv("MESA_SHADER_CACHE_DISABLE");
        if (hadPrevious)
            qputenv("MESA_SHADER_CACHE_DIR", previous);
        else
            ::unsetenv("MESA_SHADER_CACHE_DIR");
    });
    // Mesa makes its folder itself; it is not there yet.
    qputenv("MESA_SHADER_CACHE_DIR", QFile::encodeName(disk + QStringLiteral("/gl")));

    MesaShaderCache::decideForThisRun();
    EXPECT_EQ(qgetenv("MESA_SHADER_CACHE_DISABLE"), "true");
}

} // namespace
} // namespace tallix
