// The settings pane's value columns at the desktop's font size (the default, 12, 14 and 18
// points): the sliders' widest readouts, a limit's longest tag and the update status are drawn
// whole, and so is every line of each page.
#include "SettingsFixture.h"

#include "support/DrawnLines.h"
#include "support/QtTextPrinters.h"
#include "ui/settings/AIToolsPage.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/settings/LegacyHUDSettingsRootView.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/SoftwareUpdateRow.h"
#include "ui/settings/ToolRows.h"

#include <QApplication>
#include <QScrollArea>
#include <QToolButton>

using namespace tallix;
using namespace tallix::test;

namespace {

// 0: the desktop's default font, which the test program starts with.
class SettingsFontTest : public SettingsFixture, public ::testing::WithParamInterface<double> {
  protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        if (GetParam() > 0) {
            QFont font = m_font;
            font.setPointSizeF(GetParam());
            QApplication::setFont(font);
        }
    }
    void TearDown() override {
        SettingsFixture::TearDown();
        QApplication::setFont(m_font);
    }

    // The line of text drawn in widget, whole.
    static void expectWhole(QWidget* widget, const QString& text) {
        const QList<DrawnLine> lines = drawnLines(widget);
        ASSERT_EQ(lines.size(), 1) << text.toStdString();
        EXPECT_EQ(lines.first().text, text);
        EXPECT_TRUE(lines.first().whole()) << ::testing::PrintToString(lines.first());
    }

    // The text drawn in widget whole, on as many lines as it takes.
    static void expectWholeLines(QWidget* widget, const QString& text) {
        const QList<DrawnLine> lines = drawnLines(widget);
        QStringList drawn;
        for (const DrawnLine& line : lines) {
            drawn << line.text.trimmed();
            EXPECT_TRUE(line.whole()) << ::testing::PrintToString(line);
        }
        EXPECT_EQ(drawn.join(u' '), text);
    }

  private:
    QFont m_font = QApplication::font();
};

TEST_P(SettingsFontTest, TheSlidersWidestReadoutsAreDrawnWhole) {
    settings->setOpacity(1.0);
    settings->setScale(2.5);
    auto* general = page<GeneralSettingsPage>(makeView());
    ASSERT_TRUE(general);
    expectWhole(general->opacityText(), "100%");
    expectWhole(general->scaleText(), "2.5\u00d7");
}

TEST_P(SettingsFontTest, ALimitsLongestTagIsDrawnWhole) {
    // A limit without a window of its own, and a weekly one beside it.
    QuotaSnapshot both = limit("chatGPT", "plan", "Plan");
    both.windowDurationMinutes.reset();
    QuotaWindowSnapshot weekly;
    weekly.remainingPercent = 70;
    weekly.usedPercent = 30;
    weekly.windowDurationMinutes = 7 * 1440;
    both.secondaryWindow = weekly;
    setSnapshots({both});
    navigation.setRoute({SettingsDestination::aiTools});
    auto* aiTools = page<AIToolsPage>(makeView());
    ASSERT_TRUE(aiTools);
    LocalToolRow* chatGPT = nullptr;
    for (LocalToolRow* row : aiTools->localRows())
        if (row->toolID() == AIToolID::chatGPT())
            chatGPT = row;
    ASSERT_TRUE(chatGPT);
    chatGPT->expander()->click();
    settle();
    const QList<UsageTypeRow*> rows = chatGPT->limits()->rows();
    ASSERT_EQ(rows.size(), 1);
    expectWhole(rows.first()->tag(), "LIMIT + 7D");
}

// The update status beside its button is shown whole, on a second line where it needs one.
TEST_P(SettingsFontTest, TheUpdateStatusIsDrawnWhole) {
    auto* general = page<GeneralSettingsPage>(makeView());
    ASSERT_TRUE(general);
    SoftwareUpdateRow* row = general->updateRow();
    // The check the page starts as it opens has answered, and shows no more status of its own.
    ASSERT_TRUE(spinUntil([&] { return updateController->status().kind == UpdateStatus::Kind::failed; }));
    for (const UpdateStatus& status : {UpdateStatus::unavailableInDevelopment(),
                                       UpdateStatus::failed(QStringLiteral("Couldn’t check for updates."))}) {
        row->display(status, updateController->currentVersionText());
        // The layouts have answered the new text once the label is as tall as its lines.
        QLabel* label = row->statusLabel();
        spinUntil([&] { return label->height() >= label->heightForWidth(label->width()); });
        expectWholeLines(label, status.text());
    }
}

TEST_P(SettingsFontTest, EveryPagesLinesAreDrawnWhole) {
    const QList<QList<SettingsDestination>> routes = {{},
                                                      {SettingsDestination::aiTools},
                                                      {SettingsDestination::feedback},
                                                      {SettingsDestination::iPhoneSync}};
    for (const QList<SettingsDestination>& route : routes) {
        navigation.setRoute(route);
        QWidget* shown = makeView()->page();
        ASSERT_TRUE(shown);
        // The general page checks for updates as it opens: its status line settles on the
        // answer (with no address to ask, a failure), and the layouts follow it.
        if (auto* general = qobject_cast<GeneralSettingsPage*>(shown)) {
            ASSERT_TRUE(
                spinUntil([&] { return updateController->status().kind == UpdateStatus::Kind::failed; }));
            QLabel* status = general->updateRow()->statusLabel();
            spinUntil([&] { return status->height() >= status->heightForWidth(status->width()); });
        }
        SCOPED_TRACE(shown->metaObject()->className());
        for (const DrawnLine& line : drawnLines(shown))
            EXPECT_TRUE(line.whole()) << ::testing::PrintToString(line);
    }
    auto legacy = std::make_unique<LegacyHUDSettingsRootView>(context());
    legacy->show();
    settle();
    // Its page whole, as scrolling shows it: a line the scrolling edge cuts is not cut.
    auto* scroll = legacy->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll && scroll->widget());
    for (const DrawnLine& line : drawnLines(scroll->widget()))
        EXPECT_TRUE(line.whole()) << "one-page settings: " << ::testing::PrintToString(line);
}

INSTANTIATE_TEST_SUITE_P(DefaultAndLarger, SettingsFontTest, ::testing::Values(0.0, 12.0, 14.0, 18.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return info.param > 0 ? std::to_string(int(info.param)) + "Points"
                                                   : std::string("DefaultFont");
                         });

} // namespace
