// Every kind has its own model, and every crew ship and special vessel a fleet row.
#include "FleetTableChecks.h"
#include "core/paperweights/PaperweightShipKind.h"
#include "ships/toolkit/PaperweightShipBuilders.h"
#include "ships/toolkit/PaperweightShipFactory.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace tallix;

namespace {

using K = PaperweightShipKind;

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
    const QSet<QString> rows = test::fleetRowKinds();
    const QStringList placeholder = test::treeShape(*PaperweightShipBuilders::placeholderShip());
    for (const K kind : specials) {
        const QString raw = PaperweightShipKindCoding::rawValue(kind);
        EXPECT_TRUE(rows.contains(raw)) << raw.toStdString() << " has no fleet row";
        EXPECT_NE(test::treeShape(*PaperweightShipBuilders::onePieceSpecialShip(kind)), placeholder)
            << raw.toStdString() << " is still the placeholder";
    }
}

TEST(FleetCoverageTest, NoKindIsThePlaceholder) {
    // The factory names and scales the root; below it a placeholder would show its own tree.
    QStringList placeholder = test::treeShape(*PaperweightShipBuilders::placeholderShip());
    placeholder.removeFirst();
    for (const K kind : PaperweightShipKindCoding::all()) {
        QStringList shape = test::treeShape(*PaperweightShipFactory::make(kind));
        shape.removeFirst();
        EXPECT_NE(shape, placeholder) << PaperweightShipKindCoding::rawValue(kind).toStdString();
    }
}

} // namespace
