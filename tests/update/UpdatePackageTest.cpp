// The package `make package` writes, from first installation to an update by the installer:
// the archive holds only Tallix.app, its install.sh puts it in place with a desktop entry, and
// the next package is accepted and swapped in by the updater.
#include "core/update/ApplicationBundle.h"
#include "core/update/UpdateInstaller.h"
#include "support/HangGuard.h"

#include "UpdateTestSupport.h"
#include "support/AwaitTask.h"
#include "support/Mounts.h"
#include "support/TallixOnlySetting.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include <unistd.h>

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
    if (!process.waitForFinished(test::hangGuardMs))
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
        // Its start, then what it was handed of the shader cache's switch and of a user's setting.
        binary.write("#!/bin/sh\necho " + build.toUtf8() + " >> '" + root.filePath("starts").toUtf8() +
                     "'\necho \"MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE-unset} "
                     "TALLIX_TEST_USERS_CHOICE=${TALLIX_TEST_USERS_CHOICE-unset}\" >> '" +
                     root.filePath("environments").toUtf8() + "'\n");
        binary.close();
        binary.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(folder + "/src/swap");
        EXPECT_TRUE(QFile::copy(TALLIX_SWAP_TOOL, folder + "/src/swap/tallix-swap"));
        return folder;
    }

    // Files, folders and their permissions, not links (the homes here hold none).
    static void copyTree(const QString& from, const QString& to) {
        QDir().mkpath(to);
        QDirIterator entries(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            const QString copy = to + path.mid(from.size());
            if (entries.fileInfo().isDir())
                QDir().mkpath(copy);
            else
                EXPECT_TRUE(QFile::copy(path, copy)) << path.toStdString();
        }
    }

    // The package unpacked into a folder of its own: its Tallix.app.
    QString unpack(const QString& archive, const QString& name) {
        const QString folder = root.filePath(name);
        QDir().mkpath(folder);
        EXPECT_EQ(run("tar", {"-xzf", archive, "-C", folder}).exitCode, 0);
        return folder + "/Tallix.app";
    }

    // The build of a whole installed Tallix.app (its properties, program and swap tool agree);
    // "broken" otherwise.
    static QString wholeInstalledBuild(const QString& app) {
        const std::optional<qint64> build = ApplicationBundle::at(app).buildNumber();
        const QFileInfo program(app + "/bin/tallix");
        if (!build || !program.isExecutable() ||
            !readFile(app + "/bin/tallix").contains("echo " + QByteArray::number(*build) + " ") ||
            readFile(app + "/bin/tallix-swap") != readFile(TALLIX_SWAP_TOOL))
            return "broken";
        return QString::number(*build);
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
                           "Tallix.app/bin/tallix-swap", "Tallix.app/install.sh", "Tallix.app/share/",
                           "Tallix.app/share/tallix.png"}));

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
    // The build started again gets what the user set, not what this run set for itself.
    const std::optional<QByteArray> found = qEnvironmentVariableIsSet("MESA_SHADER_CACHE_DISABLE")
                                                ? std::optional(qgetenv("MESA_SHADER_CACHE_DISABLE"))
                                                : std::nullopt;
    qputenv("TALLIX_TEST_USERS_CHOICE", "kept");
    const test::TallixOnlySetting tallixOnly("MESA_SHADER_CACHE_DISABLE", "true");
    const auto restore = qScopeGuard([] { qunsetenv("TALLIX_TEST_USERS_CHOICE"); });
    await(installer.prepareAndLaunchReplacement(work + "/Tallix-1.1.0.tar.gz", manifest, app));
    running.kill();
    running.waitForFinished();
    ASSERT_TRUE(spinUntil([&] { return readFile(root.filePath("starts")) == "2\n"; }));
    EXPECT_EQ(ApplicationBundle::at(app).buildNumber(), 2);
    EXPECT_EQ(ApplicationBundle::at(app + ".previous").buildNumber(), 1);
    ASSERT_TRUE(spinUntil([&] { return readFile(root.filePath("environments")).endsWith("\n"); }));
    EXPECT_EQ(readFile(root.filePath("environments")).toStdString(),
              ("MESA_SHADER_CACHE_DISABLE=" + found.value_or("unset") + " TALLIX_TEST_USERS_CHOICE=kept\n")
                  .toStdString());
}

