// The installer and the updater with real files: an installed build 1 whose executable is a
// script recording its start, build-2 archives made with tar, and the real updater waiting on
// a child of ours in place of Tallix.
#include "core/update/UpdateInstaller.h"
#include "core/async/VirtualClock.h"
#include "core/update/ApplicationBundle.h"
#include "core/update/UpdateController.h"
#include "core/update/UpdateError.h"
#include "support/HangGuard.h"

#include "UpdateTestSupport.h"
#include "support/AwaitTask.h"
#include "support/Mounts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

#include <sys/mount.h>
#include <unistd.h>

using namespace tallix;
using namespace tallix::test;

namespace {

void writeFile(const QString& given, const QByteArray& bytes, QFile::Permissions permissions = {}) {
    const QString path = QDir::cleanPath(given);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

constexpr QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

struct AppSpec {
    QString version;
    QString build;
    QString identifier = ApplicationBundle::bundleIdentifier;
    QString executableName = QStringLiteral("tallix");
};

class UpdateInstallerTest : public ::testing::Test {
  protected:
    QTemporaryDir root;
    QString applications, cache, starts;

    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        applications = root.filePath("Applications");
        cache = root.filePath("cache");
        starts = root.filePath("starts");
        QDir().mkpath(applications);
        QDir().mkpath(cache);
    }

    void TearDown() override {
        if (m_waitedOn.state() != QProcess::NotRunning) {
            m_waitedOn.kill();
            m_waitedOn.waitForFinished();
        }
        // Leave nothing writable-protected behind for QTemporaryDir.
        QFile::setPermissions(applications, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A Tallix.app whose executable appends "<build>" to the starts file when it runs (and only
    // prints it when given --build), with the real swap tool.
    void makeApp(const QString& path, const AppSpec& spec) {
        const QJsonObject info{{ApplicationBundle::identifierKey, spec.identifier},
                               {ApplicationBundle::versionKey, spec.version},
                               {ApplicationBundle::buildKey, spec.build},
                               {ApplicationBundle::executableKey, spec.executableName}};
        writeFile(path + "/Info.json", QJsonDocument(info).toJson());
        const QByteArray build = spec.build.toUtf8();
        writeFile(path + "/bin/" + spec.executableName,
                  "#!/bin/sh\nif [ \"${1-}\" = --build ]; then echo " + build + "; exit 0; fi\necho " +
                      build + " >> '" + starts.toUtf8() + "'\n",
                  executable);
        writeFile(path + "/share/readme.txt", "build " + build);
        QDir().mkpath(path + "/bin");
        QFile::copy(TALLIX_SWAP_TOOL, path + "/bin/tallix-swap");
    }

    // The build a bundle holds when it is whole (its notes, files, executable and swap tool
    // agree; with runs, its executable also runs and says so); "none" without one, "broken"
    // otherwise.
    QString wholeBuild(const QString& app, bool runs = false) const {
        const QString build = ApplicationBundle::at(app).string(ApplicationBundle::buildKey).value_or("none");
        if (build == "none")
            return build;
        if (!QFileInfo(app + "/bin/tallix").isExecutable() ||
            !readFile(app + "/bin/tallix").contains("echo " + build.toUtf8() + ";") ||
            readFile(app + "/share/readme.txt") != "build " + build.toUtf8() ||
            readFile(app + "/bin/tallix-swap") != readFile(TALLIX_SWAP_TOOL))
            return "broken";
        if (runs) {
            QProcess program;
            program.start(app + "/bin/tallix", {"--build"});
            if (!program.waitForFinished(test::hangGuardMs) || program.exitCode() != 0 ||
                program.readAllStandardOutput().trimmed() != build.toUtf8())
                return "broken";
        }
        return build;
    }

    QStringList entries(const QString& folder) const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    QString failureNote() const { return cache + "/" + UpdateInstaller::replacementFailureNote; }

    // The updater as the installer starts it, for a Tallix that has already quit, ended by
    // SIGKILL right before its n-th command (never when n is 0). True when it was killed.
    bool runUpdater(const QString& work, int killBefore = 0) {
        QProcess updater;
        const QString script =
            (killBefore > 0 ? killBeforeCommand(killBefore) : QString()) + UpdateInstaller::updaterScript();
        updater.start("/bin/bash", {"-c", script, "tallix-updater", QString::number(::getpid()), "ended",
                                    work + "/Tallix.app", installedApp(), work, "tallix",
                                    installedApp() + "/bin/tallix-swap", failureNote()});
        EXPECT_TRUE(updater.waitForFinished(test::hangGuardMs));
        if (updater.exitStatus() == QProcess::CrashExit) {
            EXPECT_EQ(updater.exitCode(), SIGKILL);
            return true;
        }
        EXPECT_EQ(updater.exitCode(), 0) << updater.readAllStandardError().toStdString();
        return false;
    }

    // The controller of the next start, with the real installer on this test's folders.
    std::unique_ptr<UpdateController> relaunched(std::shared_ptr<QSettings> defaults) {
        UpdateControllerDependencies d;
        d.bundle = ApplicationBundle::at(installedApp());
        d.userDefaults = std::move(defaults);
        // Its sweep runs on the pool and may outlive the test: it holds copies, not the fixture.
        d.installer = std::make_shared<UpdateInstaller>(UpdateInstaller::Dependencies{
            [cache = cache] { return std::optional<QString>(cache); }, [](const QString&) { return true; },
            [] { return qint64(::getpid()); }});
        d.manifestURLs = QList<QUrl>();
        d.signingKey = QByteArray(32, 'k');
        d.clock = std::make_shared<VirtualClock>(QDateTime::currentDateTimeUtc());
        return std::make_unique<UpdateController>(d);
    }

    QString installedApp() const { return applications + "/Tallix.app"; }

    // tar of `members` (relative to folder) into a work folder the way download() leaves one.
    QString makeArchive(const QString& folder, const QStringList& members, const QStringList& extra = {}) {
        const QString work = cache + "/update-TEST";
        QDir().mkpath(work);
        const QString archive = work + "/Tallix-1.1.tar.gz";
        QProcess tar;
        tar.start("/usr/bin/tar", QStringList{"-czf", archive} + extra + QStringList{"-C", folder} + members);
        EXPECT_TRUE(tar.waitForFinished(test::hangGuardMs));
        EXPECT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();
        return archive;
    }

    QString makeBuild2Archive(const AppSpec& spec = {"1.1", "2"}, qsizetype extraBytes = 0) {
        const QString staging = root.filePath("staging");
        makeApp(staging + "/Tallix.app", spec);
        if (extraBytes > 0)
            writeFile(staging + "/Tallix.app/share/large", QByteArray(extraBytes, 'x'));
        return makeArchive(staging, {"Tallix.app"});
    }

    UpdateManifest manifest(qint64 build = 2, QString version = "1.1") const {
        UpdateManifest m;
        m.version = version;
        m.build = build;
        m.minimumSystemVersion = "2.0";
        m.downloadURL = QUrl("https://updates.example.com/Tallix.tar.gz");
        m.sha256 = QString(64, 'a');
        return m;
    }

    // Stands in for Tallix: the updater waits for this child to end.
    qint64 startWaitedOnProcess() {
        m_waitedOn.start("/usr/bin/sleep", {"120"});
        EXPECT_TRUE(m_waitedOn.waitForStarted());
        return m_waitedOn.processId();
    }
    void endWaitedOnProcess() {
        m_waitedOn.kill();
        m_waitedOn.waitForFinished();
    }

    UpdateInstaller installer(qint64 pid = 0, bool writable = true) {
        return UpdateInstaller({[this] { return std::optional<QString>(cache); },
                                [writable](const QString&) { return writable; },
                                [pid] { return pid ? pid : qint64(::getpid()); }});
    }

    std::optional<UpdateError::Case> prepareError(UpdateInstaller& installer, const QString& archive,
                                                  const UpdateManifest& m) {
        const auto outcome = awaitOutcome(installer.prepareAndLaunchReplacement(archive, m, installedApp()));
        const auto error = outcome.errorAs<UpdateError>();
        return error ? std::optional(error->errorCase()) : std::nullopt;
    }

  private:
    QProcess m_waitedOn;
};

QString buildOf(const QString& app) {
    return ApplicationBundle::at(app).string(ApplicationBundle::buildKey).value_or("none");
}

} // namespace

TEST_F(UpdateInstallerTest, UpdaterSwapsInTheNewBuildOnceTallixHasQuit) {
    makeApp(installedApp(), {"1.0", "1"});
    const QString archive = makeBuild2Archive();
    UpdateInstaller updates = installer(startWaitedOnProcess());

    await(updates.prepareAndLaunchReplacement(archive, manifest(), installedApp()));
    const QString work = QFileInfo(archive).absolutePath();
    EXPECT_TRUE(QFileInfo::exists(work + "/Tallix.app/bin/tallix")) << "the staged copy";
    EXPECT_FALSE(QFileInfo::exists(work + "/unpacked"));
    // Still waiting, over several of its checks: the running build stays until it ends.
    QTest::qWait(700);
    EXPECT_EQ(buildOf(installedApp()), "1");
    EXPECT_TRUE(readFile(starts).isEmpty());

    endWaitedOnProcess();
    ASSERT_TRUE(spinUntil([&] { return readFile(starts) == "2\n" && !QFileInfo::exists(work); }))
        << "starts: " << readFile(starts).toStdString();
    EXPECT_EQ(buildOf(installedApp()), "2");
    EXPECT_EQ(readFile(installedApp() + "/share/readme.txt"), "build 2");
    EXPECT_EQ(buildOf(installedApp() + ".previous"), "1");
    EXPECT_FALSE(QFileInfo::exists(installedApp() + ".update"));
    EXPECT_FALSE(QFileInfo::exists(installedApp() + ".backup"));
}

TEST_F(UpdateInstallerTest, TarOptionsInTheEnvironmentChangeNothing) {
    makeApp(installedApp(), {"1.0", "1"});
    const QString archive = makeBuild2Archive();
    UpdateInstaller updates = installer(startWaitedOnProcess());
    qputenv("TAR_OPTIONS", "--verbose --absolute-names");
    const auto restore = qScopeGuard([] { qunsetenv("TAR_OPTIONS"); });
    await(updates.prepareAndLaunchReplacement(archive, manifest(), installedApp()));
    endWaitedOnProcess();
    ASSERT_TRUE(spinUntil([&] { return buildOf(installedApp()) == "2"; }));
}

TEST_F(UpdateInstallerTest, UpdaterKeepsOnlyOnePreviousBuild) {
    makeApp(installedApp(), {"1.0", "1"});
    makeApp(installedApp() + ".previous", {"0.9", "0"});
    const QString archive = makeBuild2Archive();
    UpdateInstaller updates = installer(startWaitedOnProcess());
    await(updates.prepareAndLaunchReplacement(archive, manifest(), installedApp()));
    endWaitedOnProcess();
    ASSERT_TRUE(spinUntil([&] { return readFile(starts) == "2\n"; }));
    EXPECT_EQ(buildOf(installedApp() + ".previous"), "1");
    EXPECT_EQ(QDir(applications).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"Tallix.app", "Tallix.app.previous"}));
}

TEST_F(UpdateInstallerTest, UpdaterPutsTheOldBuildBackWhenTheSwapFails) {
    makeApp(installedApp(), {"1.0", "1"});
    const QString archive = makeBuild2Archive();
    UpdateInstaller updates = installer(startWaitedOnProcess());
    await(updates.prepareAndLaunchReplacement(archive, manifest(), installedApp()));
    const QString work = QFileInfo(archive).absolutePath();

    // After the hand-off the staged copy is lost: the copy beside the target fails.
    ASSERT_TRUE(QDir(work + "/Tallix.app").removeRecursively());
    endWaitedOnProcess();
    ASSERT_TRUE(spinUntil([&] { return readFile(starts) == "1\n" && !QFileInfo::exists(work); }))
        << "starts: " << readFile(starts).toStdString();
    EXPECT_EQ(buildOf(installedApp()), "1");
    EXPECT_FALSE(QFileInfo::exists(installedApp() + ".update"));
    EXPECT_FALSE(QFileInfo::exists(installedApp() + ".backup"));
}

TEST_F(UpdateInstallerTest, UpdaterRestartsTheOldBuildWhenItsFolderBecameReadOnly) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    makeApp(installedApp(), {"1.0", "1"});
    const QString archive = makeBuild2Archive();
    UpdateInstaller updates = installer(startWaitedOnProcess());
    await(updates.prepareAndLaunchReplacement(archive, manifest(), installedApp()));
    ASSERT_TRUE(QFile::setPermissions(applications, QFile::ReadOwner | QFile::ExeOwner));
    endWaitedOnProcess();
    ASSERT_TRUE(spinUntil([&] { return readFile(starts) == "1\n"; }));
    EXPECT_EQ(buildOf(installedApp()), "1");
}

