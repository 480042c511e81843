// What one save of the user defaults costs, with 61 keys as a user's file holds them (the HUD
// record, window frames, flags, folders): unchanged (nothing set since the last save: the
// window frame saved again, the deferred write after a change's own save) and changed (one
// value new), with QSettings' copy made in the runtime folder (a tmpfs: $XDG_RUNTIME_DIR, else
// /dev/shm) or, with no runtime folder, in the temporary folder (TMPDIR, else /tmp: the disk
// here). "AChange" is a change as a setting makes it: the value, its own save, then the
// deferred write QSettings posts. The settings file itself lies in the temporary folder. The
// counters give the copies made and the files written per iteration.
// Links: tallix_settings
#include "../tests/support/SettingsWrites.h"
#include "core/settings/SettingsFile.h"
#include "support/CoreBenchMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace tallix;

namespace {

constexpr int keyCount = 61;

enum class CopyPlace { runtime, temporary };

// A tmpfs folder standing for the user's runtime folder.
QString runtimeRoot() {
    static const QString root = [] {
        const QString given = qEnvironmentVariable("XDG_RUNTIME_DIR");
        return !given.isEmpty() && QFileInfo(given).isDir() ? given : QStringLiteral("/dev/shm");
    }();
    return root;
}

// Sets where the copies go for as long as it lives, and gives the user defaults on a file of
// its own holding 61 keys, saved once.
class Scene {
  public:
    explicit Scene(CopyPlace place) : m_runtime(runtimeRoot() + QStringLiteral("/settings-bench-XXXXXX")) {
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        m_hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        if (place == CopyPlace::runtime)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        settings = SettingsFile::open(m_config.filePath(QStringLiteral("Tallix/Tallix.conf")));
        settings->setValue(QStringLiteral("tallyrig.settings.v1"),
                           QStringLiteral(R"({"version":9,"bucketOrder":["codex","claude","cursor:plan"],)"
                                          R"("scale":1.25,"opacity":0.92,"showsResetCredits":true,)"
                                          R"("magnetEnabled":true,"positions":{"0,0 1920x1080":)"
                                          R"({"x":1700,"y":900,"corner":"bottomLeft"}}})"));
        settings->setValue(QStringLiteral("windowFrames/BranchesWindow"),
                           QByteArray::fromHex("01d9d0cb00030000000000640000006400000463000002bb"));
        settings->setValue(QStringLiteral("windowFrames/SettingsWindow"),
                           QByteArray::fromHex("01d9d0cb000300000000012c0000012c0000031f0000028f"));
        settings->setValue(
            QStringLiteral("branches/addedFolders"),
            QStringList{QStringLiteral("/home/me/Projects/app"), QStringLiteral("/home/me/src")});
        for (int i = int(settings->allKeys().size()); i < keyCount; ++i)
            settings->setValue(QStringLiteral("tallix/flag%1").arg(i),
                               i % 3 == 0 ? QVariant(true) : QVariant(i));
        ok = settings->allKeys().size() == keyCount && !SettingsFile::save(*settings);
        QCoreApplication::sendPostedEvents();
    }
    ~Scene() {
        settings.reset();
        QCoreApplication::sendPostedEvents();
        if (m_hadRuntime)
            qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    std::shared_ptr<QSettings> settings;
    bool ok = false;

  private:
    QTemporaryDir m_config;
    QTemporaryDir m_runtime;
    QByteArray m_savedRuntime;
    bool m_hadRuntime = false;
};

CopyPlace placeOf(const benchmark::State& state) {
    return state.range(0) == 0 ? CopyPlace::runtime : CopyPlace::temporary;
}

// Names the case and counts what its iterations wrote.
void nameCase(benchmark::State& state, const test::SettingsWrites::Count& written) {
    state.SetLabel(placeOf(state) == CopyPlace::runtime ? "copy in the runtime folder"
                                                        : "copy in the temporary folder");
    state.counters["copies"] = benchmark::Counter(written.copies, benchmark::Counter::kAvgIterations);
    state.counters["writes"] = benchmark::Counter(written.files, benchmark::Counter::kAvgIterations);
}

enum class Change {
    none,          // nothing set since the last save
    value,         // one value new before each save; QSettings' deferred writes wait for the end
    valueAndWrite, // as a setting makes it: the value, its own save, then the deferred write
};

void saves(benchmark::State& state, Change change) {
    Scene scene(placeOf(state));
    if (!scene.ok) {
        state.SkipWithError("the first save failed");
        return;
    }
    const test::SettingsWrites written;
    int value = 0;
    for (auto _ : state) {
        if (change != Change::none)
            scene.settings->setValue(QStringLiteral("tallix/changing"), ++value);
        if (SettingsFile::save(*scene.settings)) {
            state.SkipWithError("a save failed");
            return;
        }
        if (change == Change::valueAndWrite)
            QCoreApplication::sendPostedEvents();
    }
    if (change == Change::value)
        QCoreApplication::sendPostedEvents();
    nameCase(state, written());
}

void BM_UnchangedSave(benchmark::State& state) {
    saves(state, Change::none);
}

void BM_ChangedSave(benchmark::State& state) {
    saves(state, Change::value);
}

void BM_AChange(benchmark::State& state) {
    saves(state, Change::valueAndWrite);
}

} // namespace

BENCHMARK(BM_UnchangedSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangedSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
