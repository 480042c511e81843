#include "core/settingspages/SettingsText.h"
#include "core/settingspages/FeedbackForm.h"
#include "core/settingspages/SettingsWindowHeight.h"
#include "core/settingspages/SidebarUpdateReminder.h"
#include "support/QtTextPrinters.h"

#include <QLocale>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallix;

namespace {

const QDateTime textNow(QDate(2026, 7, 19), QTime(12, 0), Qt::UTC);

UpdateManifest manifest(const QString& version) {
    UpdateManifest m;
    m.version = version;
    m.build = 9;
    return m;
}

FeedbackEnvironment environment() {
    return FeedbackEnvironment{"1.4.0", "42", "com.kestovar.tallix", "Debian", "x86_64", "en_US", {"en-US"}};
}

} // namespace

TEST(SettingsText, DisplayReadOuts) {
    const std::pair<double, const char*> opacities[] = {{0.125, "13%"}, {0.85, "85%"},  {1.0, "100%"},
                                                        {0.1, "10%"},   {0.115, "12%"}, {0.994, "99%"}};
    for (const auto& [value, text] : opacities)
        EXPECT_EQ(SettingsText::opacityText(value), text) << value;
    EXPECT_EQ(SettingsText::scaleText(1.0), "1.0×");
    EXPECT_EQ(SettingsText::scaleText(2.5), "2.5×");
    EXPECT_EQ(SettingsText::scaleText(0.75), "0.8×");
}

TEST(SettingsText, UpdateRowFollowsTheStatus) {
    struct Case {
        UpdateStatus status;
        bool enabled, progress;
        QString accessibility;
    };
    const Case cases[] = {
        {UpdateStatus::available(manifest("2.0")), true, false, "New version available"},
        {UpdateStatus::downloading(manifest("2.0")), false, true, "Downloading update…"},
        {UpdateStatus::preparing(manifest("2.0")), false, true, "Verifying and preparing update…"},
        {UpdateStatus::failed("Offline."), true, false, "Offline."},
        {UpdateStatus::idle(), true, false, "Tallix checks automatically"},
        {UpdateStatus::checking(), false, true, "Checking for updates…"},
        {UpdateStatus::upToDate(), true, false, "You’re up to date!"},
        {UpdateStatus::unavailableInDevelopment(), false, false, "Software updates require the packaged app"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.text().toStdString());
        EXPECT_EQ(SettingsText::isUpdateButtonEnabled(c.status), c.enabled);
        EXPECT_EQ(SettingsText::isUpdateInProgress(c.status), c.progress);
        EXPECT_EQ(SettingsText::updateAccessibilityValue(c.status), c.accessibility);
    }
}

TEST(SettingsText, RelayLinkStatusAndCodes) {
    QTemporaryDir dir;
    QSettings defaults(dir.filePath("d.conf"), QSettings::NativeFormat);
    EXPECT_FALSE(SettingsText::isLinked(defaults));
    defaults.setValue(RelaySyncController::channelIDKey, QString());
    EXPECT_TRUE(SettingsText::isLinked(defaults));

    using Status = RelaySyncController::Status;
    EXPECT_EQ(SettingsText::relayStatusText(Status::disconnected()), "Disconnected");
    EXPECT_EQ(SettingsText::relayStatusText(Status::connecting()), "Connecting…");
    EXPECT_EQ(SettingsText::relayStatusText(Status::connected()), "Connected");
    EXPECT_EQ(SettingsText::relayStatusText(Status::uploading()), "Uploading…");
    EXPECT_EQ(SettingsText::relayStatusText(Status::failed("The relay said no.")), "The relay said no.");

    struct Case {
        const char* name;
        std::optional<QString> code;
        std::optional<QDateTime> expiresAt;
        bool shown;
    };
    const Case cases[] = {
        {"valid", "AB12-CD34", textNow.addSecs(60), true},
        {"no expiry", "AB12-CD34", std::nullopt, false},
        {"expiring now", "AB12-CD34", textNow, false},
        {"expired", "AB12-CD34", textNow.addSecs(-1), false},
        {"no code", std::nullopt, textNow.addSecs(60), false},
        {"not a code", "AB12 <b>", textNow.addSecs(60), false},
        {"empty", "", textNow.addSecs(60), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsText::showsPairingCode(c.code, c.expiresAt, textNow), c.shown) << c.name;
}

// Hours and minutes in every locale; Qt's C locale gives seconds in its short time style.
TEST(SettingsText, ShortTimeShowsNoSeconds) {
    const QLocale old;
    const auto restore = qScopeGuard([&] { QLocale::setDefault(old); });
    const QDateTime time = QDateTime(QDate(2026, 12, 14), QTime(17, 36, 47)).toUTC();
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(SettingsText::shortTime(time), "17:36");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(SettingsText::shortTime(time), "5:36 PM");
}

TEST(SettingsWindowHeight, FollowsThePageWithinTheScreen) {
    struct Step {
        const char* name;
        double page;                  // measured
        std::optional<double> screen; // reported visible height
        int height;
    };
    // From a screen of 1000 (bound 904).
    const Step steps[] = {
        {"starts from 760", 0, std::nullopt, 760},
        {"a short page is 300 tall", 200, std::nullopt, 300},
        {"a taller page grows at once", 500, std::nullopt, 500},
        {"10 shorter keeps the height", 490, std::nullopt, 500},
        {"16 shorter keeps it too", 484, std::nullopt, 500},
        {"17 shorter shrinks", 483, std::nullopt, 483},
        {"a fraction rounds up", 483.2, std::nullopt, 484},
        {"nothing measured changes nothing", -5, std::nullopt, 484},
        {"a page taller than the screen is bounded", 2000, std::nullopt, 904},
        {"another screen moves the bound", 0, 700, 604},
        {"a screen below 396 gives 300", 0, 380, 300},
    };
    SettingsWindowHeight height(1000);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.page != 0)
            height.observePageHeight(s.page);
        if (s.screen)
            height.setVisibleScreenHeight(*s.screen);
        EXPECT_EQ(height.height(), s.height);
    }
    EXPECT_EQ(SettingsWindowHeight().visibleScreenHeight(), 900);
}