TEST_F(UpdateInstallerTest, RefusesArchivesThatReachOutsideTheApp) {
    makeApp(installedApp(), {"1.0", "1"});
    const QString staging = root.filePath("staging");
    makeApp(staging + "/Tallix.app", {"1.1", "2"});
    writeFile(staging + "/Other/y", "beside");
    const QList<std::pair<const char*, QStringList>> members{
        {"dot-dot member", {"Tallix.app", "../outside/x"}},
        {"dot-dot inside the app", {"Tallix.app", "Tallix.app/../../outside/x"}},
        {"absolute member", {"Tallix.app", root.filePath("outside/x")}},
        {"member beside the app", {"Tallix.app", "Other/y"}},
    };
    for (const auto& [name, list] : members) {
        SCOPED_TRACE(name);
        writeFile(root.filePath("outside/x"), "planted");
        const QString archive = makeArchive(staging, list, {"-P"});
        QFile::remove(root.filePath("outside/x"));
        UpdateInstaller updates = installer();
        EXPECT_EQ(prepareError(updates, archive, manifest()), UpdateError::Case::invalidApplication);
        EXPECT_FALSE(QFileInfo::exists(root.filePath("outside/x"))) << "nothing unpacked";
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(archive).absolutePath())) << "the work folder went";
    }
    EXPECT_EQ(buildOf(installedApp()), "1");
}

