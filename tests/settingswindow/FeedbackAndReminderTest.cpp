#include "SettingsFixture.h"

#include "core/feedback/FeedbackClient.h"
#include "core/relay/RelayHTTPSession.h"
#include "ui/hudview/ProgressSpinner.h"
#include "ui/settings/FeedbackPage.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/settings/LegacyHUDSettingsRootView.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/SidebarUpdateReminderView.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>

using namespace tallix;
using namespace tallix::test;
using namespace std::chrono_literals;

namespace {

class FeedbackPageTest : public SettingsFixture {
  protected:
    FeedbackPage* open() {
        navigation.setRoute({SettingsDestination::feedback});
        view = makeView();
        return page<FeedbackPage>(view);
    }
    // Messages go to an HTTPS server of the test's own.
    void useServer(int status, const QByteArray& body) {
        server.emplace(*testTLSIdentity());
        server->respond = [=](QTcpSocket* socket, const QByteArray&) {
            answerAndClose(socket, status, body, {});
        };
        feedbackSender = [url =
                              server->url("/project/tallix/api/v1/feedback")](FeedbackSubmission submission) {
            const FeedbackClient client{url, std::make_shared<RelayHTTPSession>()};
            return [](FeedbackClient c, FeedbackSubmission s) -> QCoro::Task<FeedbackReceipt> {
                co_return co_await c.submit(std::move(s));
            }(client, std::move(submission));
        };
    }

    HUDSettingsView* view = nullptr;
    std::optional<LoopbackHTTPServer> server;
};

} // namespace

TEST_F(FeedbackPageTest, APasteKeepsTheFirstFourThousandCharacters) {
    FeedbackPage* feedback = open();
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->editor()->placeholderText(), FeedbackPage::placeholder);
    EXPECT_FALSE(feedback->sendButton()->isEnabled());
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    feedback->editor()->insertPlainText(QString(3998, 'a') + family + family + family + QString(1997, 'b'));
    settle();
    const QString kept = feedback->editor()->toPlainText();
    EXPECT_EQ(kept.toStdString(), (QString(3998, 'a') + family + family).toStdString())
        << "4000 characters, the emoji sequences whole";
    EXPECT_EQ(view->state().feedback.draft().content, kept);

    feedback->editor()->setPlainText(" \n ");
    settle();
    EXPECT_FALSE(feedback->sendButton()->isEnabled()) << "blanks alone cannot be sent";
}

TEST_F(FeedbackPageTest, ASentMessageThanksAndEmptiesTheDraft) {
    if (!testTLSIdentity())
        GTEST_SKIP() << "openssl could not make the test certificate";
    useServer(201, R"({"id":"fb_9","receivedAt":"2026-07-19T12:00:01Z"})");
    FeedbackPage* feedback = open();
    ASSERT_TRUE(feedback);
    feedback->editor()->setPlainText("  The rail is great.\n");
    settle();
    ASSERT_TRUE(feedback->sendButton()->isEnabled());
    EXPECT_EQ(feedback->sendButton()->text(), "Send Feedback");
    feedback->sendButton()->click();
    EXPECT_EQ(view->state().feedback.state(), FeedbackSubmissionState::submitting());
    feedback->reload();
    EXPECT_EQ(feedback->sendButton()->text(), "Sending…");
    EXPECT_FALSE(feedback->sendButton()->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return shownText(feedback->statusLabel()) == "Feedback sent. Thank you!"; }));
    EXPECT_EQ(feedback->editor()->toPlainText(), "");
    EXPECT_FALSE(feedback->sendButton()->isEnabled());
    const QJsonObject sent = QJsonDocument::fromJson(server->request(0).body).object();
    EXPECT_EQ(sent.value("content"), "The rail is great.");
    EXPECT_EQ(sent.value("platform"), "Linux");
    EXPECT_EQ(sent.value("submittedAt"), "2026-07-19T12:00:00Z");

    feedback->editor()->setPlainText(" ");
    settle();
    EXPECT_FALSE(shownText(feedback->statusLabel())) << "typing clears the thanks";
}

TEST_F(FeedbackPageTest, AFailureKeepsTheDraftAndShowsWhy) {
    if (!testTLSIdentity())
        GTEST_SKIP() << "openssl could not make the test certificate";
    useServer(429, R"({"error":"Too many messages.\nTry later."})");
    FeedbackPage* feedback = open();
    ASSERT_TRUE(feedback);
    feedback->editor()->setPlainText("Hello");
    settle();
    feedback->sendButton()->click();
    ASSERT_TRUE(spinUntil([&] { return shownText(feedback->statusLabel()).has_value(); }));
    EXPECT_EQ(shownText(feedback->statusLabel()), "Too many messages. Try later.");
    EXPECT_EQ(feedback->statusLabel()->palette().color(QPalette::WindowText),
              SettingsStyle::colour(SettingsStyle::Tint::red));
    EXPECT_EQ(feedback->editor()->toPlainText(), "Hello");
    EXPECT_TRUE(feedback->sendButton()->isEnabled());
    feedback->editor()->setPlainText("");
    settle();
    EXPECT_TRUE(shownText(feedback->statusLabel())) << "an emptied draft keeps the failure";
}

