// The ocean as assistive tools see it, through Qt's accessibility interfaces: a group named
// after the paperweight, the selected layer as its value, one action per selectable layer (a
// zero-byte layer and a layer being measured included) that selects it.
#include "support/HangGuard.h"
#include "ui/atmosphere/ResourceOceanView.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

using namespace tallix;

namespace {

PaperweightLayer accessibleLayer(const char* id, const char* title, qint64 bytes, bool measuring = false) {
    PaperweightLayer layer;
    layer.id = QString::fromLatin1(id);
    layer.title = QString::fromLatin1(title);
    layer.bytes = bytes;
    layer.isMeasuring = measuring;
    layer.colorHex = 0x8A7FD0;
    return layer;
}

PaperweightConfiguration accessibleStorage() {
    PaperweightConfiguration c;
    c.id = PaperweightID::storage;
    c.capacityBytes = 1000;
    c.layers = {accessibleLayer("wt", "Worktrees", 600), accessibleLayer("cache", "Build cache", 0),
                accessibleLayer("tool", "Tool storage", 0, true)};
    c.freeBytes = 400;
    return c;
}

struct AccessibleOcean {
    QWidget window;
    ResourceOceanView* ocean = nullptr;
    QStringList chosen;
    ResourceOceanView::Fields fields;

    AccessibleOcean() {
        UsageAtmosphereView::Dependencies d;
        d.runTimer = false;
        d.source = nullptr;
        d.ships = nullptr;
        ocean = new ResourceOceanView(nullptr, &window, d);
        window.resize(600, 300);
        ocean->setGeometry(0, 0, 600, 300);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, tallix::test::hangGuardMs));
        fields.configuration = accessibleStorage();
        fields.selectedLayerID = QStringLiteral("wt");
        fields.onSelect = [this](const QString& id) { chosen.append(id); };
        ocean->display(fields);
    }
    QAccessibleInterface* accessible() const { return QAccessible::queryAccessibleInterface(ocean); }
};

TEST(ResourceOceanAccessible, GroupNamedAfterThePaperweightWithHelpAndSelection) {
    AccessibleOcean scene;
    QAccessibleInterface* accessible = scene.accessible();
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Grouping);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Storage ocean");
    EXPECT_EQ(accessible->text(QAccessible::Help),
              "Select an ocean layer to explore it. Drag the water to make waves.");
    EXPECT_EQ(accessible->text(QAccessible::Value), "Selected Worktrees, 600 bytes");

    // Read when asked: the value follows the selection and the name the paperweight.
    const struct {
        const char* selected;
        QString value;
    } cases[] = {
        {"free", QStringLiteral("Selected Free space, 400 bytes")},
        {"tool", QStringLiteral("Selected Tool storage, Measuring")},
        {"cache", QStringLiteral("Selected Build cache, 0 bytes")},
        {"gone", QString()},
    };
    for (const auto& c : cases) {
        scene.fields.selectedLayerID = QString::fromLatin1(c.selected);
        scene.ocean->display(scene.fields);
        EXPECT_EQ(accessible->text(QAccessible::Value), c.value) << c.selected;
    }
    scene.fields.configuration.id = PaperweightID::memory;
    scene.ocean->display(scene.fields);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Memory ocean");
}

TEST(ResourceOceanAccessible, OneActionPerLayerSelectsIt) {
    AccessibleOcean scene;
    QAccessibleInterface* accessible = scene.accessible();
    ASSERT_NE(accessible, nullptr);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    const QStringList names = actions->actionNames();
    EXPECT_EQ(names, (QStringList{"Show Worktrees, 600 bytes", "Show Build cache, 0 bytes",
                                  "Show Tool storage, Measuring", "Show Free space, 400 bytes"}));
    actions->doAction(QStringLiteral("Show Tool storage, Measuring"));
    actions->doAction(QStringLiteral("Show Free space, 400 bytes"));
    actions->doAction(QStringLiteral("Show Nothing, 1 byte"));
    EXPECT_EQ(scene.chosen, (QStringList{"tool", "free"}));
}

} // namespace