TEST_F(UpdateInstallerTest, RefusesAppsThatAreNotTheManifestsBuild) {
    makeApp(installedApp(), {"1.0", "1"});
    struct Case {
        const char* name;
        AppSpec spec;
        std::function<void(const QString& app)> change;
    };
    const QList<Case> cases{
        {"other build", {"1.1", "3"}, {}},
        {"build not a number", {"1.1", "2b"}, {}},
        {"other version", {"1.2", "2"}, {}},
        {"other identifier", {"1.1", "2", "com.example.other"}, {}},
        {"executable name with a slash", {"1.1", "2", ApplicationBundle::bundleIdentifier, "../tallix"}, {}},
        {"no Info.json", {"1.1", "2"}, [](const QString& app) { QFile::remove(app + "/Info.json"); }},
        {"executable a link",
         {"1.1", "2"},
         [](const QString& app) {
             QFile::remove(app + "/bin/tallix");
             QFile::link("/bin/sh", app + "/bin/tallix");
         }},
        {"executable missing", {"1.1", "2"}, [](const QString& app) { QFile::remove(app + "/bin/tallix"); }},
        {"executable not executable",
         {"1.1", "2"},
         [](const QString& app) { QFile::setPermissions(app + "/bin/tallix", QFile::ReadOwner); }},
        {"bin a link",
         {"1.1", "2"},
         [](const QString& app) {
             QDir(app + "/bin").removeRecursively();
             QFile::link("/usr/bin", app + "/bin");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString staging = root.filePath("staging-%1").arg(&c - cases.data());
        makeApp(staging + "/Tallix.app", c.spec);
        if (c.change)
            c.change(staging + "/Tallix.app");
        const QString archive = makeArchive(staging, {"Tallix.app"});
        UpdateInstaller updates = installer();
        EXPECT_EQ(prepareError(updates, archive, manifest()), UpdateError::Case::invalidApplication);
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(archive).absolutePath())) << "the work folder went";
    }
    EXPECT_EQ(buildOf(installedApp()), "1");
}

