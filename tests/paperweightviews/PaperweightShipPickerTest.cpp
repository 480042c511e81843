#include "ui/paperweights/PaperweightShipPicker.h"

#include "core/paperweights/PaperweightShipCollection.h"
#include "ui/cards/CardAccessibility.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QToolButton>

using namespace tallix;

namespace {

QList<QMenu*> submenus(const PaperweightShipPicker& picker) {
    QList<QMenu*> menus;
    for (QAction* action : picker.menu()->actions())
        if (action->menu())
            menus.append(action->menu());
    return menus;
}

} // namespace

TEST(PaperweightShipPicker, ListsEveryShipOnceInItsCollectionsSubmenu) {
    AppearanceSource appearance;
    PaperweightShipPicker picker(nullptr, &appearance);
    const QList<QMenu*> menus = submenus(picker);
    ASSERT_EQ(menus.size(), 8);
    const QStringList titles{
        "Straw Hats", "Emperors && legends",  "Worst Generation", "Straw Hat Grand Fleet",
        "East Blue",  "Grand Line && beyond", "Navy && kingdoms", "Classic ships"};
    const QList<int> counts{4, 12, 8, 5, 5, 10, 3, 12};
    QSet<QString> listed;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(menus[i]->title(), titles[i]) << "an ampersand is shown, not taken as a shortcut";
        EXPECT_EQ(menus[i]->actions().size(), counts[i]) << titles[i].toStdString();
        for (QAction* entry : menus[i]->actions()) {
            EXPECT_FALSE(listed.contains(entry->objectName())) << entry->objectName().toStdString();
            listed.insert(entry->objectName());
        }
    }
    EXPECT_EQ(listed.size(), PaperweightShipKindCoding::all().size());
    EXPECT_EQ(menus[7]->actions().first()->text(),
              PaperweightShipKindCoding::title(
                  PaperweightShipCollectionCoding::ships(PaperweightShipCollection::classics).first()));
}

TEST(PaperweightShipPicker, ChecksTheSelectedShipAndCallsChooseForEveryPick) {
    AppearanceSource appearance;
    QList<PaperweightShipKind> chosen;
    PaperweightShipPicker picker([&](PaperweightShipKind kind) { chosen.append(kind); }, &appearance);
    picker.resize(400, 30);
    picker.setSelected(PaperweightShipKind::liner);
    EXPECT_EQ(picker.shownTitle(), "Titanic");
    int checked = 0;
    for (QMenu* menu : submenus(picker))
        for (QAction* entry : menu->actions())
            checked += entry->isChecked();
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(picker.action(PaperweightShipKind::liner)->isChecked());

    picker.setSelected(PaperweightShipKind::tug);
    EXPECT_FALSE(picker.action(PaperweightShipKind::liner)->isChecked());
    EXPECT_TRUE(picker.action(PaperweightShipKind::tug)->isChecked());

    picker.action(PaperweightShipKind::tug)->trigger();
    EXPECT_EQ(chosen, QList<PaperweightShipKind>{PaperweightShipKind::tug})
        << "the ship already chosen, once";
    EXPECT_EQ(picker.selected(), PaperweightShipKind::tug) << "the page decides what is selected";
    picker.action(PaperweightShipKind::galleon)->trigger();
    EXPECT_EQ(chosen.last(), PaperweightShipKind::galleon);
}

TEST(PaperweightShipPicker, SpeaksItsPurposeAndShortensLongTitlesInTheMiddle) {
    AppearanceSource appearance;
    PaperweightShipPicker picker(nullptr, &appearance);
    picker.setSelected(PaperweightShipKind::sleepingWhiteHorse);
    QToolButton* button = picker.menuButton();
    EXPECT_EQ(button->accessibleName(), "Ship in the resource ocean");
    EXPECT_EQ(CardAccessibility::value(button), "Sleeping White Horse of the Forest");
    EXPECT_TRUE(button->toolTip().contains(
        "Choose a ship for this ocean. Memory and Storage remember their own choices."));
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);

    picker.resize(140, 30);
    picker.show();
    const QString shown = picker.shownTitle();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("Sle")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("est")) << shown.toStdString();
    picker.resize(400, 30);
    EXPECT_EQ(picker.shownTitle(), "Sleeping White Horse of the Forest");
}
