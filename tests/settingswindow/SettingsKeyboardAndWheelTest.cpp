// The settings under the wheel and the keyboard: the wheel over the pages' choosers scrolls the
// page and changes no setting, in the settings view and in the one-page settings (a chooser the
// user gave the focus or clicked takes it, in each window); every Tab stop of the settings shows
// its focus in both schemes.
#include "SettingsFixture.h"

#include "support/FocusMark.h"
#include "support/HangGuard.h"
#include "support/WheelOver.h"
#include "ui/settings/AIToolsPage.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/settings/LegacyHUDSettingsRootView.h"

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

using namespace tallix;
using namespace tallix::test;

namespace {

class SettingsWheelTest : public SettingsFixture {
  protected:
    // Every stored setting, as written.
    QVariantMap stored() const {
        QVariantMap values;
        for (const QString& key : defaults->allKeys())
            values.insert(key, defaults->value(key));
        return values;
    }

    // Scrolls each chooser into view and turns the wheel over it both ways: the page scrolls
    // and nothing is stored.
    void expectThePageScrolls(QScrollArea* area, const QList<QWidget*>& choosers) {
        const QVariantMap before = stored();
        for (QWidget* chooser : choosers) {
            SCOPED_TRACE(chooser->accessibleName().toStdString());
            for (int steps : {1, -1}) {
                area->ensureWidgetVisible(chooser);
                settle();
                const int value = area->verticalScrollBar()->value();
                const QWidget* focus = QApplication::focusWidget();
                wheelOver(chooser, steps);
                settle();
                if (steps > 0)
                    EXPECT_GT(area->verticalScrollBar()->value(), value) << "the page scrolls down";
                else
                    EXPECT_LT(area->verticalScrollBar()->value(), value) << "the page scrolls up";
                EXPECT_EQ(QApplication::focusWidget(), focus) << "the wheel moves no focus";
                EXPECT_EQ(stored(), before);
            }
        }
    }

    // A one-page settings window, opened and active: it hands its first control, the Opacity
    // slider, the focus.
    LegacyHUDSettingsRootView* openOnePage() {
        auto root = std::make_unique<LegacyHUDSettingsRootView>(context());
        root->show();
        root->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(root.get(), tallix::test::hangGuardMs));
        LegacyHUDSettingsRootView* legacy = root.get();
        views.push_back(std::move(root));
        settle();
        return legacy;
    }

    // Turns the wheel one notch over the slider, towards the side it has room on: true when the
    // slider took it.
    bool takesTheWheel(QSlider* slider) {
        slider->window()->findChild<QScrollArea*>()->ensureWidgetVisible(slider);
        settle();
        const int was = slider->value();
        wheelOver(slider, was > slider->minimum() ? 1 : -1);
        settle();
        return slider->value() != was;
    }
};

TEST_F(SettingsWheelTest, TheGeneralPageScrollsOverItsChoosers) {
    HUDSettingsView* view = makeView();
    // Short enough that every chooser has page above and below it.
    view->window()->resize(520, 200);
    auto* general = page<GeneralSettingsPage>(view);
    ASSERT_TRUE(general);
    expectThePageScrolls(view->scrollArea(),
                         {general->alertIntervalPicker(), general->opacitySlider(), general->scaleSlider()});

    // With the keyboard focus a chooser takes the wheel, and its setting is saved.
    QSlider* opacity = general->opacitySlider();
    view->scrollArea()->ensureWidgetVisible(opacity);
    opacity->setFocus(Qt::TabFocusReason);
    const double was = settings->opacity();
    wheelOver(opacity, 1);
    settle();
    EXPECT_NE(settings->opacity(), was);
}

TEST_F(SettingsWheelTest, TheOnePageSettingsScrollOverTheirSliders) {
    // The focus the window hands the Opacity slider as it opens is not the user's choosing it.
    LegacyHUDSettingsRootView* legacy = openOnePage();
    ASSERT_EQ(QApplication::focusWidget(), legacy->opacitySlider());
    auto* area = legacy->findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    expectThePageScrolls(area, {legacy->opacitySlider(), legacy->scaleSlider()});
}

// A click chooses a slider, also one that has the focus already (which brings no focus event),
// and a slider keeps the choice while the user clicks one in another window.
TEST_F(SettingsWheelTest, AClickedSliderTakesTheWheelInEachWindow) {
    LegacyHUDSettingsRootView* first = openOnePage();
    QSlider* opacity = first->opacitySlider();
    ASSERT_EQ(QApplication::focusWidget(), opacity);
    EXPECT_FALSE(takesTheWheel(opacity)) << "the window's focus alone";
    QTest::mouseClick(opacity, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), opacity);
    EXPECT_TRUE(takesTheWheel(opacity)) << "clicked while it had the focus";

    QSlider* scale = first->scaleSlider();
    QTest::mouseClick(scale, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), scale);
    EXPECT_TRUE(takesTheWheel(scale));

    LegacyHUDSettingsRootView* second = openOnePage();
    QTest::mouseClick(second->scaleSlider(), Qt::LeftButton);
    EXPECT_TRUE(takesTheWheel(second->scaleSlider()));

    first->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first, tallix::test::hangGuardMs));
    ASSERT_EQ(QApplication::focusWidget(), scale);
    EXPECT_TRUE(takesTheWheel(scale)) << "back in its window, still the user's choice";
}

class SettingsFocusTest : public SettingsFixture, public ::testing::WithParamInterface<ColorScheme> {
  protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        scheme.hold(GetParam());
    }
    void TearDown() override {
        SettingsFixture::TearDown();
        scheme.release();
    }

    // Tabs from the focus round the view's stops, each checked, until the chain comes back.
    QStringList walk(HUDSettingsView* view) {
        QStringList stops;
        QWidget* first = nullptr;
        for (int step = 0; step < 60; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            settle();
            QWidget* stop = QApplication::focusWidget();
            if (!stop || stop == first || !view->window()->isAncestorOf(stop))
                break;
            if (!first)
                first = stop;
            const QString name = QString::fromLatin1(stop->metaObject()->className()) + u' ' +
                                 stop->accessibleName() + u' ' + shownText(stop).value_or(QString());
            stops.append(name);
            EXPECT_GE(focusMarkPixels(stop), focusMarkLeast) << name.toStdString() << " shows no focus";
        }
        return stops;
    }

    StillScheme scheme;
};

TEST_P(SettingsFocusTest, EveryTabStopShowsItsFocus) {
    setSnapshots({limit("chatGPT", "five_hour", "5-hour"), limit("claude", "weekly", "Weekly")});
    HUDSettingsView* view = makeView();
    view->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->window(), tallix::test::hangGuardMs));
    const QStringList general = walk(view);
    EXPECT_GE(general.size(), 8) << general.join(u'\n').toStdString();

    // Each page a link opens hands the focus to its title, which shows it, and Tab goes on from
    // there.
    for (SettingsDestination destination :
         {SettingsDestination::aiTools, SettingsDestination::iPhoneSync,
          SettingsDestination::remoteToolPairing, SettingsDestination::feedback}) {
        SCOPED_TRACE(int(destination));
        navigation.setRoute({destination});
        settle();
        view->titleLabel()->setFocus();
        EXPECT_GE(focusMarkPixels(view->titleLabel()), focusMarkLeast) << "the title shows no focus";
        walk(view);
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, SettingsFocusTest, ::testing::Values(ColorScheme::light, ColorScheme::dark),
                         [](const auto& info) {
                             return std::string(info.param == ColorScheme::dark ? "dark" : "light");
                         });

} // namespace