TEST_F(UpdateInstallerTest, ArchiveThatTarCannotReadFailsWithTarsMessage) {
    makeApp(installedApp(), {"1.0", "1"});
    const QString work = cache + "/update-TEST";
    writeFile(work + "/Tallix-1.1.tar.gz", "this is not gzip");
    UpdateInstaller updates = installer();
    const auto outcome = awaitOutcome(
        updates.prepareAndLaunchReplacement(work + "/Tallix-1.1.tar.gz", manifest(), installedApp()));
    const auto error = outcome.errorAs<UpdateError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), UpdateError::Case::commandFailed);
    EXPECT_TRUE(error->message().startsWith("gzip: stdin: not in gzip format"))
        << error->message().toStdString();
    EXPECT_FALSE(QFileInfo::exists(work));

    // A path outside the work folders is never removed, whatever fails.
    const QString elsewhere = root.filePath("elsewhere");
    writeFile(elsewhere + "/Tallix-1.1.tar.gz", "this is not gzip");
    EXPECT_TRUE(awaitOutcome(updates.prepareAndLaunchReplacement(elsewhere + "/Tallix-1.1.tar.gz", manifest(),
                                                                 installedApp()))
                    .errorAs<UpdateError>());
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/Tallix-1.1.tar.gz"));
}

TEST_F(UpdateInstallerTest, LeftoversNoRunningUpdaterUsesAreSweptAtStart) {
    const QString left = cache + "/update-LEFT";
    const QString running = cache + "/update-RUNNING";
    const QString link = cache + "/update-LINK";
    const QString other = cache + "/other";
    writeFile(left + "/Tallix-1.1.tar.gz", "archive");
    writeFile(running + "/Tallix.app/Info.json", "{}");
    writeFile(other + "/keep", "keep");
    writeFile(root.filePath("outside/keep"), "keep");
    ASSERT_TRUE(QFile::link(root.filePath("outside"), link));
    UpdateInstaller updates({[this] { return std::optional<QString>(cache); },
                             [](const QString&) { return true; }, [] { return qint64(::getpid()); },
                             [running] { return QSet<QString>{QStringLiteral("/bin/bash"), running}; }});
    updates.sweepLeftovers();
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(QFileInfo::exists(running + "/Tallix.app/Info.json"));
    EXPECT_TRUE(QFileInfo::exists(other + "/keep"));
    EXPECT_TRUE(QFileInfo::exists(root.filePath("outside/keep")));

    // Read from the running processes: a live updater's arguments name its folder.
    QProcess updater;
    updater.start("/bin/bash", {"-c", "read -r line", "tallix-updater", running});
    ASSERT_TRUE(updater.waitForStarted());
    installer().sweepLeftovers();
    EXPECT_TRUE(QFileInfo::exists(running + "/Tallix.app/Info.json"));
    updater.closeWriteChannel();
    ASSERT_TRUE(updater.waitForFinished());
    installer().sweepLeftovers();
    EXPECT_FALSE(QFileInfo::exists(running));
}