TEST_F(FeedbackPageTest, ASendOutlivesLeavingThePage) {
    feedbackSender = [this](FeedbackSubmission) -> QCoro::Task<FeedbackReceipt> {
        co_await clock->sleep(2s);
        co_return FeedbackReceipt{"fb_2", rigStart};
    };
    FeedbackPage* feedback = open();
    ASSERT_TRUE(feedback);
    feedback->editor()->setPlainText("Hello");
    settle();
    feedback->sendButton()->click();
    navigation.setRoute({});
    settle();
    advance(2s);
    navigation.setRoute({SettingsDestination::feedback});
    feedback = page<FeedbackPage>(view);
    ASSERT_TRUE(feedback);
    EXPECT_EQ(shownText(feedback->statusLabel()), "Feedback sent. Thank you!");
    EXPECT_EQ(submissions.size(), 1);
}

namespace {

class SidebarUpdateReminderTest : public SettingsFixture {};

} // namespace

TEST_F(SidebarUpdateReminderTest, FollowsTheStatusAndChecksOnTheWay) {
    int opened = 0;
    SidebarUpdateReminderView reminder(updateController.get(), [&] { ++opened; });
    reminder.show();
    EXPECT_EQ(reminder.height(), 64);
    EXPECT_EQ(reminder.titleLabel()->text(), "Check for Updates");
    EXPECT_EQ(reminder.detailLabel()->text(), "Version " + updateController->currentVersionText());
    EXPECT_EQ(reminder.accessibleName(), "Check for Updates");
    EXPECT_TRUE(reminder.toolTip().contains("Check for updates in Settings"));

    int checks = 0;
    QObject::connect(updateController.get(), &UpdateController::statusChanged, &reminder, [&] {
        if (updateController->status().kind == UpdateStatus::Kind::checking)
            ++checks;
    });
    reminder.click();
    settle();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(checks, 1) << "idle: the click starts a check";

    UpdateManifest update;
    update.version = "2.1";
    update.build = 99;
    reminder.display(UpdateStatus::available(update), "1.4 (42)");
    EXPECT_EQ(reminder.titleLabel()->text(), "Update available");
    EXPECT_EQ(reminder.detailLabel()->text(), "Version 2.1 is ready");
    EXPECT_EQ(reminder.titleLabel()->font().weight(), QFont::DemiBold);
    EXPECT_EQ(reminder.symbol()->name(), "arrow.down.circle.fill");
    EXPECT_TRUE(reminder.toolTip().contains("Review and install this update in Settings"));
    reminder.click();
    settle();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(checks, 1) << "an update to install: only the settings open";

    reminder.display(UpdateStatus::checking(), "1.4 (42)");
    EXPECT_TRUE(reminder.spinner()->isVisible());
    EXPECT_FALSE(reminder.symbol()->isVisible());
}

TEST_F(SidebarUpdateReminderTest, BothLinesOfALongDetailFitInTheRow) {
    SidebarUpdateReminderView reminder(updateController.get(), [] {});
    reminder.resize(180, reminder.height());
    reminder.show();
    reminder.display(UpdateStatus::failed("Software updates require the packaged app"), "1.4 (42)");
    settle();
    const QLabel* title = reminder.titleLabel();
    const QLabel* detail = reminder.detailLabel();
    const QFontMetrics lines(detail->font());
    EXPECT_GT(
        lines.boundingRect(QRect(0, 0, detail->width(), 1000), Qt::TextWordWrap, detail->text()).height(),
        lines.lineSpacing())
        << "the detail wraps";
    EXPECT_GE(detail->height(), detail->heightForWidth(detail->width())) << "the second line is cut off";
    EXPECT_GE(title->height(), QFontMetrics(title->font()).height());
    EXPECT_GE(title->y(), 0);
    EXPECT_LE(title->geometry().bottom(), detail->y());
    EXPECT_LE(detail->geometry().bottom(), reminder.height() - 1);
    EXPECT_GE(reminder.height(), SidebarUpdateReminderView::rowHeight);
}

namespace {

class LegacySettingsTest : public SettingsFixture {
  protected:
    LegacyHUDSettingsRootView* make() {
        auto root = std::make_unique<LegacyHUDSettingsRootView>(context());
        root->show();
        auto* view = root.get();
        views.push_back(std::move(root));
        settle();
        return view;
    }
};

} // namespace

