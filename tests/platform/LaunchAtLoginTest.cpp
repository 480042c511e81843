#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include "support/CutShortWrite.h"
#include "support/Mounts.h"
#include "support/QtTextPrinters.h"

#include "core/settings/SettingsFile.h"
#include "platform/LaunchAtLoginController.h"
#include "platform/XdgAutostartService.h"

namespace tallix {
namespace {

class FakeService : public LaunchAtLoginServicing {
  public:
    LaunchAtLoginStatus current = LaunchAtLoginStatus::notRegistered;
    LaunchAtLoginStatus afterRegister = LaunchAtLoginStatus::enabled;
    std::optional<QString> failure;
    int registers = 0;
    int unregisters = 0;

    LaunchAtLoginStatus status() const override { return current; }
    void registerApp() override {
        ++registers;
        if (failure)
            throw LaunchAtLoginServiceError(*failure);
        current = afterRegister;
    }
    void unregisterApp() override {
        ++unregisters;
        if (failure)
            throw LaunchAtLoginServiceError(*failure);
        current = LaunchAtLoginStatus::notRegistered;
    }
};

class LaunchAtLoginTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QSettings defaults{dir.filePath("defaults.ini"), QSettings::IniFormat};
};

TEST_F(LaunchAtLoginTest, FirstLaunchTurnsItOnOnceEvenWhenTheUserTurnsItOffLater) {
    auto service = std::make_shared<FakeService>();
    {
        LaunchAtLoginController controller(service, &defaults);
        EXPECT_EQ(service->registers, 1);
        EXPECT_TRUE(controller.isEnabled());
        EXPECT_TRUE(defaults.value(LaunchAtLoginController::defaultAppliedKey).toBool());
        controller.setEnabled(false);
        EXPECT_FALSE(controller.isEnabled());
    }
    LaunchAtLoginController second(service, &defaults);
    EXPECT_EQ(service->registers, 1);
    EXPECT_FALSE(second.isEnabled());
}

// The mark that the default was applied could not be saved (a full disk): nothing is turned on
// at this start, so a later start that can save it is the one that applies it, once, and a user
// who turns it off in between is never overruled.
TEST_F(LaunchAtLoginTest, TheDefaultWaitsForAStartThatCanSaveItsMark) {
    const QString disk = dir.filePath("config");
    const tallix::test::SmallDisk smallDisk(disk);
    TALLIX_SKIP_UNLESS_MOUNTED(smallDisk);
    const QString file = disk + QStringLiteral("/Tallix.conf");
    const std::shared_ptr<QSettings> settings = SettingsFile::open(file);
    ASSERT_TRUE(test::fillUp(disk + QStringLiteral("/filler")));
    auto service = std::make_shared<FakeService>();
    {
        LaunchAtLoginController controller(service, settings.get());
        EXPECT_EQ(service->registers, 0);
        EXPECT_FALSE(controller.isEnabled());
        EXPECT_FALSE(settings->contains(LaunchAtLoginController::defaultAppliedKey));
    }
    EXPECT_FALSE(QSettings(file, QSettings::IniFormat).contains(LaunchAtLoginController::defaultAppliedKey));

    ASSERT_TRUE(QFile::remove(disk + QStringLiteral("/filler")));
    {
        LaunchAtLoginController controller(service, settings.get());
        EXPECT_EQ(service->registers, 1);
        EXPECT_TRUE(controller.isEnabled());
        controller.setEnabled(false);
    }
    EXPECT_TRUE(
        QSettings(file, QSettings::IniFormat).value(LaunchAtLoginController::defaultAppliedKey).toBool());
    LaunchAtLoginController next(service, settings.get());
    EXPECT_EQ(service->registers, 1);
    EXPECT_FALSE(next.isEnabled());
}

TEST_F(LaunchAtLoginTest, FirstLaunchLeavesAnAlreadyEnabledOrPendingEntryAlone) {
    for (auto status : {LaunchAtLoginStatus::enabled, LaunchAtLoginStatus::requiresApproval}) {
        defaults.clear();
        auto service = std::make_shared<FakeService>();
        service->current = status;
        LaunchAtLoginController controller(service, &defaults);
        EXPECT_EQ(service->registers, 0);
        EXPECT_TRUE(defaults.contains(LaunchAtLoginController::defaultAppliedKey));
        EXPECT_EQ(controller.requiresApproval(), status == LaunchAtLoginStatus::requiresApproval);
    }
}

TEST_F(LaunchAtLoginTest, AFailureIsShownAndTheSwitchShowsTheSystemState) {
    defaults.setValue(LaunchAtLoginController::defaultAppliedKey, true);
    auto service = std::make_shared<FakeService>();
    service->current = LaunchAtLoginStatus::enabled;
    LaunchAtLoginController controller(service, &defaults);
    service->failure = "Permission denied";
    controller.setEnabled(false);
    EXPECT_TRUE(controller.isEnabled());
    EXPECT_EQ(controller.errorMessage(), QString("Could not update Login Items: Permission denied"));

    service->failure.reset();
    controller.setEnabled(false);
    EXPECT_FALSE(controller.isEnabled());
    EXPECT_FALSE(controller.errorMessage().has_value());
}

TEST_F(LaunchAtLoginTest, AutostartEntryIsWrittenReadAndRemoved) {
    XdgAutostartService service;
    service.configDirectory = [this] { return dir.filePath("config"); };
    service.executablePath = [] { return QStringLiteral("/opt/Tal lix/bin/tallix"); };
    EXPECT_EQ(service.status(), LaunchAtLoginStatus::notRegistered);
    service.unregisterApp(); // nothing to remove is fine

    service.registerApp();
    const QString path = dir.filePath("config/autostart/tallix.desktop");
    EXPECT_EQ(service.entryPath(), path);
    EXPECT_EQ(service.status(), LaunchAtLoginStatus::enabled);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    EXPECT_TRUE(contents.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(contents.contains("\nExec=\"/opt/Tal lix/bin/tallix\" --background\n"));
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    service.unregisterApp();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(service.status(), LaunchAtLoginStatus::notRegistered);
}

TEST_F(LaunchAtLoginTest, ADesktopSwitchedOffEntryOrALinkCountsAsOff) {
    XdgAutostartService service;
    service.configDirectory = [this] { return dir.filePath("config"); };
    service.executablePath = [] { return QStringLiteral("/usr/bin/tallix"); };
    service.registerApp();
    QFile file(service.entryPath());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("Hidden=true\n");
    file.close();
    EXPECT_EQ(service.status(), LaunchAtLoginStatus::notRegistered);
    service.registerApp(); // turning it on again rewrites the entry
    EXPECT_EQ(service.status(), LaunchAtLoginStatus::enabled);

    QFile::remove(service.entryPath());
    QFile target(dir.filePath("elsewhere.desktop"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(XdgAutostartService::entryContents("/usr/bin/tallix"));
    target.close();
    ASSERT_TRUE(QFile::link(target.fileName(), service.entryPath()));
    EXPECT_EQ(service.status(), LaunchAtLoginStatus::notRegistered);

    // Turning it on replaces the link with our own entry and leaves what it pointed at alone.
    service.executablePath = [] { return QStringLiteral("/opt/tallix"); };
    service.registerApp();
    EXPECT_FALSE(QFileInfo(service.entryPath()).isSymLink());
    EXPECT_EQ(service.status(), LaunchAtLoginStatus::enabled);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), XdgAutostartService::entryContents("/usr/bin/tallix"));
}

TEST_F(LaunchAtLoginTest, AFullDiskKeepsTheEntryThatWasThereAndSaysWhy) {
    const QString autostart = dir.filePath("config/autostart");
    const tallix::test::SmallDisk smallDisk(autostart);
    TALLIX_SKIP_UNLESS_MOUNTED(smallDisk);
    auto service = std::make_shared<XdgAutostartService>();
    service->configDirectory = [this] { return dir.filePath("config"); };
    service->executablePath = [] { return QStringLiteral("/usr/bin/tallix"); };
    service->registerApp();
    // The desktop's own switch turned it off.
    QFile entry(service->entryPath());
    ASSERT_TRUE(entry.open(QIODevice::Append));
    entry.write("Hidden=true\n");
    entry.close();
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray before = entry.readAll();
    entry.close();
    ASSERT_TRUE(test::fillUp(autostart + QStringLiteral("/filler")));

    defaults.setValue(LaunchAtLoginController::defaultAppliedKey, true);
    LaunchAtLoginController controller(service, &defaults);
    ASSERT_FALSE(controller.isEnabled());
    controller.setEnabled(true);
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("Could not update Login Items: ") +
                                             QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_FALSE(controller.isEnabled());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_EQ(entry.readAll(), before);
    EXPECT_EQ(QDir(autostart).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("filler"), QStringLiteral("tallix.desktop")}));
}

