#include "core/procfs/ProcParsing.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tallix;

namespace {

template <class T> struct ParseCase {
    const char* name;
    const char* text;
    std::optional<T> expected;
};

template <class T> void PrintTo(const ParseCase<T>& c, std::ostream* os) {
    *os << c.name;
}

using StatCase = ParseCase<ProcParsing::StatFields>;
using BytesCase = ParseCase<quint64>;

class StatTable : public ::testing::TestWithParam<StatCase> {};
class StatusTable : public ::testing::TestWithParam<BytesCase> {};

// A real line of a shell, from a 6.x kernel.
constexpr const char* bashStat =
    "4242 (bash) S 4100 4242 4242 34816 4300 4194560 12177 121893 2 98 27 12 171 110 20 0 1 0 "
    "123456 11468800 1290 18446744073709551615 94244 95175 140723 0 0 0 65536 3686404 1266761467 1 0 0 17 "
    "3 0 0 0 0 0 94245 94248 94249 140723 140723 140723 140723 0\n";

} // namespace

TEST_P(StatTable, ReadsParentSessionAndStartAfterTheName) {
    EXPECT_EQ(ProcParsing::stat(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatTable,
    ::testing::Values(
        StatCase{"PlainName", bashStat, ProcParsing::StatFields{4100, 4242, 123456}},
        // The name is whatever the program called itself, brackets and spaces included.
        StatCase{"NameWithBracketsAndSpaces",
                 "77 (a) b (c) S 1 77 77 0 -1 4194560 1 0 0 0 0 0 0 0 20 0 1 0 999 0 0\n",
                 ProcParsing::StatFields{1, 77, 999}},
        StatCase{"NameThatLooksLikeFields", "78 () 5 6 7 8) R 12 78 78 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 5 0\n",
                 ProcParsing::StatFields{12, 78, 5}},
        StatCase{"KernelThread", "2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 0 0 0 0 20 0 1 0 1 0 0\n",
                 ProcParsing::StatFields{0, 0, 1}},
        StatCase{"NoClosingBracket", "5 (trunc S 1 5 5 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 7 0\n", std::nullopt},
        StatCase{"CutBeforeStart", "5 (x) S 1 5 5 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0\n", std::nullopt},
        StatCase{"NonNumericParent", "5 (x) S one 5 5 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 7 0\n", std::nullopt},
        StatCase{"NegativeParent", "5 (x) S -1 5 5 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 7 0\n", std::nullopt},
        StatCase{"ParentBeyondAnID", "5 (x) S 4294967296 5 5 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 7 0\n",
                 std::nullopt},
        StatCase{"SessionBeyondAnID", "5 (x) S 1 5 4294967296 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 7 0\n",
                 std::nullopt},
        StatCase{"NonNumericSession", "5 (x) S 1 5 s 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 7 0\n", std::nullopt},
        StatCase{"Empty", "", std::nullopt}));

using ThreadOverCase = ParseCase<bool>;
class ThreadOverTable : public ::testing::TestWithParam<ThreadOverCase> {};

TEST_P(ThreadOverTable, AThreadIsOverWhenAZombieDeadOrExiting) {
    EXPECT_EQ(ProcParsing::threadOver(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThreadOverTable,
    ::testing::Values(ThreadOverCase{"Sleeping", bashStat, false},
                      ThreadOverCase{"Zombie", "9 (x) Z 1 9 9 0 -1 4194560 0\n", true},
                      ThreadOverCase{"Dead", "9 (x) X 1 9 9 0 -1 4194560 0\n", true},
                      // PF_EXITING (0x4) set: past letting go of its files.
                      ThreadOverCase{"Exiting", "9 (x) R 1 9 9 0 -1 4194564 0\n", true},
                      ThreadOverCase{"NameLooksZombie", "9 (a) Z 1) S 1 9 9 0 -1 0 0\n", false},
                      ThreadOverCase{"CutBeforeFlags", "9 (x) Z 1 9 9 0 -1\n", std::nullopt},
                      ThreadOverCase{"NonNumericFlags", "9 (x) S 1 9 9 0 -1 f 0\n", std::nullopt},
                      ThreadOverCase{"Empty", "", std::nullopt}));

TEST_P(StatusTable, SumsAnonymousSharedAndSwappedMemory) {
    EXPECT_EQ(ProcParsing::statusMemory(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatusTable,
    ::testing::Values(
        BytesCase{
            "AllThree",
            "Name:\tnode\nUmask:\t0022\nState:\tS (sleeping)\nVmRSS:\t  204800 kB\nRssAnon:\t  150000 kB\n"
            "RssFile:\t   50000 kB\nRssShmem:\t    4800 kB\nVmSwap:\t     200 kB\nThreads:\t11\n",
            quint64(150000 + 4800 + 200) * 1024},
        // File-backed pages are shared with the page cache and not the process's own.
        BytesCase{"FileBackedNotCounted",
                  "RssAnon:\t 10 kB\nRssFile:\t 99999 kB\nRssShmem:\t 0 kB\nVmSwap:\t 0 kB\n",
                  quint64(10) * 1024},
        BytesCase{"SwapAndSharedOptional", "RssAnon:\t 7 kB\n", quint64(7) * 1024},
        BytesCase{"KernelThreadHasNone", "Name:\tkworker/0:1\nState:\tI (idle)\nThreads:\t1\n", std::nullopt},
        BytesCase{"AnonymousWithoutUnit", "RssAnon:\t 7\n", std::nullopt},
        BytesCase{"AnonymousNotANumber", "RssAnon:\t lots kB\n", std::nullopt},
        BytesCase{"KeyMustStartTheLine", "XRssAnon:\t 7 kB\n", std::nullopt},
        BytesCase{"LastLineWithoutNewline", "VmSwap:\t 1 kB\nRssAnon:\t 2 kB", quint64(3) * 1024},
        BytesCase{"OverflowingValue", "RssAnon:\t 99999999999999999999 kB\n", std::nullopt}));

TEST(ProcParsing, StatmResidentPages) {
    EXPECT_EQ(ProcParsing::statmResidentPages("2867 1290 1056 185 0 377 0\n"), quint64(1290));
    EXPECT_EQ(ProcParsing::statmResidentPages("0 0 0 0 0 0 0\n"), quint64(0));
    EXPECT_EQ(ProcParsing::statmResidentPages("2867\n"), std::nullopt);
    EXPECT_EQ(ProcParsing::statmResidentPages("2867 x 1\n"), std::nullopt);
}

TEST(ProcParsing, BootTime) {
    EXPECT_EQ(
        ProcParsing::bootTime("cpu  1 2 3\ncpu0 1 2 3\nintr 55 0\nctxt 99\nbtime 1734000000\nprocesses 12\n"),
        qint64(1734000000));
    EXPECT_EQ(ProcParsing::bootTime("cpu  1 2 3\nbtime 17\n"), qint64(17));
    EXPECT_EQ(ProcParsing::bootTime("cpu  1 2 3\nprocesses 12\n"), std::nullopt);
    EXPECT_EQ(ProcParsing::bootTime("xbtime 5\nbtime soon\n"), std::nullopt);
}

TEST(ProcParsing, NetTablesKeepListeningRowsOnly) {
    const char* tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 31337 1 "
        "0000000000000000 100 0 0 10 0\n"
        "   1: 00000000:0016 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1234 1 "
        "0000000000000000 100 0 0 10 0\n"
        // Established, time-wait and a listener whose socket is already gone (inode 0).
        "   2: 0100007F:1F90 0100007F:D2F0 01 00000000:00000000 00:00000000 00000000  1000        0 31338 1\n"
        "   3: 0100007F:C000 0100007F:1F90 06 00000000:00000000 03:00000E2E 00000000     0        0 0 3\n"
        "   4: 0100007F:2328 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 0 1\n"
        "   5: garbage\n";
    const char* tcp6 =
        "  sl  local_address                         remote_address                        st tx_queue "
        "rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000001000000:1F90 00000000000000000000000000000000:0000 0A "
        "00000000:00000000 00:00000000 00000000  1000        0 31339 1 0000000000000000 100 0 0 10 0\n";
    ProcParsing::ListeningSockets expected{{31337, 8080}, {1234, 22}};
    EXPECT_EQ(ProcParsing::netTCP(tcp), expected);
    expected.insert(31339, 8080);
    ProcParsing::ListeningSockets sockets = ProcParsing::netTCP(tcp);
    ProcParsing::addNetTCPRow(QByteArrayView(tcp6).sliced(QByteArrayView(tcp6).indexOf('\n') + 1), sockets);
    EXPECT_EQ(sockets, expected);
    EXPECT_TRUE(ProcParsing::netTCP("").isEmpty());
}

TEST(ProcParsing, SocketInodeOfADescriptorLink) {
    EXPECT_EQ(ProcParsing::socketInode("socket:[31337]"), quint64(31337));
    EXPECT_EQ(ProcParsing::socketInode("socket:[]"), std::nullopt);
    EXPECT_EQ(ProcParsing::socketInode("socket:[12"), std::nullopt);
    EXPECT_EQ(ProcParsing::socketInode("pipe:[31337]"), std::nullopt);
    EXPECT_EQ(ProcParsing::socketInode("/home/me/socket:[1]"), std::nullopt);
    EXPECT_EQ(ProcParsing::socketInode("anon_inode:[eventpoll]"), std::nullopt);
}
