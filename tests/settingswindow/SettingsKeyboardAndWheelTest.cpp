// The settings under the wheel and the keyboard: the wheel over the pages' choosers scrolls the
// page and changes no setting, in the settings view and in the one-page settings (a chooser the
// user gave the focus takes it); every Tab stop of the settings shows its focus in both schemes.
#include "SettingsFixture.h"

#include "support/FocusMark.h"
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
    auto root = std::make_unique<LegacyHUDSettingsRootView>(context());
    // Opening, the window hands its first control, the Opacity slider, the focus; that is not
    // the user's choosing it.
    root->show();
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    LegacyHUDSettingsRootView* legacy = root.get();
    views.push_back(std::move(root));
    settle();
    ASSERT_EQ(QApplication::focusWidget(), legacy->opacitySlider());
    auto* area = legacy->findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    expectThePageScrolls(area, {legacy->opacitySlider(), legacy->scaleSlider()});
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
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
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