TEST(FeedbackForm, StateFollowsEditsAndSends) {
    FeedbackForm form;
    EXPECT_TRUE(form.showsPlaceholder());
    EXPECT_FALSE(form.canSend());

    form.setText(" \n ");
    EXPECT_FALSE(form.showsPlaceholder()) << "blanks count as text";
    EXPECT_FALSE(form.canSend());

    form.setText("Hello");
    ASSERT_TRUE(form.canSend());
    const FeedbackSubmission sent = form.beginSend(textNow, environment());
    EXPECT_EQ(sent.content, "Hello");
    EXPECT_EQ(sent.submittedAt, textNow);
    EXPECT_EQ(form.state(), FeedbackSubmissionState::submitting());
    EXPECT_FALSE(form.canSend());

    // Typing while it sends stays in the draft and leaves the state alone.
    form.setText("Hello again");
    EXPECT_EQ(form.state(), FeedbackSubmissionState::submitting());
    form.didFail("Feedback could not be sent.");
    EXPECT_EQ(form.draft().content, "Hello again");
    EXPECT_TRUE(form.canSend());

    // Emptying the text keeps the report; new text clears it.
    form.setText("");
    EXPECT_EQ(form.state(), FeedbackSubmissionState::failed("Feedback could not be sent."));
    form.setText(" ");
    EXPECT_EQ(form.state(), FeedbackSubmissionState::idle());

    form.setText("Once more");
    form.beginSend(textNow, environment());
    form.setText("Once more, typed later");
    form.didSend();
    EXPECT_EQ(form.draft().content, "") << "the draft empties, typing meanwhile included";
    EXPECT_EQ(form.state(), FeedbackSubmissionState::sent());
    EXPECT_TRUE(form.showsPlaceholder());
    EXPECT_FALSE(form.canSend());
    form.setText("");
    EXPECT_EQ(form.state(), FeedbackSubmissionState::sent()) << "the thanks stay until the user types";
    form.setText("x");
    EXPECT_EQ(form.state(), FeedbackSubmissionState::idle());
}

TEST(FeedbackForm, KeepsTheFirstFourThousandCharacters) {
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");                         // one character
    struct Case {
        const char* name;
        QString pasted;
        QString kept;
    };
    const Case cases[] = {
        {"plain", QString(5000, 'a'), QString(4000, 'a')},
        {"sequences stay whole", family.repeated(4500) + flag, family.repeated(4000)},
        {"a sequence across the limit is left out whole", QString(3999, 'b') + family + "c",
         QString(3999, 'b') + family},
        {"exactly 4000", flag.repeated(4000), flag.repeated(4000)},
    };
    for (const Case& c : cases) {
        FeedbackForm form;
        EXPECT_EQ(form.setText(c.pasted).toStdString(), c.kept.toStdString()) << c.name;
        EXPECT_EQ(form.draft().content.toStdString(), c.kept.toStdString()) << c.name;
    }
}

TEST(SidebarUpdateReminder, TitleDetailIconAndClick) {
    using Icon = SidebarUpdateReminder::Icon;
    struct Case {
        UpdateStatus status;
        QString title, detail;
        Icon icon;
        bool checks;
    };
    const Case cases[] = {
        {UpdateStatus::available(manifest("2.1")), "Update available", "Version 2.1 is ready", Icon::download,
         false},
        {UpdateStatus::downloading(manifest("2.1")), "Downloading update…", "Downloading update…",
         Icon::progress, false},
        {UpdateStatus::preparing(manifest("2.1")), "Preparing update…", "Verifying and preparing update…",
         Icon::progress, false},
        {UpdateStatus::failed("No network."), "Retry Update Check", "No network.", Icon::check, true},
        {UpdateStatus::checking(), "Checking for updates…", "Checking for updates…", Icon::progress, false},
        {UpdateStatus::idle(), "Check for Updates", "Version 1.4 (42)", Icon::check, true},
        {UpdateStatus::upToDate(), "Check for Updates", "You’re up to date!", Icon::check, true},
        {UpdateStatus::unavailableInDevelopment(), "Check for Updates",
         "Software updates require the packaged app", Icon::check, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(SidebarUpdateReminder::title(c.status), c.title);
        EXPECT_EQ(SidebarUpdateReminder::detail(c.status, "1.4 (42)"), c.detail);
        EXPECT_EQ(SidebarUpdateReminder::icon(c.status), c.icon);
        EXPECT_EQ(SidebarUpdateReminder::clickStartsCheck(c.status), c.checks);
        EXPECT_EQ(SidebarUpdateReminder::toolTip(c.status), c.status.kind == UpdateStatus::Kind::available
                                                                ? "Review and install this update in Settings"
                                                                : "Check for updates in Settings");
    }
}
