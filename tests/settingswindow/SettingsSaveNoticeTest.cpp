#include "SettingsFixture.h"

#include "core/settings/SettingsFile.h"
#include "support/CapturedWarnings.h"
#include "support/Mounts.h"
#include "ui/settings/AIToolsPage.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/settings/LegacyHUDSettingsRootView.h"
#include "ui/settings/SettingsSaveNotice.h"
#include "ui/settings/ToolRows.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSlider>

#include <cstring>

using namespace tallix;
using namespace tallix::test;

namespace {

class SettingsSaveNoticeTest : public SettingsFixture {
  protected:
    // The HUD settings kept in file from now on.
    void keepSettingsIn(const QString& file) {
        settings = std::make_unique<HUDSettings>(SettingsFile::open(file));
    }
    // The notices the window shows, by their text.
    static QStringList shownNotices(QWidget* root) {
        QStringList texts;
        for (const SettingsSaveNotice* notice : root->findChildren<SettingsSaveNotice*>())
            if (const std::optional<QString> text = shownText(notice))
                texts.append(*text);
        return texts;
    }
};

} // namespace

TEST_F(SettingsSaveNoticeTest, SaidOnceOnThePageWhereTheChangeWasMade) {
    const QString file = folder.filePath(QStringLiteral("Tallix.conf"));
    ASSERT_TRUE(QDir().mkpath(file));
    const Warnings leftAlone;
    keepSettingsIn(file);
    // Saves nobody asked for in these pages fail as well, and say nothing there.
    setSnapshots({limit("chatGPT", "five_hour", "5-hour")});
    ASSERT_TRUE(settings->saveFailure());
    const QString unsaved =
        QStringLiteral("Tallix couldn't save this setting: %1 is not a regular file.").arg(file);

    HUDSettingsView* view = makeView();
    auto* general = page<GeneralSettingsPage>(view);
    ASSERT_TRUE(general);
    EXPECT_EQ(shownNotices(view), QStringList());
    general->scaleSlider()->setValue(1500);
    general->opacitySlider()->setValue(500);
    general->magnetToggle()->setChecked(!general->magnetToggle()->isChecked());
    settle();
    EXPECT_DOUBLE_EQ(settings->scale(), 1.5) << "the change holds for the run";
    EXPECT_EQ(shownNotices(view), QStringList{unsaved});
    EXPECT_EQ(shownText(general->saveNotice()), unsaved);

    view->push(SettingsDestination::aiTools);
    auto* aiTools = page<AIToolsPage>(view);
    ASSERT_TRUE(aiTools);
    EXPECT_EQ(shownNotices(view), QStringList());
    ASSERT_FALSE(aiTools->localRows().isEmpty());
    LocalToolRow* row = aiTools->localRows().first();
    row->toggle()->setChecked(!row->toggle()->isChecked());
    settle();
    EXPECT_EQ(shownNotices(view), QStringList{unsaved});

    auto legacy = std::make_unique<LegacyHUDSettingsRootView>(context());
    legacy->show();
    settle();
    EXPECT_EQ(shownNotices(legacy.get()), QStringList());
    legacy->opacitySlider()->setValue(300);
    settle();
    EXPECT_EQ(shownNotices(legacy.get()), QStringList{unsaved});
}

TEST_F(SettingsSaveNoticeTest, AFullDiskIsSaidUntilASaveWorksAgain) {
    const QString disk = folder.filePath(QStringLiteral("config"));
    const tallix::test::SmallDisk smallDisk(disk);
    TALLIX_SKIP_UNLESS_MOUNTED(smallDisk);
    keepSettingsIn(disk + QStringLiteral("/Tallix.conf"));
    HUDSettingsView* view = makeView();
    auto* general = page<GeneralSettingsPage>(view);
    ASSERT_TRUE(general);
    general->scaleSlider()->setValue(1250);
    EXPECT_EQ(shownNotices(view), QStringList());
    ASSERT_TRUE(fillUp(disk + QStringLiteral("/filler")));

    general->scaleSlider()->setValue(1750);
    settle();
    EXPECT_EQ(shownNotices(view), QStringList{QStringLiteral("Tallix couldn't save this setting: %1.")
                                                  .arg(QString::fromLocal8Bit(std::strerror(ENOSPC)))});
    ASSERT_TRUE(QFile::remove(disk + QStringLiteral("/filler")));
    general->resetCreditsToggle()->setChecked(!general->resetCreditsToggle()->isChecked());
    settle();
    EXPECT_EQ(shownNotices(view), QStringList());
}