TEST_F(LegacySettingsTest, OnePageWritesTheSameStores) {
    setSnapshots({limit("chatGPT", "five_hour", "5-hour"), limit("claude", "weekly", "Weekly")});
    settings->setHiddenToolIDs({AIToolID::claude()});
    LegacyHUDSettingsRootView* legacy = make();
    EXPECT_EQ(legacy->size(), QSize(520, 580));
    EXPECT_EQ(legacy->scaleSlider()->minimum(), 750);
    EXPECT_EQ(legacy->scaleSlider()->maximum(), 1500);
    legacy->opacitySlider()->setValue(400);
    EXPECT_DOUBLE_EQ(settings->opacity(), 0.4);

    // Every limit in the usage state's order, a hidden tool's too.
    const QList<QCheckBox*> toggles = legacy->limitToggles();
    ASSERT_EQ(toggles.size(), 2);
    EXPECT_EQ(toggles[1]->text(), "Weekly");
    EXPECT_TRUE(toggles[1]->isChecked());
    toggles[0]->setChecked(false);
    EXPECT_TRUE(settings->hiddenBucketIDs().contains("five_hour"));
    EXPECT_FALSE(shownText(legacy->noLimitsText()));

    EXPECT_EQ(legacy->versionLabel()->text(), "Current version " + updateController->currentVersionText());
    EXPECT_EQ(legacy->updateButton()->text(), updateController->status().primaryButtonTitle());

    legacy->feedbackEditor()->setPlainText("\n\n" + QString(5000, 'x'));
    settle();
    legacy->sendButton()->click();
    ASSERT_TRUE(
        spinUntil([&] { return shownText(legacy->feedbackStatus()) == "Feedback sent. Thank you!"; }));
    ASSERT_EQ(submissions.size(), 1);
    EXPECT_EQ(submissions[0].content, QString(4000, 'x'));
    EXPECT_EQ(legacy->feedbackEditor()->toPlainText(), "");
    EXPECT_FALSE(legacy->sendButton()->isEnabled());
}

TEST_F(LegacySettingsTest, OpacityAndScaleSlidersStartAtOneX) {
    LegacyHUDSettingsRootView* legacy = make();
    auto leftOf = [&](const QWidget* widget) { return widget->mapTo(legacy, QPoint(0, 0)).x(); };
    auto titled = [&](const QString& text) -> QLabel* {
        for (QLabel* label : legacy->findChildren<QLabel*>())
            if (label->text() == text)
                return label;
        return nullptr;
    };
    const QSlider* opacity = legacy->opacitySlider();
    const QSlider* scale = legacy->scaleSlider();
    EXPECT_EQ(leftOf(opacity), leftOf(scale));
    // Each row is still its label, then its slider, on one line.
    const std::pair<QLabel*, const QSlider*> rows[] = {{titled("Opacity"), opacity},
                                                       {titled("Scale"), scale}};
    for (const auto& [label, slider] : rows) {
        ASSERT_TRUE(label);
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_LT(leftOf(label), leftOf(slider));
        EXPECT_LE(leftOf(label) + label->width(), leftOf(slider));
        EXPECT_GE(label->width(), label->sizeHint().width()) << "the label is cut";
        const int labelMiddle = label->mapTo(legacy, label->rect().center()).y();
        EXPECT_GE(labelMiddle, slider->mapTo(legacy, QPoint(0, 0)).y());
        EXPECT_LE(labelMiddle, slider->mapTo(legacy, QPoint(0, slider->height())).y());
    }
}

TEST_F(LegacySettingsTest, SyncGroupAsksBeforeDisconnecting) {
    REQUIRE_RELAY();
    rig->link();
    rig->controller.reset();
    relay();
    LegacyHUDSettingsRootView* legacy = make();
    EXPECT_EQ(shownText(legacy->connectedAs()), "Connected as Stored Name");
    ASSERT_TRUE(spinUntil([&] { return legacy->deviceNames() == QStringList{"Phone d1"}; }));
    legacy->disconnectButton()->click();
    QMessageBox* dialog = legacy->disconnectDialog();
    ASSERT_TRUE(dialog);
    dialog->reject();
    settle();
    EXPECT_EQ(rig->relay.count("DELETE", "channels/c1"), 0);
    legacy->disconnectButton()->click();
    for (QAbstractButton* button : legacy->disconnectDialog()->buttons())
        if (button->text() == "Disconnect All")
            button->click();
    ASSERT_TRUE(spinUntil([&] { return shownText(legacy->createConnectionButton()).has_value(); }));
    EXPECT_EQ(shownText(legacy->syncExplanation()),
              "Create a one-time code, then enter it in Tallix on iPhone.");
}