TEST_F(UpdatePackageTest, AnInstallKilledAtAnyStepLeavesAWholeTallix) {
    const QString first = unpack(package(fakeBuild("1.0.0", "1")), "first");
    const QString second = unpack(package(fakeBuild("1.1.0", "2")), "second");
    const QString home = root.filePath("home");
    const QString opt = home + "/.local/opt";
    const QString app = opt + "/Tallix.app";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    // The script's own text, so that the trap sees its commands; $0 names it as a run would.
    const QString script = QString::fromUtf8(readFile(second + "/install.sh"));

    // Build 1 installed once; each round starts from a copy of that home.
    const QString installedHome = root.filePath("installed-home");
    environment.insert("HOME", installedHome);
    ASSERT_EQ(run(first + "/install.sh", {}, environment).exitCode, 0);
    environment.insert("HOME", home);

    QSet<QString> installedBuilds;
    bool ranToItsEnd = false;
    for (int step = 1; step <= 200 && !ranToItsEnd; ++step) {
        SCOPED_TRACE(testing::Message() << "killed before command " << step);
        ASSERT_TRUE(QDir(home).removeRecursively());
        copyTree(installedHome, home);
        QProcess install;
        install.setProcessEnvironment(environment);
        // Each command that names the installed app or its copy (the others write the desktop
        // entry and icon, which never touch it), and the end.
        install.start("/bin/bash",
                      {"-c", killBeforeCommand(step, "$target") + script, second + "/install.sh"});
        ASSERT_TRUE(install.waitForFinished(test::hangGuardMs));
        ranToItsEnd = install.exitStatus() == QProcess::NormalExit;
        if (ranToItsEnd)
            EXPECT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
        else
            EXPECT_EQ(install.exitCode(), SIGKILL);
        const QString build = wholeInstalledBuild(app);
        ASSERT_TRUE(build == "1" || build == "2") << "the installed path holds " << build.toStdString();
        installedBuilds.insert(build);

        // Tallix's next start.
        UpdateInstaller(
            {[] { return std::nullopt; }, [](const QString&) { return true; }, [] { return qint64(1); }})
            .sweepLeftovers(app);
        EXPECT_EQ(QDir(opt).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList({"Tallix.app"}));
    }
    EXPECT_TRUE(ranToItsEnd);
    EXPECT_EQ(installedBuilds, QSet<QString>({"1", "2"}));
}

// Where two folders cannot be exchanged in one step (FUSE, NFS, FAT), a first install moves the
// build into place, and an installed one is never replaced: the install stops and says to remove
// it, changing nothing.
TEST_F(UpdatePackageTest, WhereFoldersCannotBeExchangedOnlyAFirstInstallIsMade) {
    struct Case {
        const char* name;
        const char* refusedFlags; // by the preloaded stand-in; none on a real FUSE mount
    };
    const QList<Case> cases = {
        {"the exchange refused", "exchange"},
        {"the exchange and a move that replaces nothing refused", "exchange noreplace"},
        {"a FUSE mount", nullptr},
    };
    const QString first = unpack(package(fakeBuild("1.0.0", "1")), "first");
    const QString second = unpack(package(fakeBuild("1.1.0", "2")), "second");
    const auto unmount = qScopeGuard([&] { unmountEverythingUnder(root.path()); });
    // Every entry of a home, with the content of each file.
    const auto contentOf = [](const QString& home) {
        QMap<QString, QByteArray> tree;
        QDirIterator entries(home, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            tree.insert(path, entries.fileInfo().isDir() ? QByteArray("folder") : readFile(path));
        }
        return tree;
    };
    QString skipped;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString home = root.filePath(QStringLiteral("home%1").arg(++n));
        const QString opt = home + "/.local/opt";
        const QString app = opt + "/Tallix.app";
        ASSERT_TRUE(QDir().mkpath(opt));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home);
        std::optional<FuseView> view;
        if (c.refusedFlags) {
            environment.insert("LD_PRELOAD", TALLIX_REFUSED_RENAME);
            environment.insert("REFUSED_RENAME_FLAGS", c.refusedFlags);
        } else {
            // The folder installed into, shown through a FUSE file system of its own.
            const QString backing = root.filePath(QStringLiteral("backing%1").arg(n));
            ASSERT_TRUE(QDir().mkpath(backing));
            view.emplace(backing, opt);
            if (!view->skipped().isEmpty()) {
                skipped = view->skipped();
                continue;
            }
        }

        const RunResult installed = run(first + "/install.sh", {}, environment);
        EXPECT_EQ(installed.exitCode, 0) << installed.errors.toStdString();
        EXPECT_EQ(installed.errors, QByteArray());
        EXPECT_EQ(installed.output, "Tallix is installed in " + app.toUtf8() + ".\n");
        EXPECT_EQ(wholeInstalledBuild(app), "1");
        EXPECT_EQ(QDir(opt).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList({"Tallix.app"}));

        const QMap<QString, QByteArray> before = contentOf(home);
        const RunResult update = run(second + "/install.sh", {}, environment);
        EXPECT_EQ(update.exitCode, 1);
        EXPECT_TRUE(update.errors.contains("cannot swap two folders in one step"))
            << update.errors.toStdString();
        EXPECT_TRUE(update.errors.contains("remove " + app.toUtf8() + " and run"))
            << update.errors.toStdString();
        EXPECT_EQ(update.output, QByteArray());
        EXPECT_EQ(wholeInstalledBuild(app), "1");
        EXPECT_EQ(contentOf(home), before);
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << skipped.toStdString() << ": the FUSE mount was not tried";
}

TEST_F(UpdatePackageTest, RefusesABuildFolderWithoutTallix) {
    const RunResult packed = run(TALLIX_SOURCE_DIR "/scripts/package.sh", {root.filePath("nothing")});
    EXPECT_NE(packed.exitCode, 0);
}