TEST_F(UpdateInstallerTest, UpdaterGivesUpAtItsDeadlineAndLeavesNothingBehind) {
    makeApp(installedApp(), {"1.0", "1"});
    const QString work = cache + "/update-WAIT";
    makeApp(work + "/Tallix.app", {"1.1", "2"});
    const qint64 pid = startWaitedOnProcess();
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const QString startTime =
        QString::fromLatin1(stat.mid(stat.lastIndexOf(')') + 1).simplified().split(' ')[19]);
    QProcess updater;
    updater.start("/bin/bash", {"-c", UpdateInstaller::updaterScript(), "tallix-updater",
                                QString::number(pid), startTime, work + "/Tallix.app", installedApp(), work,
                                "tallix", installedApp() + "/bin/tallix-swap", failureNote(), "1"});
    ASSERT_TRUE(updater.waitForFinished(test::hangGuardMs));
    EXPECT_EQ(updater.exitCode(), 1);
    EXPECT_EQ(buildOf(installedApp()), "1");
    EXPECT_TRUE(readFile(starts).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(work));
}

TEST_F(UpdateInstallerTest, ChecksPackagedAndWritableFirst) {
    const QString archive = cache + "/absent.tar.gz";
    UpdateInstaller writable = installer(0, true);
    const auto notPackaged = awaitOutcome(
        writable.prepareAndLaunchReplacement(archive, manifest(), root.filePath("build/src/app")));
    ASSERT_TRUE(notPackaged.errorAs<UpdateError>());
    EXPECT_EQ(notPackaged.errorAs<UpdateError>()->errorCase(), UpdateError::Case::notPackagedApplication);
    EXPECT_NO_THROW(writable.checkReplaceable(installedApp()));

    UpdateInstaller readOnly = installer(0, false);
    EXPECT_EQ(prepareError(readOnly, archive, manifest()), UpdateError::Case::applicationNotWritable);
    try {
        readOnly.checkReplaceable(root.filePath("Tallix"));
        ADD_FAILURE();
    } catch (const UpdateError& e) {
        EXPECT_EQ(e.errorCase(), UpdateError::Case::notPackagedApplication);
    }
}

TEST_F(UpdateInstallerTest, AnUpdaterKilledAtAnyStepLeavesAWholeBuildAndTheNextStartTidiesUp) {
    QSet<QString> installedBuilds;
    bool ranToItsEnd = false;
    for (int step = 1; step <= 100 && !ranToItsEnd; ++step) {
        SCOPED_TRACE(testing::Message() << "killed before command " << step);
        ASSERT_TRUE(QDir(applications).removeRecursively() && QDir(cache).removeRecursively());
        QDir().mkpath(applications);
        makeApp(installedApp(), {"1.0", "1"});
        makeApp(installedApp() + ".previous", {"0.9", "0"});
        const QString work = cache + "/update-KILLED";
        makeApp(work + "/Tallix.app", {"1.1", "2"});

        ranToItsEnd = !runUpdater(work, step);
        const QString build = wholeBuild(installedApp(), true);
        ASSERT_TRUE(build == "1" || build == "2") << "the installed path holds " << build.toStdString();
        installedBuilds.insert(build);

        // The next start, whichever build it is.
        installer().sweepLeftovers(installedApp());
        const QStringList left = entries(applications);
        EXPECT_TRUE(left == QStringList({"Tallix.app"}) ||
                    left == QStringList({"Tallix.app", "Tallix.app.previous"}))
            << left.join(", ").toStdString();
        if (left.contains("Tallix.app.previous"))
            EXPECT_TRUE(QStringList({"0", "1"}).contains(wholeBuild(installedApp() + ".previous")));
        EXPECT_EQ(entries(cache), QStringList()) << "the work folder";
        EXPECT_EQ(wholeBuild(installedApp()), build);
    }
    EXPECT_TRUE(ranToItsEnd);
    EXPECT_EQ(installedBuilds, QSet<QString>({"1", "2"}));
    EXPECT_EQ(entries(applications), QStringList({"Tallix.app", "Tallix.app.previous"}));
    EXPECT_EQ(wholeBuild(installedApp() + ".previous"), "1");
}

