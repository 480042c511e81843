// The main window's navigation model and page state: where each request goes, the fresh id
// of every one-shot request, and the layer a paperweight request selects.
#include "ui/main/BranchesPaperweightPresentation.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tallix {
namespace {

struct NavigateCase {
    const char* name;
    MainPageDestination destination;
    OverviewSection section;
    std::optional<PaperweightID> front; // the paperweight request it issues, if any
    int focusRequests;
};

void PrintTo(const NavigateCase& c, std::ostream* os) {
    *os << c.name;
}

class NavigateTest : public ::testing::TestWithParam<NavigateCase> {};

TEST_P(NavigateTest, GoesToItsSection) {
    const NavigateCase& c = GetParam();
    BranchesPaperweightPresentation model;
    QSignalSpy focuses(&model, &BranchesPaperweightPresentation::focusRequestChanged);
    model.navigate(c.destination);
    EXPECT_EQ(model.selectedSection(), c.section);
    ASSERT_TRUE(model.focusRequest());
    EXPECT_EQ(model.focusRequest()->section, c.section);
    EXPECT_EQ(focuses.size(), c.focusRequests);
    EXPECT_EQ(model.request() ? std::optional(model.request()->front) : std::nullopt, c.front);
    EXPECT_FALSE(model.showsCleanupProgress());
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, NavigateTest,
    ::testing::Values(
        NavigateCase{"Overview", MainPageDestination::overview, OverviewSection::overview, {}, 1},
        NavigateCase{"Worktrees", MainPageDestination::worktrees, OverviewSection::branches, {}, 1},
        NavigateCase{"Cleanup", MainPageDestination::cleanup, OverviewSection::resources,
                     PaperweightID::storage, 1},
        NavigateCase{"Resources", MainPageDestination::resources, OverviewSection::resources, {}, 1},
        NavigateCase{"Settings", MainPageDestination::settings, OverviewSection::settings, {}, 1}),
    [](const ::testing::TestParamInfo<NavigateCase>& info) { return std::string(info.param.name); });

TEST(NavigationModel, StartsOnTheOverviewWithAStoragePage) {
    BranchesPaperweightPresentation model;
    EXPECT_FALSE(model.request());
    EXPECT_FALSE(model.focusRequest());
    EXPECT_EQ(model.selectedSection(), OverviewSection::overview);
    EXPECT_FALSE(model.showsCleanupProgress());
    EXPECT_FALSE(model.isReviewingCleanup);
    EXPECT_EQ(model.resourcePage()->front(), PaperweightID::storage);
    EXPECT_EQ(model.resourcePage()->selectedLayerID(), "wt");
    EXPECT_EQ(model.resourcePage()->workStatus(), WorkStatusFilter::all);
    EXPECT_FALSE(model.resourcePage()->projectID());
}

TEST(NavigationModel, EveryRequestIsNewEvenWhenEqualInContent) {
    BranchesPaperweightPresentation model;
    QSignalSpy requests(&model, &BranchesPaperweightPresentation::requestChanged);
    QSignalSpy selections(&model, &BranchesPaperweightPresentation::selectedSectionChanged);

    // A paperweight and a destination together: the paperweight's request and two focuses.
    model.show(PaperweightID::memory);
    const auto firstFocus = model.focusRequest();
    const auto firstRequest = model.request();
    model.navigate(MainPageDestination::resources);
    ASSERT_TRUE(firstFocus && model.focusRequest());
    EXPECT_NE(firstFocus->id, model.focusRequest()->id);
    EXPECT_EQ(model.focusRequest()->section, OverviewSection::resources);
    EXPECT_EQ(model.request(), firstRequest) << "a focus leaves the paperweight request alone";

    model.show(PaperweightID::memory);
    EXPECT_EQ(model.request()->front, PaperweightID::memory);
    EXPECT_NE(model.request()->id, firstRequest->id);
    EXPECT_EQ(requests.size(), 2);
    EXPECT_EQ(selections.size(), 1) << "the section changed once";

    const QUuid before = model.focusRequest()->id;
    model.focus(OverviewSection::resources);
    EXPECT_NE(model.focusRequest()->id, before);
}

struct LayerCase {
    const char* name;
    PaperweightID requested;
    PaperweightID currentFront;
    QStringList layers; // of the requested paperweight's configuration
    QString expected;
};

void PrintTo(const LayerCase& c, std::ostream* os) {
    *os << c.name;
}

class SelectedLayerTest : public ::testing::TestWithParam<LayerCase> {};

TEST_P(SelectedLayerTest, PicksTheLayerToSelect) {
    const LayerCase& c = GetParam();
    PaperweightConfiguration configuration;
    configuration.id = c.requested;
    for (const QString& id : c.layers)
        configuration.layers.append(PaperweightLayer{id, id, 1, 0, 0, false, {}});
    const BranchesPaperweightPresentation::Request request{QUuid::createUuid(), c.requested};
    EXPECT_EQ(request.selectedLayer(configuration, c.currentFront, "current"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, SelectedLayerTest,
    ::testing::Values(
        LayerCase{"SameFrontKeepsTheLayer",
                  PaperweightID::storage,
                  PaperweightID::storage,
                  {"other", "wt"},
                  "current"},
        LayerCase{"StorageSelectsWorktrees",
                  PaperweightID::storage,
                  PaperweightID::memory,
                  {"other", "tool", "cache", "wt"},
                  "wt"},
        LayerCase{"StorageWithoutWorktreesSelectsTheFirst",
                  PaperweightID::storage,
                  PaperweightID::memory,
                  {"other", "tool"},
                  "other"},
        LayerCase{"MemorySelectsItsFirstLayer",
                  PaperweightID::memory,
                  PaperweightID::storage,
                  {"dev", "tool-claude"},
                  "dev"},
        LayerCase{
            "NoLayersSelectsTheMemoryFreeLayer", PaperweightID::memory, PaperweightID::storage, {}, "mfree"},
        LayerCase{
            "NoLayersSelectsTheStorageFreeLayer", PaperweightID::storage, PaperweightID::memory, {}, "free"}),
    [](const ::testing::TestParamInfo<LayerCase>& info) { return std::string(info.param.name); });

TEST(PageState, StartsWithTheWorktreesLayerForStorageOnly) {
    EXPECT_EQ(BranchesPageState(PaperweightID::storage).selectedLayerID(), "wt");
    EXPECT_EQ(BranchesPageState(PaperweightID::memory).selectedLayerID(), "");
    EXPECT_EQ(BranchesPageState(PaperweightID::memory, QStringLiteral("dev")).selectedLayerID(), "dev");
    const BranchesPageState page(PaperweightID::storage);
    EXPECT_TRUE(page.query().isEmpty());
    EXPECT_TRUE(page.expanded().isEmpty());
    EXPECT_FALSE(page.cruisePaused());
    EXPECT_FALSE(page.lastPresentationRequestID);
    EXPECT_FALSE(page.lastOverviewFocusID);
}

TEST(PageState, DestinationsReadTheirRawValues) {
    for (MainPageDestination d :
         {MainPageDestination::overview, MainPageDestination::worktrees, MainPageDestination::cleanup,
          MainPageDestination::resources, MainPageDestination::settings})
        EXPECT_EQ(MainPageDestinationCoding::fromRawValue(MainPageDestinationCoding::rawValue(d)), d);
    EXPECT_EQ(MainPageDestinationCoding::rawValue(MainPageDestination::worktrees), "worktrees");
    EXPECT_FALSE(MainPageDestinationCoding::fromRawValue("Worktrees"));
    EXPECT_FALSE(MainPageDestinationCoding::fromRawValue(""));
}

} // namespace
} // namespace tallix
