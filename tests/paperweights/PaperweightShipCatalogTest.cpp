#include "core/paperweights/PaperweightShipCollection.h"
#include "core/paperweights/PaperweightShipKind.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tallix;

namespace {

struct TitleCase {
    PaperweightShipKind kind;
    QByteArray utf8;
};

TEST(PaperweightShipCatalogTest, TitlesAreByteExact) {
    const TitleCase cases[] = {
        {PaperweightShipKind::goingMerry, "Going Merry"},
        {PaperweightShipKind::blackbeardRaft, "Blackbeard\xE2\x80\x99s log raft"},
        {PaperweightShipKind::sleepingWhiteHorse, "Sleeping White Horse of the Forest"},
        {PaperweightShipKind::onePieceFlyingDutchman, "Flying Dutchman \xC2\xB7 One Piece"},
        {PaperweightShipKind::garpWarship, "Garp\xE2\x80\x99s dog-head warship"},
        {PaperweightShipKind::germa66, "Germa 66 castle ship"},
        {PaperweightShipKind::liner, "Titanic"},
        {PaperweightShipKind::ghost, "Flying Dutchman"},
        {PaperweightShipKind::treasure, "Ming treasure ship"},
        {PaperweightShipKind::tug, "Tugboat"},
    };
    for (const TitleCase& c : cases)
        EXPECT_EQ(PaperweightShipKindCoding::title(c.kind).toUtf8(), c.utf8);
    QSet<QString> titles;
    for (const PaperweightShipKind kind : PaperweightShipKindCoding::all())
        titles.insert(PaperweightShipKindCoding::title(kind));
    EXPECT_EQ(titles.size(), 59);
}

TEST(PaperweightShipCatalogTest, EightGroupsListEveryShipOnceInCatalogOrder) {
    const QList<PaperweightShipCollection>& groups = PaperweightShipCollectionCoding::all();
    ASSERT_EQ(groups.size(), 8);
    const int counts[] = {4, 12, 8, 5, 5, 10, 3, 12};
    QList<PaperweightShipKind> joined;
    for (int g = 0; g < groups.size(); ++g) {
        const QList<PaperweightShipKind> ships = PaperweightShipCollectionCoding::ships(groups[g]);
        EXPECT_EQ(ships.size(), counts[g])
            << PaperweightShipCollectionCoding::rawValue(groups[g]).toStdString();
        joined.append(ships);
    }
    // Groups hold consecutive runs of the catalog, so joining them gives the catalog back.
    EXPECT_EQ(joined, PaperweightShipKindCoding::all());
    const QList<PaperweightShipKind> classics =
        PaperweightShipCollectionCoding::ships(PaperweightShipCollection::classics);
    EXPECT_EQ(classics.first(), PaperweightShipKind::sailboat);
    EXPECT_EQ(classics.last(), PaperweightShipKind::tug);
    EXPECT_EQ(PaperweightShipKindCoding::collection(PaperweightShipKind::nostraCastello),
              PaperweightShipCollection::worstGeneration);
}

TEST(PaperweightShipCatalogTest, GroupsAreNamedByCaseNameNotTitle) {
    EXPECT_EQ(PaperweightShipCollectionCoding::fromRawValue(QStringLiteral("classics")),
              PaperweightShipCollection::classics);
    EXPECT_EQ(PaperweightShipCollectionCoding::fromRawValue(QStringLiteral("Classic ships")), std::nullopt);
    EXPECT_EQ(PaperweightShipCollectionCoding::fromRawValue(QStringLiteral("Classics")), std::nullopt);
    const char* titles[] = {"Straw Hats", "Emperors & legends",  "Worst Generation", "Straw Hat Grand Fleet",
                            "East Blue",  "Grand Line & beyond", "Navy & kingdoms",  "Classic ships"};
    for (int g = 0; g < 8; ++g) {
        const PaperweightShipCollection group = PaperweightShipCollectionCoding::all()[g];
        EXPECT_EQ(PaperweightShipCollectionCoding::title(group), QString::fromUtf8(titles[g]));
        EXPECT_EQ(
            PaperweightShipCollectionCoding::fromRawValue(PaperweightShipCollectionCoding::rawValue(group)),
            group);
    }
}

} // namespace
