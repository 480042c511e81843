// The package `make package` writes, from first installation to an update by the installer:
// the archive holds only Tallix.app, its install.sh puts it in place with a desktop entry, and
// the next package is accepted and swapped in by the updater.
#include "core/update/ApplicationBundle.h"
#include "core/update/UpdateInstaller.h"

#include "UpdateTestSupport.h"
#include "support/AwaitTask.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;

namespace {

struct RunResult {
    int exitCode = -1;
    QByteArray output; // standard output
    QByteArray errors;
};

RunResult run(const QString& program, const QStringList& arguments,
              const QProcessEnvironment& environment = {}) {
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

class UpdatePackageTest : public ::testing::Test {
  protected:
    QTemporaryDir root;

    // A build folder as CMake leaves it, with a "tallix" that records its start.
    QString fakeBuild(const QString& version, const QString& build) {
        const QString folder = root.filePath("build-" + build);
        QDir().mkpath(folder + "/src/app");
        QFile cache(folder + "/CMakeCache.txt");
        EXPECT_TRUE(cache.open(QIODevice::WriteOnly));
        cache.write("CMAKE_PROJECT_VERSION:STATIC=" + version.toUtf8() +
                    "\nTALLIX_BUILD_NUMBER:STRING=" + build.toUtf8() + "\n");
        cache.close();
        QFile binary(folder + "/src/app/tallix");
        EXPECT_TRUE(binary.open(QIODevice::WriteOnly));
        binary.write("#!/bin/sh\necho " + build.toUtf8() + " >> '" + root.filePath("starts").toUtf8() +
                     "'\n");
        binary.close();
        binary.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return folder;
    }

    QString package(const QString& build) {
        const RunResult packed = run(TALLIX_SOURCE_DIR "/scripts/package.sh", {build});
        EXPECT_EQ(packed.exitCode, 0) << packed.errors.toStdString();
        EXPECT_TRUE(packed.errors.contains("no update signing key"))
            << "a build without a key is pointed out";
        return QString::fromUtf8(packed.output.split('\n').value(0));
    }
};

} // namespace

TEST_F(UpdatePackageTest, InstallsAndThenUpdatesItself) {
    const QString first = package(fakeBuild("1.0.0", "1"));
    EXPECT_EQ(QFileInfo(first).fileName(),
              "Tallix-1.0.0-linux-" + QString::fromUtf8(run("uname", {"-m"}).output.trimmed()) + ".tar.gz");
    const RunResult listing = run("tar", {"-tzf", first});
    QStringList members = QString::fromUtf8(listing.output).split('\n', Qt::SkipEmptyParts);
    members.sort();
    EXPECT_EQ(members,
              QStringList({"Tallix.app/", "Tallix.app/Info.json", "Tallix.app/bin/", "Tallix.app/bin/tallix",
                           "Tallix.app/install.sh", "Tallix.app/share/", "Tallix.app/share/tallix.png"}));

    // First installation, by hand.
    const QString unpacked = root.filePath("downloads");
    QDir().mkpath(unpacked);
    ASSERT_EQ(run("tar", {"-xzf", first, "-C", unpacked}).exitCode, 0);
    const QString home = root.filePath("home dir");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    const RunResult installed = run(unpacked + "/Tallix.app/install.sh", {}, environment);
    ASSERT_EQ(installed.exitCode, 0) << installed.errors.toStdString();
    const QString app = home + "/.local/opt/Tallix.app";
    const ApplicationBundle bundle = ApplicationBundle::at(app);
    EXPECT_EQ(bundle.string(ApplicationBundle::identifierKey), ApplicationBundle::bundleIdentifier);
    EXPECT_EQ(bundle.string(ApplicationBundle::versionKey), "1.0.0");
    EXPECT_EQ(bundle.buildNumber(), 1);
    const QByteArray entry = readFile(home + "/.local/share/applications/com.kestovar.tallix.desktop");
    EXPECT_TRUE(entry.contains("Exec=\"" + app.toUtf8() + "/bin/tallix\"\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("Icon=com.kestovar.tallix\n"));
    EXPECT_EQ(readFile(home + "/.local/share/icons/hicolor/256x256/apps/com.kestovar.tallix.png"),
              readFile(TALLIX_SOURCE_DIR "/packaging/tallix.png"));

    // The next build, as self-update gets it.
    const QString second = package(fakeBuild("1.1.0", "2"));
    const QString work = root.filePath("cache/update-TEST");
    QDir().mkpath(work);
    ASSERT_TRUE(QFile::copy(second, work + "/Tallix-1.1.0.tar.gz"));
    QProcess running;
    running.start("/usr/bin/sleep", {"120"});
    ASSERT_TRUE(running.waitForStarted());
    UpdateInstaller installer({[] { return std::nullopt; }, [](const QString&) { return true; },
                               [&] { return running.processId(); }});
    UpdateManifest manifest;
    manifest.version = "1.1.0";
    manifest.build = 2;
    await(installer.prepareAndLaunchReplacement(work + "/Tallix-1.1.0.tar.gz", manifest, app));
    running.kill();
    running.waitForFinished();
    ASSERT_TRUE(spinUntil([&] { return readFile(root.filePath("starts")) == "2\n"; }));
    EXPECT_EQ(ApplicationBundle::at(app).buildNumber(), 2);
    EXPECT_EQ(ApplicationBundle::at(app + ".previous").buildNumber(), 1);
}

TEST_F(UpdatePackageTest, RefusesABuildFolderWithoutTallix) {
    const RunResult packed = run(TALLIX_SOURCE_DIR "/scripts/package.sh", {root.filePath("nothing")});
    EXPECT_NE(packed.exitCode, 0);
}
