// Recently Deleted's order: newest first, the rows of a clearing by name as a person reads them.
#include "core/cleanup/RecentlyDeletedOrder.h"

#include "branches/BoardFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace tallix {
namespace {

struct DeletedRow {
    const char* name;
    const char* repository = "app";
    // Seconds before boardNow; none for a record whose time can't be read.
    std::optional<double> ago = 0;
    // The clearing run that wrote it, by number; none for a record of an earlier build.
    std::optional<int> run = std::nullopt;
};

struct OrderCase {
    const char* name;
    // As the log lists them.
    std::vector<DeletedRow> log;
    // The log's places, in the order listed.
    std::vector<int> listed;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class RecentlyDeletedOrderCase : public ::testing::TestWithParam<OrderCase> {};

TEST_P(RecentlyDeletedOrderCase, ListsNewestFirstAndAClearingsRowsByName) {
    QList<DeletionRecord> log;
    QHash<int, QUuid> runs;
    for (const DeletedRow& deleted : GetParam().log) {
        DeletionRecord record;
        record.id = QUuid::createUuid();
        record.displayName = QString::fromUtf8(deleted.name);
        record.repositoryName = QString::fromUtf8(deleted.repository);
        if (deleted.ago)
            record.deletedAt = test::boardNow.addMSecs(-qint64(*deleted.ago * 1000));
        if (deleted.run) {
            if (!runs.contains(*deleted.run))
                runs.insert(*deleted.run, QUuid::createUuid());
            record.clearing = runs.value(*deleted.run);
        }
        log.append(record);
    }
    QList<DeletionRecord> expected;
    for (const int at : GetParam().listed)
        expected.append(log.at(at));
    QList<DeletionRecord> listed;
    QStringList names;
    for (const qsizetype at : RecentlyDeletedOrder::order(log)) {
        listed.append(log.at(at));
        names.append(log.at(at).displayName + u'@' + log.at(at).repositoryName);
    }
    EXPECT_EQ(listed, expected) << names.join(QStringLiteral(", ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecentlyDeletedOrderCase,
    ::testing::Values(
        OrderCase{"one batch, as the log holds it (the reverse of the order cleared)",
                  {{"agent/task-2194"}, {"agent/task-2164"}, {"agent/task-214"}, {"agent/task-2134"}},
                  {2, 3, 1, 0}},
        OrderCase{"a clearing's batches, seconds apart, as one",
                  {{"agent/task-2194", "app", 2},
                   {"agent/task-2164", "app", 2},
                   {"agent/task-214", "app", 5.5},
                   {"agent/task-2134", "app", 5.5},
                   {"agent/task-1", "app", 9}},
                  {4, 2, 3, 1, 0}},
        OrderCase{
            "a long clearing, each batch within a minute of the one before",
            {{"task-4", "app", 0}, {"task-3", "app", 50}, {"task-2", "app", 100}, {"task-1", "app", 150}},
            {3, 2, 1, 0}},
        OrderCase{
            "two clearings more than a minute apart, the newer first",
            {{"task-9", "app", 10}, {"task-8", "app", 10}, {"task-1", "app", 71}, {"task-2", "app", 71.5}},
            {1, 0, 2, 3}},
        OrderCase{"cleared in the other order than the log lists them",
                  {{"task-1", "app", 300}, {"task-2", "app", 0}},
                  {1, 0}},
        OrderCase{"one name in two repositories, by repository",
                  {{"task-1", "web"}, {"task-1", "App"}, {"task-1", "app"}, {"task-10", "app"}},
                  {1, 2, 0, 3}},
        OrderCase{"one name cleared twice in one repository, the newer first",
                  {{"task-1", "app", 30}, {"task-1", "app", 10}},
                  {1, 0}},
        OrderCase{"a date set ahead (a clock set back) first, a date that can't be read last",
                  {{"task-1", "app", std::nullopt}, {"task-2", "app", 0}, {"task-3", "app", -3600}},
                  {2, 1, 0}},
        OrderCase{"two clearings seconds apart, each a block of its own, the newer first",
                  {{"task-4", "app", 10, 2},
                   {"task-2", "app", 10, 2},
                   {"task-3", "app", 30, 1},
                   {"task-1", "app", 30, 1}},
                  {1, 0, 3, 2}},
        OrderCase{"one clearing of many minutes, one block",
                  {{"task-1", "app", 0, 1}, {"task-3", "app", 200, 1}, {"task-2", "app", 400, 1}},
                  {0, 2, 1}},
        OrderCase{"two clearings at once, each by its newest row",
                  {{"task-3", "app", 0, 1},
                   {"task-2", "app", 10, 2},
                   {"task-1", "app", 20, 1},
                   {"task-4", "app", 30, 2}},
                  {2, 0, 1, 3}},
        OrderCase{"records of an earlier build by their times among themselves, beside a clearing",
                  {{"task-9", "app", 300, 1},
                   {"task-1", "app", 310, 1},
                   {"task-8", "app", 320},
                   {"task-2", "app", 350},
                   {"task-7", "app", 500},
                   {"task-3", "app", 520}},
                  {1, 0, 3, 2, 5, 4}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::to_string(info.index); });

} // namespace
} // namespace tallix