TEST_F(UpdateInstallerTest, TheNextStartRemovesWhatAnUpdaterCutShortLeftBesideTheApp) {
    makeApp(installedApp(), {"1.0", "1"});
    makeApp(installedApp() + ".update", {"1.1", "2"});
    QFile::remove(installedApp() + ".update/Info.json"); // a copy cut short
    makeApp(installedApp() + ".backup", {"0.9", "0"});
    makeApp(installedApp() + ".previous", {"0.9", "0"});
    QDir().mkpath(installedApp() + ".swap-check-Qx81Za/a");
    writeFile(applications + "/Other.app.update/keep", "keep");

    auto controller =
        relaunched(std::make_shared<QSettings>(root.filePath("defaults.ini"), QSettings::IniFormat));
    controller->start();
    // The leftovers go before the first check, which has no address to ask.
    ASSERT_TRUE(spinUntil([&] { return controller->status().kind == UpdateStatus::Kind::failed; }));
    EXPECT_EQ(entries(applications), QStringList({"Other.app.update", "Tallix.app", "Tallix.app.previous"}));
    EXPECT_EQ(wholeBuild(installedApp()), "1");
}

TEST_F(UpdateInstallerTest, LeftoversBesideTheAppStayWhileAnythingMayStillUseThem) {
    makeApp(installedApp(), {"1.0", "1"});
    // A link goes, never what it leads to.
    writeFile(root.filePath("outside/keep"), "keep");
    ASSERT_TRUE(QFile::link(root.filePath("outside"), installedApp() + ".update"));
    makeApp(installedApp() + ".backup", {"0.9", "0"});

    // An updater or install.sh at work names the app or its copy.
    for (const QString& named : {installedApp(), installedApp() + ".update"}) {
        QProcess updater;
        updater.start("/bin/bash", {"-c", "read -r line", "tallix-updater", named});
        ASSERT_TRUE(updater.waitForStarted());
        installer().sweepLeftovers(installedApp());
        EXPECT_EQ(entries(applications),
                  QStringList({"Tallix.app", "Tallix.app.backup", "Tallix.app.update"}));
        updater.closeWriteChannel();
        ASSERT_TRUE(updater.waitForFinished());
    }
    installer().sweepLeftovers(installedApp());
    EXPECT_EQ(entries(applications), QStringList({"Tallix.app"}));
    EXPECT_EQ(readFile(root.filePath("outside/keep")), "keep");

    // Beside an app that is not there, a backup may be the only build left.
    makeApp(applications + "/Gone.app.backup", {"0.9", "0"});
    installer().sweepLeftovers(applications + "/Gone.app");
    EXPECT_EQ(wholeBuild(applications + "/Gone.app.backup"), "0");
}

TEST_F(UpdateInstallerTest, AFolderThatCannotSwapInOneStepIsRefusedBeforeTallixQuits) {
    makeApp(installedApp(), {"1.0", "1"});
    // This file system swaps, and the check leaves nothing behind.
    EXPECT_NO_THROW(installer().checkReplaceable(installedApp()));
    EXPECT_EQ(entries(applications), QStringList({"Tallix.app"}));

    // File systems that cannot (NFS, FAT) say so when asked.
    UpdateInstaller refusing({[this] { return std::optional<QString>(cache); },
                              [](const QString&) { return true; },
                              [] { return qint64(::getpid()); },
                              {},
                              [](const QString&) { return EINVAL; }});
    const QString absent = cache + "/update-TEST/Tallix-1.1.tar.gz";
    EXPECT_EQ(prepareError(refusing, absent, manifest()), UpdateError::Case::exchangeUnsupported);

    // An app that is a mount point of its own cannot trade places with a folder beside it.
    const auto unmount = qScopeGuard([&] { unmountEverythingUnder(root.path()); });
    if (bindMount(installedApp(), installedApp()) == EPERM)
        GTEST_SKIP() << "mounting is not allowed here";
    try {
        installer().checkReplaceable(installedApp());
        ADD_FAILURE() << "a mounted app is not refused";
    } catch (const UpdateError& e) {
        EXPECT_EQ(e.errorCase(), UpdateError::Case::exchangeUnsupported);
        EXPECT_EQ(e.output(), applications);
    }
}

struct ReplacementFailure {
    const char* name;
    QStringList reasons;       // the system's, one of which the next start shows
    bool mountsTheInstallRoom; // a small tmpfs holds the installed app
    std::function<void(const QString& work, const QString& applications)> breakAfterHandOff;
};

