// The sentences before clearing and the records still offered for restoring, at the edges of
// their time limits.
#include "core/branches/BranchesPresentation.h"

#include <gtest/gtest.h>

namespace tallix {
namespace {

const QDateTime presentationNow = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);

// A branch row whose work is pushed but not on main.
WorkItem pushedRow() {
    WorkItem item;
    item.id = QStringLiteral("/r/.git|branch|topic");
    item.branch = QStringLiteral("topic");
    item.facts.mainBranchKnown = true;
    item.facts.ownCommits = 2;
    item.facts.commitsAtRisk = 0;
    return item;
}

WorkItem merged() {
    WorkItem item = pushedRow();
    item.facts.merge = MergeEvidence::mergeCommit();
    return item;
}

struct CautionCase {
    const char* name;
    WorkItem item;
    QStringList cautions;
};

void PrintTo(const CautionCase& c, std::ostream* os) {
    *os << c.name;
}

class CautionsTest : public ::testing::TestWithParam<CautionCase> {};

TEST_P(CautionsTest, AreSaidInOrder) {
    EXPECT_EQ(BranchesPresentation::cautions(GetParam().item, presentationNow), GetParam().cautions);
}

WorkItem withSession(WorkItem item, qint64 secondsAgo) {
    item.sessions.lastActiveAt = presentationNow.addSecs(-secondsAgo);
    return item;
}

WorkItem withIgnored(WorkItem item, QStringList paths) {
    item.ignoredFiles = std::move(paths);
    return item;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CautionsTest,
    ::testing::Values(
        CautionCase{"Nothing", merged(), {}},
        CautionCase{"SessionTwoHoursAgo", withSession(merged(), 7200), {"A session used this 2 hours ago."}},
        CautionCase{
            "SessionJustInsideThreeDays", withSession(merged(), 259199), {"A session used this 2 days ago."}},
        CautionCase{"SessionExactlyThreeDays", withSession(merged(), 259200), {}},
        CautionCase{"SessionInTheFuture", withSession(merged(), -300), {"A session used this in 5 minutes."}},
        CautionCase{"FourIgnored",
                    withIgnored(merged(), {".env", "notes.md", "keys/dev.pem", "local.db"}),
                    {"Ignored files no build brings back would be lost: .env, notes.md, keys/dev.pem, "
                     "local.db. Each is checked again by its size and newest change before it goes; cache "
                     "and build folders by name."}},
        CautionCase{
            "SixIgnoredAndACache",
            withIgnored(merged(), {".env", "node_modules/", "a", "b", "c", "d", "e"}),
            {"Ignored files no build brings back would be lost: .env, a, b, c and 2 more. Each is checked "
             "again by its size and newest change before it goes; cache and build folders by name."}},
        CautionCase{"OnlyCaches", withIgnored(merged(), {"node_modules/", "target/"}), {}},
        // Listed alone, in a build folder git tracks: the user's.
        CautionCase{
            "AFileInABuildFolder",
            withIgnored(merged(), {"target/", "build/local.env"}),
            {"Ignored files no build brings back would be lost: build/local.env. Each is checked again "
             "by its size and newest change before it goes; cache and build folders by name."}},
        CautionCase{"NotOnMain",
                    pushedRow(),
                    {"This isn't on main yet. Its commits stay on the remote, but no local copy remains."}},
        CautionCase{"AllThree",
                    withIgnored(withSession(pushedRow(), 60), {".env"}),
                    {"A session used this 1 minute ago.",
                     "Ignored files no build brings back would be lost: .env. Each is checked again by its "
                     "size and newest change before it goes; cache and build folders by name.",
                     "This isn't on main yet. Its commits stay on the remote, but no local copy remains."}}),
    [](const ::testing::TestParamInfo<CautionCase>& info) { return std::string(info.param.name); });

DeletionRecord restorableRecord(const char* name, qint64 secondsAgo, bool tip, bool branchDeleted,
                                bool folder) {
    DeletionRecord record;
    record.id = QUuid::createUuid();
    record.displayName = QString::fromLatin1(name);
    if (tip)
        record.tip = QStringLiteral("0123abcd");
    record.branchWasDeleted = branchDeleted;
    if (folder)
        record.worktreePath = QStringLiteral("/w/") + record.displayName;
    record.deletedAt = presentationNow.addSecs(-secondsAgo);
    return record;
}

TEST(RestorableTest, KeepsWhatCanComeBackForTwoWeeksInOrder) {
    const qint64 twoWeeks = 1209600;
    const QList<DeletionRecord> records = {
        restorableRecord("branch", 86400, true, true, false),
        restorableRecord("noTip", 60, false, true, true),
        restorableRecord("nothingRemoved", 60, true, false, false),
        restorableRecord("folderAtTheLimit", twoWeeks, true, false, true),
        restorableRecord("folderASecondYounger", twoWeeks - 1, true, false, true),
        restorableRecord("future", -3600, true, true, false),
        restorableRecord("old", 3 * twoWeeks, true, true, true),
    };
    QStringList kept;
    for (const DeletionRecord& r : BranchesPresentation::restorable(records, presentationNow))
        kept.append(r.displayName);
    EXPECT_EQ(kept, (QStringList{"branch", "folderASecondYounger", "future"}));
}

} // namespace
} // namespace tallix