// A start removes what a write of the entry cut short (a kill, a power cut) left beside it;
// the desktop's other entries, and anything else there, stay.
TEST_F(LaunchAtLoginTest, AStartRemovesWhatAWriteCutShortLeftAndNothingElse) {
    auto service = std::make_shared<XdgAutostartService>();
    service->configDirectory = [this] { return dir.filePath("config"); };
    const QString autostart = dir.filePath("config/autostart");
    ASSERT_TRUE(QDir().mkpath(autostart));
    const QString leftover = test::cutShortName(QStringLiteral("tallix.desktop"));
    QStringList others{QStringLiteral("other.desktop"), test::cutShortName(QStringLiteral("other.desktop")),
                       QStringLiteral(".tallix.desktop.old")};
    for (const QString& name : others + QStringList{leftover}) {
        QFile file(autostart + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\n");
    }

    defaults.setValue(LaunchAtLoginController::defaultAppliedKey, true);
    LaunchAtLoginController controller(service, &defaults);
    EXPECT_FALSE(controller.isEnabled());
    QStringList left = QDir(autostart).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    others.sort();
    EXPECT_EQ(left, others);
}

TEST_F(LaunchAtLoginTest, ExecLineQuotesWhatTheDesktopFormatReserves) {
    EXPECT_EQ(XdgAutostartService::execLine("/usr/bin/tallix"), "\"/usr/bin/tallix\" --background");
    EXPECT_EQ(XdgAutostartService::execLine("/a\"b$c`d\\e%f"),
              "\"/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f\" --background");

    XdgAutostartService service;
    service.configDirectory = [this] { return dir.filePath("config"); };
    service.executablePath = [] { return QStringLiteral("/tmp/x\nHidden=true"); };
    EXPECT_THROW(service.registerApp(), LaunchAtLoginServiceError);
    EXPECT_FALSE(QFile::exists(service.entryPath()));
}

} // namespace
} // namespace tallix
