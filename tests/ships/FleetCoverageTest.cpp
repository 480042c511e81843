// Every kind has its own model, and every crew ship and special vessel a fleet row.
#include "FleetTableChecks.h"
#include "core/paperweights/PaperweightShipKind.h"
#include "ships/PaperweightShipBuilders.h"
#include "ships/PaperweightShipFactory.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace tallix;

namespace {

using K = PaperweightShipKind;

QStringList treeShape(const SceneNode& root) {
    QStringList nodes;
    root.walk([&](const SceneNode& node) {
        nodes.append(node.name + u' ' +
                     QString::number(node.geometry ? node.geometry->positions.size() : -1));
    });
    return nodes;
}

QSet<QString> kindsWithFleetRows() {
    QSet<QString> kinds;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const ::testing::TestInfo& info = *suite.GetTestInfo(j);
            if (info.value_param() && QString::fromLatin1(info.name()).startsWith("PassesTheFleetChecks/"))
                kinds.insert(QString::fromLatin1(info.value_param()));
        }
    }
    return kinds;
}

TEST(FleetCoverageTest, EverySpecialVesselHasARowAndItsOwnModel) {
    const QList<K> specials = {K::miniMerry,      K::sharkSubmerge,
                               K::blackbeardRaft, K::queenMamaChanter,
                               K::mammoth,        K::snapperHead,
                               K::striker,        K::polarTang,
                               K::nostraCastello, K::missLoveDuck,
                               K::bezanBlack,     K::baratie,
                               K::perfumeYuda,    K::thrillerBark,
                               K::hitsugibune,    K::sexyFoxy,
                               K::arkMaxim,       K::onePieceFlyingDutchman,
                               K::noah,           K::windGranma,
                               K::germa66,        K::garpWarship,
                               K::marineWarship};
    ASSERT_EQ(QSet<K>(specials.begin(), specials.end()).size(), 23);
    const QSet<QString> rows = kindsWithFleetRows();
    const QStringList placeholder = treeShape(*PaperweightShipBuilders::placeholderShip());
    for (const K kind : specials) {
        const QString raw = PaperweightShipKindCoding::rawValue(kind);
        EXPECT_TRUE(rows.contains(raw)) << raw.toStdString() << " has no fleet row";
        EXPECT_NE(treeShape(*PaperweightShipBuilders::onePieceSpecialShip(kind)), placeholder)
            << raw.toStdString() << " is still the placeholder";
    }
}

TEST(FleetCoverageTest, NoKindIsThePlaceholder) {
    // The factory names and scales the root; below it a placeholder would show its own tree.
    QStringList placeholder = treeShape(*PaperweightShipBuilders::placeholderShip());
    placeholder.removeFirst();
    for (const K kind : PaperweightShipKindCoding::all()) {
        QStringList shape = treeShape(*PaperweightShipFactory::make(kind));
        shape.removeFirst();
        EXPECT_NE(shape, placeholder) << PaperweightShipKindCoding::rawValue(kind).toStdString();
    }
}

} // namespace
