// Names as a person reads them: numbers by value, case aside, and never two names the same
// unless they are.
#include "core/format/NaturalOrder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tallix;

namespace {

struct Pair {
    const char* name;
    const char16_t* first;
    const char16_t* second;
};

void PrintTo(const Pair& pair, std::ostream* os) {
    *os << pair.name;
}

class NaturalOrderPair : public ::testing::TestWithParam<Pair> {};

} // namespace

// Each case's first name comes before its second.
TEST_P(NaturalOrderPair, PutsTheFirstBeforeTheSecond) {
    const QString first = QString::fromUtf16(GetParam().first);
    const QString second = QString::fromUtf16(GetParam().second);
    EXPECT_LT(NaturalOrder::compare(first, second), 0);
    EXPECT_GT(NaturalOrder::compare(second, first), 0);
    EXPECT_LE(NaturalOrder::key(first), NaturalOrder::key(second)) << "keys follow the order";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NaturalOrderPair,
    ::testing::Values(Pair{"a number by its value", u"agent/task-214", u"agent/task-2134"},
                      Pair{"the digits of equal lengths", u"task-2134", u"task-2164"},
                      Pair{"a number shorter than a prefix of it", u"task-9", u"task-10"},
                      Pair{"every number in the name", u"v2-part-9", u"v2-part-10"},
                      Pair{"the first differing number decides", u"v2-part-99", u"v10-part-1"},
                      Pair{"case aside", u"alpha", u"Beta"},
                      Pair{"case aside, capital first", u"Alpha", u"beta"},
                      Pair{"case aside beyond ASCII", u"\u00e9cole-2", u"\u00c9COLE-10"},
                      Pair{"case aside beyond the first plane", u"\U00010428-2", u"\U00010400-10"},
                      Pair{"a name before its longer self", u"fix", u"fix-1"},
                      Pair{"a number where its digits stand: after '-'", u"fix-", u"fix1"},
                      Pair{"a number where its digits stand: before a letter", u"fix1", u"fixa"},
                      Pair{"zero before one", u"task-0", u"task-1"},
                      Pair{"leading zeros count for nothing", u"task-007", u"task-8"},
                      Pair{"more digits than a machine word", u"tip-99999999999999999999999",
                           u"tip-100000000000000000000000"},
                      // The tie-breaks: only names that read alike come to them.
                      Pair{"of two that read alike, in code point order: the capital", u"Fix-7", u"fix-7"},
                      Pair{"of two that read alike, in code point order: the zero", u"task-07", u"task-7"}),
    [](const ::testing::TestParamInfo<Pair>& info) { return std::to_string(info.index); });

// The order is one a sort can rest on: total (equal only when equal), antisymmetric and
// transitive over names that tie in each way, and a list sorted by it stands as a person reads.
TEST(NaturalOrder, IsATotalOrderThatSortsAsAPersonReads) {
    const QStringList names{"task-2194", "task-2164", "task-214", "task-2134",    "Task-214",     "task-0214",
                            "task-21",   "task",      "task-",    "Task",         "task-a",       "task1",
                            "TASK-2",    "task-2",    "task-02",  "t\u00e2che-3", "T\u00c2CHE-3", ""};
    for (const QString& a : names) {
        for (const QString& b : names) {
            const int ab = NaturalOrder::compare(a, b);
            EXPECT_EQ(ab == 0, a == b) << a.toStdString() << " / " << b.toStdString();
            EXPECT_EQ(ab < 0, NaturalOrder::compare(b, a) > 0) << a.toStdString() << " / " << b.toStdString();
            for (const QString& c : names)
                if (ab < 0 && NaturalOrder::compare(b, c) < 0)
                    EXPECT_LT(NaturalOrder::compare(a, c), 0)
                        << a.toStdString() << " / " << b.toStdString() << " / " << c.toStdString();
        }
    }

    QStringList sorted{"agent/task-2194", "agent/task-2164", "agent/task-214", "agent/task-2134",
                       "agent/task-3",    "Agent/task-20",   "agent/task-1"};
    std::sort(sorted.begin(), sorted.end(), NaturalOrder::less);
    EXPECT_EQ(sorted, (QStringList{"agent/task-1", "agent/task-3", "Agent/task-20", "agent/task-214",
                                   "agent/task-2134", "agent/task-2164", "agent/task-2194"}));
}