void PrintTo(const ReplacementFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class ReplacementFailureTest : public UpdateInstallerTest,
                               public ::testing::WithParamInterface<ReplacementFailure> {};

TEST_P(ReplacementFailureTest, TheOldBuildStartsAgainAndTellsWhyTheUpdateFailed) {
    const ReplacementFailure failure = GetParam();
    const auto unmount = qScopeGuard([&] { unmountEverythingUnder(root.path()); });
    if (failure.mountsTheInstallRoom &&
        ::mount("tmpfs", QFile::encodeName(applications).constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "mounting is not allowed here";
    makeApp(installedApp(), {"1.0", "1"});
    const QString archive = makeBuild2Archive({"1.1", "2"}, failure.mountsTheInstallRoom ? 1024 * 1024 : 0);
    const QString work = QFileInfo(archive).absolutePath();
    UpdateInstaller updates = installer(startWaitedOnProcess());
    await(updates.prepareAndLaunchReplacement(archive, manifest(), installedApp()));
    // What the controller leaves for the new build before the quit.
    auto defaults = std::make_shared<QSettings>(root.filePath("defaults.ini"), QSettings::IniFormat);
    UpdateManifest handedOver = manifest();
    handedOver.releaseNotes = sampleNotes();
    defaults->setValue(UpdateController::pendingWhatsNewManifestKey, QString::fromUtf8(handedOver.encode()));

    if (failure.breakAfterHandOff)
        failure.breakAfterHandOff(work, applications);
    endWaitedOnProcess();
    ASSERT_TRUE(spinUntil([&] { return readFile(starts) == "1\n" && !QFileInfo::exists(work); }))
        << "starts: " << readFile(starts).toStdString();
    EXPECT_EQ(wholeBuild(installedApp()), "1");
    EXPECT_EQ(entries(applications), QStringList({"Tallix.app"}));

    // The relaunch says so, in the window that opens after an update, once.
    auto controller = relaunched(defaults);
    controller->start();
    EXPECT_EQ(controller->status().kind, UpdateStatus::Kind::failed);
    const QString text = controller->statusText();
    const QString said =
        "The update couldn\u2019t be completed. The new version couldn\u2019t be copied into " +
        applications + ": ";
    EXPECT_TRUE(text.startsWith(said) && text.endsWith(u'.') &&
                failure.reasons.contains(text.mid(said.size()).chopped(1)))
        << text.toStdString();
    EXPECT_TRUE(controller->shouldPresentWhatsNewAfterLaunch());
    EXPECT_EQ(controller->whatsNewPresentation(), (WhatsNewPresentation{"1.1", 2, sampleNotes(), true}));
    controller->markWhatsNewPresented();
    EXPECT_FALSE(controller->shouldPresentWhatsNewAfterLaunch());
    EXPECT_FALSE(QFileInfo::exists(failureNote()));
    auto later = relaunched(defaults);
    later->start();
    EXPECT_NE(later->status().kind, UpdateStatus::Kind::failed);
    EXPECT_FALSE(later->shouldPresentWhatsNewAfterLaunch());
}

void loseTheStagedCopy(const QString& work, const QString&) {
    ASSERT_TRUE(QDir(work + "/Tallix.app").removeRecursively());
}

void makeTheInstallFolderReadOnly(const QString&, const QString& applications) {
    const QByteArray folder = QFile::encodeName(applications);
    // Root writes into a folder without write permission, not into a read-only mount.
    if (bindMount(applications, applications) != 0 ||
        ::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        ASSERT_TRUE(QFile::setPermissions(applications, QFile::ReadOwner | QFile::ExeOwner));
}

INSTANTIATE_TEST_SUITE_P(Replacements, ReplacementFailureTest,
                         ::testing::Values(
                             ReplacementFailure{
                                 "staged copy lost", {"No such file or directory"}, false, loseTheStagedCopy},
                             ReplacementFailure{"install folder full", {"No space left on device"}, true, {}},
                             ReplacementFailure{"install folder read-only",
                                                {"Read-only file system", "Permission denied"},
                                                false,
                                                makeTheInstallFolderReadOnly}),
                         [](const auto& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.replace(u' ', u'_').replace(u'-', u'_');
                             return name.toStdString();
                         });

TEST(SwapTool, ExchangesInOneStepOrChangesNothing) {
    QTemporaryDir dir;
    const QString incoming = dir.filePath("Tallix.app.update"), installed = dir.filePath("Tallix.app");
    const auto run = [](const QStringList& arguments) {
        QProcess tool;
        tool.start(TALLIX_SWAP_TOOL, arguments);
        EXPECT_TRUE(tool.waitForFinished(test::hangGuardMs));
        return std::pair(tool.exitCode(), QString::fromUtf8(tool.readAllStandardError()));
    };

    writeFile(incoming + "/bin/tallix", "new");
    writeFile(installed + "/bin/tallix", "old");
    EXPECT_EQ(run({incoming, installed}).first, 0);
    EXPECT_EQ(readFile(installed + "/bin/tallix"), "new");
    EXPECT_EQ(readFile(incoming + "/bin/tallix"), "old");

    // A first installation: nothing to exchange with, and nothing is ever replaced.
    ASSERT_TRUE(QDir(installed).removeRecursively());
    EXPECT_EQ(run({incoming, installed}).first, 0);
    EXPECT_EQ(readFile(installed + "/bin/tallix"), "old");
    EXPECT_FALSE(QFileInfo::exists(incoming));

    // Refusals leave both as they were, with the reason on one line.
    const auto [missingStatus, missingReason] = run({incoming, installed});
    EXPECT_EQ(missingStatus, 1);
    EXPECT_TRUE(missingReason.startsWith("tallix-swap: " + incoming + ": No such file or directory"))
        << missingReason.toStdString();
    writeFile(dir.filePath("elsewhere/bin/tallix"), "linked");
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), incoming));
    EXPECT_EQ(run({incoming, installed}).first, 1);
    EXPECT_EQ(run({incoming}).first, 2);
    EXPECT_EQ(readFile(installed + "/bin/tallix"), "old");
    EXPECT_TRUE(QFileInfo(incoming).isSymLink());

    // Two file systems cannot exchange: the status that install.sh explains.
    QFile::remove(incoming);
    const QString mounted = dir.filePath("mounted");
    QDir().mkpath(mounted);
    const auto unmount = qScopeGuard([&] { unmountEverythingUnder(dir.path()); });
    if (::mount("tmpfs", QFile::encodeName(mounted).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting is not allowed here";
    writeFile(mounted + "/Tallix.app/bin/tallix", "new");
    const auto [acrossStatus, acrossReason] = run({mounted + "/Tallix.app", installed});
    EXPECT_EQ(acrossStatus, 3) << acrossReason.toStdString();
    EXPECT_EQ(readFile(installed + "/bin/tallix"), "old");
    EXPECT_EQ(readFile(mounted + "/Tallix.app/bin/tallix"), "new");
}

TEST(UpdateInstallerDigest, HashesWholeFilesInLowerCaseHex) {
    QTemporaryDir dir;
    const QList<std::pair<QByteArray, QString>> cases{
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Crosses the 1 MiB reads.
        {QByteArray(3 * 1024 * 1024 + 7, 'x'), {}},
    };
    for (const auto& [bytes, expected] : cases) {
        const QString path = dir.filePath("f");
        writeFile(path, bytes);
        const QString digest = UpdateInstaller::sha256(path);
        if (!expected.isEmpty())
            EXPECT_EQ(digest, expected);
        else
            EXPECT_EQ(digest, QString::fromLatin1(
                                  QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    }
    QFile::link(dir.filePath("f"), dir.filePath("link"));
    EXPECT_THROW(UpdateInstaller::sha256(dir.filePath("link")), std::runtime_error);
    EXPECT_THROW(UpdateInstaller::sha256(dir.filePath("missing")), std::runtime_error);
}

TEST(ApplicationBundle, ReadsInfoAndNamesTheExecutable) {
    QTemporaryDir dir;
    const QString app = dir.filePath("Tallix.app");
    writeFile(app + "/Info.json",
              R"({"CFBundleIdentifier":"com.kestovar.tallix","CFBundleShortVersionString":"1.0",
        "CFBundleVersion":"+12","CFBundleExecutable":"tallix"})");
    const ApplicationBundle bundle = ApplicationBundle::at(app);
    EXPECT_TRUE(bundle.isPackaged());
    EXPECT_EQ(bundle.string(ApplicationBundle::versionKey), "1.0");
    EXPECT_EQ(bundle.buildNumber(), 12);
    EXPECT_EQ(bundle.executablePath(), app + "/bin/tallix");

    const QString linked = dir.filePath("Linked.app");
    QDir().mkpath(linked);
    QFile::link(app + "/Info.json", linked + "/Info.json");
    EXPECT_TRUE(ApplicationBundle::at(linked).info.isEmpty()) << "Info.json may not be a link";

    for (const char* path : {"/x/Tallix.app", "/x/Tallix.app/", "/x/Other.app"})
        EXPECT_TRUE(ApplicationBundle::hasApplicationExtension(path)) << path;
    for (const char* path : {"/x/Tallix", "/x/.app", "/x/Tallix.apps", "/x/Tallix.app.previous", ""})
        EXPECT_FALSE(ApplicationBundle::hasApplicationExtension(path)) << path;

    const ApplicationBundle development = ApplicationBundle::main();
    EXPECT_FALSE(development.isPackaged());
    EXPECT_EQ(development.string(ApplicationBundle::versionKey), TALLIX_VERSION);
    EXPECT_GE(development.buildNumber().value_or(0), 1);
}
