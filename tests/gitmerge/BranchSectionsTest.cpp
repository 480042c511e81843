// A config's branch sections read and removed as the real git reads and removes them: each
// case's removal gives the very bytes `git config --local --remove-section` (one per branch)
// leaves, and its entries are what `git config --local --list` says; or the case is one read()
// refuses, for the reason the case names, which git itself shows.
#include "core/git/clearing/BranchSections.h"
#include "core/git/clearing/LeftLocks.h"

#include "git/GitTestSupport.h"
#include "support/Mounts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

using namespace tallix;
using BranchSections::Entry;

namespace {

// Why read() gives nothing for a case, each shown with the real git.
enum class ReadRefused {
    no,
    gitRefuses, // git won't read the file either
    include,    // an include git's other commands would follow
    disagrees,  // git's removal leaves an entry of theirs, or takes or changes another
    notUtf8,    // a value of theirs no text holds
    gitsDiffer, // a value of theirs git 2.39 reads otherwise than later versions
    cantTell,   // git's removal reads past the name it was given, whose bytes no one knows
};

struct ConfigCase {
    const char* name;
    QByteArray config;
    QStringList branches;
    ReadRefused refused = ReadRefused::no;
};

void PrintTo(const ConfigCase& c, std::ostream* os) {
    *os << c.name;
}

struct GitRan {
    int exitCode = -1;
    QByteArray out;
};

GitRan runGitIn(const QString& folder, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), arguments);
    process.closeWriteChannel();
    if (!process.waitForFinished(test::hangGuardMs) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput()};
}

QByteArray bytesAt(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// `git config --local --list -z`: every key and value, as git gives them ("key\nvalue" or a
// lone key); nothing when git won't read the file.
std::optional<QList<std::pair<QByteArray, std::optional<QByteArray>>>> gitsList(const QString& repository) {
    const GitRan listed = runGitIn(repository, {QStringLiteral("config"), QStringLiteral("--local"),
                                                QStringLiteral("--list"), QStringLiteral("-z")});
    if (listed.exitCode != 0)
        return std::nullopt;
    QList<std::pair<QByteArray, std::optional<QByteArray>>> list;
    for (const QByteArray& record : listed.out.split('\0')) {
        if (record.isEmpty())
            continue;
        const qsizetype newline = record.indexOf('\n');
        if (newline < 0)
            list.append({record, std::nullopt});
        else
            list.append({record.first(newline), record.mid(newline + 1)});
    }
    return list;
}

using GitsList = QList<std::pair<QByteArray, std::optional<QByteArray>>>;

// The entries git gives for the branches, by branch.
QHash<QString, QList<Entry>> gitsEntries(const GitsList& list, const QStringList& branches) {
    QHash<QString, QList<Entry>> entries;
    for (const auto& [key, value] : list) {
        for (const QString& branch : branches) {
            const QByteArray prefix = "branch." + branch.toUtf8() + '.';
            if (!key.startsWith(prefix) || key.mid(prefix.size()).contains('.'))
                continue;
            entries[branch].append({QString::fromUtf8(key.mid(prefix.size())),
                                    value ? std::optional(QString::fromUtf8(*value)) : std::nullopt});
        }
    }
    return entries;
}

// The entries git's removal took out (listed before, not after), each the branch's whose name
// git gives it under, else the one whose old form (`[branch.Name]`, which git gives in lower case)
// it is under.
QHash<QString, QList<Entry>> gitsRemoved(const GitsList& before, const GitsList& after,
                                         const QStringList& branches) {
    GitsList removed;
    qsizetype kept = 0;
    for (const auto& entry : before) {
        if (kept < after.size() && after[kept] == entry)
            ++kept;
        else
            removed.append(entry);
    }
    QHash<QString, QList<Entry>> entries = gitsEntries(removed, branches);
    for (const auto& [key, value] : removed)
        for (const QString& branch : branches) {
            const QByteArray prefix = "branch." + branch.toUtf8().toLower() + '.';
            if (branch.toLower() != branch && key.startsWith(prefix) && !key.mid(prefix.size()).contains('.'))
                entries[branch].append({QString::fromUtf8(key.mid(prefix.size())),
                                        value ? std::optional(QString::fromUtf8(*value)) : std::nullopt});
        }
    return entries;
}

const QByteArray coreSection = "[core]\n\trepositoryformatversion = 0\n\tfilemode = true\n\tbare = false\n"
                               "\tlogallrefupdates = true\n";

// A line of length bytes (with its newline), made of prefix and 'a's.
QByteArray longLine(const QByteArray& prefix, qsizetype length) {
    return prefix + QByteArray(length - 1 - prefix.size(), 'a') + '\n';
}

const ConfigCase configCases[] = {
    {"UpstreamsAsGitWritesThem",
     coreSection + "[remote \"origin\"]\n\turl = git@example.invalid:team/app.git\n"
                   "\tfetch = +refs/heads/*:refs/remotes/origin/*\n"
                   "[branch \"main\"]\n\tremote = origin\n\tmerge = refs/heads/main\n"
                   "[branch \"agent/task-1\"]\n\tremote = origin\n\tmerge = refs/heads/agent/task-1\n"
                   "[branch \"agent/task-2\"]\n\tremote = origin\n\tmerge = refs/heads/agent/task-2\n"
                   "[branch \"agent/task-3\"]\n\tremote = origin\n\tmerge = refs/heads/agent/task-3\n",
     {"agent/task-1", "agent/task-3"}},
    {"DescriptionsQuotedEscapedAndContinued",
     coreSection + "[branch \"feat\"]\n\tdescription = Fix the login flow\\n\\nSecond paragraph\\n\n"
                   "\tnote = \"  a \\\"quoted\\\" word\\there ; not a comment \" ; a comment\n"
                   "\tother = two   words  # a comment\n"
                   "[branch \"cont\"]\n\tdescription = first line \\\n  second line\\\nthird \\\n \n"
                   "\tbackspace = a\\bb\n"
                   "[branch \"kept\"]\n\tdescription = stays\n",
     {"feat", "cont"}},
    {"PushRemoteRebaseAndManyMerges",
     coreSection + "[branch \"multi\"]\n\tremote = origin\n\tpushRemote = fork\n\trebase = merges\n"
                   "\tmerge = refs/heads/a\n\tmerge = refs/heads/b\n\tmergeOptions = --no-ff\n\tflag\n"
                   "\tempty =\n\tnoSpace=1\n\tdescription = \"\"\n",
     {"multi"}},
    {"CommentsAndBlankLinesAround",
     "# top comment\n; another\n\n" + coreSection +
         "\n# before x\n[branch \"x\"]\n\t# inside\n\tremote = origin\n\n"
         "\t; after a blank line\n\tmerge = refs/heads/x\n# after x, before y: x's to git\n\n"
         "[branch \"y\"]\n\tremote = origin\n# trailing\n\n",
     {"x"}},
    {"ASectionTwice",
     coreSection +
         "[branch \"x\"]\n\tremote = origin\n[remote \"origin\"]\n\turl = /tmp/o\n"
         "[branch \"x\"]\n\tmerge = refs/heads/x\n\tdescription = second\n[branch \"y\"]\n\tremote = o\n",
     {"x"}},
    {"NamesWithDotsSlashesQuotesAndUnicode",
     coreSection + "[branch \"feature/v1.2\"]\n\tremote = origin\n[branch \"a\\\"b\"]\n\tremote = origin\n"
                   "[branch \"\xc3\xbcn\xc3\xaf/\xc3\xa7\xc3\xb8"
                   "d\xc3\xa9\"]\n\tdescription = \xe2\x9c\x93 done\n"
                   "[branch \"feature/v1\"]\n\tremote = kept\n[branch \"v1.2\"]\n\tremote = kept\n",
     {"feature/v1.2", "a\"b",
      "\xc3\xbcn\xc3\xaf/\xc3\xa7\xc3\xb8"
      "d\xc3\xa9"}},
    {"CrLfLines",
     "[core]\r\n\tbare = false\r\n[branch \"x\"]\r\n\tremote = origin\r\n\tdescription = one\\\r\n"
     "two\r\n[branch \"y\"]\r\n\tremote = origin\r\n",
     {"x"}},
    {"NoFinalNewlineAfterTheirs",
     coreSection + "[branch \"y\"]\n\tremote = o\n[branch \"x\"]\n\tremote = origin",
     {"x"}},
    {"NoFinalNewlineAfterOthers",
     coreSection + "[branch \"x\"]\n\tremote = origin\n[branch \"y\"]\n\tremote = o",
     {"x"}},
    {"NeighboursStay",
     coreSection +
         "[branch \"x-2\"]\n\tremote = a\n[branch \"x\"]\n\tremote = b\n[branch \"xx\"]\n\tremote = c\n"
         "[branch \"x.y\"]\n\tremote = d\n[branch \"x/y\"]\n\tremote = e\n[branch \"X\"]\n\tremote = f\n",
     {"x"}},
    {"OtherSections",
     coreSection +
         "[branch]\n\tautoSetupMerge = always\n\tsort = -committerdate\n[remote \"x\"]\n\turl = /tmp/x\n"
         "[user]\n\tname = Tess\n[branch \"x\"]\n\tremote = x\n[alias]\n\tco = checkout\n"
         "[url \"git@example.invalid:\"]\n\tinsteadOf = https://example.invalid/\n",
     {"x"}},
    {"WhitespaceForms",
     coreSection + "  [branch   \"x\"]  \n remote=origin\n\tmerge =  refs/heads/x  \n"
                   "\t[branch\t\"y\"]\t\n\t\tremote\t=\torigin\n"
                   "[branch \"z\"] remote = origin\n\tmerge = refs/heads/z\n"
                   "[branch \"w\"]\n\tremote = w\n",
     {"x", "y", "z"}},
    {"AHeaderWithACommentAfterIt",
     coreSection + "[branch \"x\"] ; the agent's\n\tremote = o\n[branch \"y\"] # kept\n\tremote = p\n",
     {"x"}},
    {"AnEmptySection", coreSection + "[branch \"x\"]\n[branch \"y\"]\n\tremote = o\n", {"x"}},
    {"BranchesWithoutSections", coreSection + "[branch \"y\"]\n\tremote = o\n", {"x", "z"}},
    {"AKeyBeforeAnySection", "top = level\n" + coreSection + "[branch \"x\"]\n\tremote = o\n", {"x"}},
    {"OtherBranchesInAnyCase",
     coreSection + "[Branch \"y\"]\n\tremote = o\n[BRANCH \"z\"]\n\tremote = p\n"
                   "[branch \"x\"]\n\tremote = q\n",
     {"x"}},
    {"EscapesInOtherHeaders",
     coreSection + "[remote \"a\\\\b\"]\n\turl = /tmp/ab\n[branch \"q\\\"uote\"]\n\tremote = o\n[branch "
                   "\"x\"]\n\tremote = o\n",
     {"x", "q\"uote"}},
    {"TheOldFormInLowerCase",
     coreSection + "[branch.x]\n\tremote = origin\n[branch.y]\n\tremote = o\n",
     {"x"}},
    // git's removal of branch.X takes `[branch.X]`, whose settings it reads in lower case.
    {"TheOldFormOfACapital", coreSection + "[branch.X]\n\tremote = origin\n", {"X"}},
    {"TheOldFormOfAMixedCaseName",
     coreSection +
         "[branch.Mixed]\n\tremote = origin\n\tmerge = refs/heads/Mixed\n[branch \"y\"]\n\tremote = o\n"
         "[branch.Mixed]\n\tflag\n",
     {"Mixed", "y"}},
    {"EmptySectionsOfBothForms",
     coreSection + "[branch \"x\"]\n[branch.Y-1]\n# a comment\n[branch \"z\"]\n\tremote = o\n",
     {"x", "Y-1"}},
    {"AByteOrderMarkBeforeOthers", "\xef\xbb\xbf" + coreSection + "[branch \"x\"]\n\tremote = o\n", {"x"}},
    {"ALoneCarriageReturn",
     coreSection + "[branch \"x\"]\n\tremote = a\r \n[branch \"y\"]\n\tremote = c\rd\n",
     {"x"}},
    // Lines far longer than the 1,023 bytes at a time git before 2.39.3 read them in.
    {"LongValues",
     coreSection + "[branch \"x\"]\n" + longLine("\tdescription = ", 1023) + "[branch \"y\"]\n" +
         longLine("\tdescription = ", 200'000).chopped(1) + "[branch \"x\"]\n\tremote = o\n",
     {"x"}},

    {"ABranchSectionInUpperCase",
     coreSection + "[Branch \"x\"]\n\tremote = origin\n",
     {"x"},
     ReadRefused::disagrees},
    {"TheOldFormInOtherCase",
     coreSection + "[branch.Foo]\n\tremote = origin\n",
     {"foo"},
     ReadRefused::disagrees},
    // Whose settings the two sections git reads as one hold can't be told.
    {"TheOldFormBesideAnothersSection",
     coreSection + "[branch \"mixed\"]\n\tremote = a\n[branch.Mixed]\n\tremote = b\n",
     {"Mixed"},
     ReadRefused::disagrees},
    {"TheOldFormOfTwoBranches",
     coreSection + "[branch.AB]\n\tremote = a\n[branch.Ab]\n\tremote = b\n",
     {"AB", "Ab"},
     ReadRefused::disagrees},
    {"AHeaderInsideAContinuedValue",
     coreSection + "[branch \"y\"]\n\tdescription = one\\\n[branch \"x\"]\n\tmerge = refs/heads/y\n",
     {"x"},
     ReadRefused::disagrees},
    // Git removes nothing from a file with a line of 512 KiB or more.
    {"AVeryLongLine",
     coreSection + longLine("\tx = ", 512 * 1024) + "[branch \"x\"]\n\tremote = o\n",
     {"x"},
     ReadRefused::disagrees},
    {"ANameHoldingABracket",
     coreSection + "[branch \"a]b\"]\n\tremote = origin\n",
     {"a]b"},
     ReadRefused::disagrees},
    {"AnEscapedBracketGitTakesForAnother",
     coreSection + "[branch \"a\\]\"]\n\tremote = o\n[branch \"aZ\"]\n\tremote = p\n",
     {"aZ"},
     ReadRefused::disagrees},
    {"AnEscapedBracketWhereTheNameEnds",
     coreSection + "[branch \"ab\\]\"]\n\tremote = o\n[branch \"ab\"]\n\tremote = p\n",
     {"ab"},
     ReadRefused::cantTell},
    {"TwoHeadersOnOneLine",
     coreSection + "[branch \"x\"] [branch \"y\"]\n\tremote = o\n",
     {"x"},
     ReadRefused::disagrees},
    {"AByteOrderMarkBeforeTheirs",
     "\xef\xbb\xbf[branch \"x\"]\n\tremote = o\n" + coreSection,
     {"x"},
     ReadRefused::disagrees},
    {"AnInclude",
     coreSection + "[include]\n\tpath = other.config\n[branch \"x\"]\n\tremote = o\n",
     {"x"},
     ReadRefused::include},
    {"AConditionalInclude",
     coreSection + "[includeIf \"gitdir:/tmp/\"]\n\tpath = other.config\n[branch \"x\"]\n\tremote = o\n",
     {"x"},
     ReadRefused::include},
    {"AnUnclosedQuote",
     coreSection + "[branch \"x\"]\n\tdescription = \"open\n",
     {"x"},
     ReadRefused::gitRefuses},
    {"AnUnknownEscape",
     coreSection + "[branch \"y\"]\n\tdescription = a\\qb\n[branch \"x\"]\n\tremote = o\n",
     {"x"},
     ReadRefused::gitRefuses},
    {"AFormFeedBeforeAKey", coreSection + "[branch \"x\"]\n\f\tremote = o\n", {"x"}, ReadRefused::gitRefuses},
    {"ASpaceBeforeTheClosingBracket",
     coreSection + "[branch \"x\" ]\n\tremote = o\n",
     {"x"},
     ReadRefused::gitRefuses},
    {"ATabInsideAValue",
     coreSection + "[branch \"x\"]\n\tdescription = two\twords\n",
     {"x"},
     ReadRefused::gitsDiffer},
    {"ACarriageReturnInsideAValue",
     coreSection + "[branch \"x\"]\n\tdescription = two\rwords\n",
     {"x"},
     ReadRefused::gitsDiffer},
    {"AValueNotUtf8", coreSection + "[branch \"x\"]\n\tdescription = caf\xe9\n", {"x"}, ReadRefused::notUtf8},
};

// One repository for a suite's cases, whose config each case writes.
template <class Case> class OneRepositorySuite : public ::testing::TestWithParam<Case> {
  protected:
    static void SetUpTestSuite() {
        test::isolateGit();
        s_folder = new QTemporaryDir();
        QDir().mkpath(s_folder->path() + QStringLiteral("/r"));
        test::git(s_folder->path() + QStringLiteral("/r"), {QStringLiteral("init"), QStringLiteral("-q")});
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    static QString repository() { return s_folder->path() + QStringLiteral("/r"); }
    static QString config() { return repository() + QStringLiteral("/.git/config"); }

    static inline QTemporaryDir* s_folder = nullptr;
};

class BranchSectionsAsGit : public OneRepositorySuite<ConfigCase> {};

} // namespace

TEST_P(BranchSectionsAsGit, RemovesWhatGitRemovesAndReadsWhatGitReads) {
    const ConfigCase& c = GetParam();
    test::writeFile(config(), c.config);
    const QSet<QString> branches(c.branches.cbegin(), c.branches.cend());
    const std::optional<BranchSections::Read> read = BranchSections::read(c.config, branches);

    const auto before = gitsList(repository());
    // The branches git's removal finds a section of, an empty one too.
    QSet<QString> sectioned;
    for (const QString& branch : c.branches)
        if (runGitIn(repository(), {QStringLiteral("config"), QStringLiteral("--local"),
                                    QStringLiteral("--remove-section"), QStringLiteral("branch.") + branch})
                .exitCode == 0)
            sectioned.insert(branch);
    const QByteArray removed = bytesAt(config());
    const auto removedList = gitsList(repository());
    const std::optional<BranchSections::Sections> found = BranchSections::sections(c.config, branches);

    switch (c.refused) {
    case ReadRefused::no: {
        ASSERT_TRUE(before) << "git refuses the case's config";
        ASSERT_TRUE(read);
        ASSERT_TRUE(removedList);
        EXPECT_EQ(read->bytes, removed);
        EXPECT_EQ(read->entries, gitsRemoved(*before, *removedList, c.branches));
        EXPECT_EQ(read->sectioned, sectioned);
        // The same found without reading the settings: the lines git took out.
        ASSERT_TRUE(found);
        EXPECT_EQ(found->branches, sectioned);
        EXPECT_EQ(found->entries, read->entries);
        const QByteArrayList lines = c.config.split('\n');
        QByteArray left;
        qsizetype taken = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (taken < found->lines.size() && lines[i] == found->lines[taken])
                ++taken;
            else
                left += lines[i] + (i + 1 < lines.size() ? "\n" : "");
        }
        EXPECT_EQ(taken, found->lines.size());
        EXPECT_EQ(left, removed);
        test::writeFile(config(), read->bytes);
        const auto after = gitsList(repository());
        ASSERT_TRUE(after);
        EXPECT_TRUE(gitsEntries(*after, c.branches).isEmpty());
        return;
    }
    case ReadRefused::gitRefuses:
        EXPECT_FALSE(before) << "git reads it";
        break;
    case ReadRefused::include:
        ASSERT_TRUE(before);
        EXPECT_TRUE(std::any_of(before->cbegin(), before->cend(),
                                [](const auto& entry) { return entry.first.startsWith("include"); }));
        // What git's own removal takes is found all the same, the file's own settings with it.
        ASSERT_TRUE(found && found->entries);
        EXPECT_EQ(*found->entries, gitsEntries(*before, c.branches));
        EXPECT_EQ(found->branches, sectioned);
        break;
    case ReadRefused::disagrees: {
        // What git reads after its own removal is not what it read before less their entries.
        ASSERT_TRUE(before);
        auto others = *before;
        others.removeIf([&c](const auto& entry) {
            return std::any_of(c.branches.cbegin(), c.branches.cend(), [&entry](const QString& branch) {
                const QByteArray prefix = "branch." + branch.toUtf8() + '.';
                return entry.first.startsWith(prefix) && !entry.first.mid(prefix.size()).contains('.');
            });
        });
        const auto after = gitsList(repository());
        ASSERT_TRUE(after);
        EXPECT_NE(*after, others);
        break;
    }
    case ReadRefused::cantTell:
        break;
    case ReadRefused::gitsDiffer:
        // The tab or carriage return, which later versions keep, read as a space.
        ASSERT_TRUE(before);
        EXPECT_EQ(gitsEntries(*before, c.branches).value(c.branches.first()).value(0).value,
                  QStringLiteral("two words"));
        break;
    case ReadRefused::notUtf8: {
        ASSERT_TRUE(before);
        const QByteArray value = before->value(before->size() - 1).second.value_or(QByteArray());
        EXPECT_NE(QString::fromUtf8(value).toUtf8(), value);
        break;
    }
    }
    EXPECT_FALSE(read) << "read the config though git " << int(c.refused);
}

INSTANTIATE_TEST_SUITE_P(Configs, BranchSectionsAsGit, ::testing::ValuesIn(configCases),
                         [](const ::testing::TestParamInfo<ConfigCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(BranchSectionsRead, RefusesWhatItDoesNotTakeOn) {
    const QByteArray section = "[branch \"x\"]\n\tremote = o\n";
    EXPECT_TRUE(BranchSections::read(section, {QStringLiteral("x")}));
    // Past the bound, however plain.
    QByteArray large = section;
    large += QByteArray("# filler\n").repeated(BranchSections::maximumBytes / 9);
    ASSERT_GT(large.size(), BranchSections::maximumBytes);
    EXPECT_FALSE(BranchSections::read(large, {QStringLiteral("x")}));
    // A NUL byte, which git's removal takes for the line's end.
    EXPECT_FALSE(
        BranchSections::read(section + QByteArray("[core]\n\tx = a\0b\n", 17), {QStringLiteral("x")}));
}

namespace {

struct KeyCase {
    const char* name;
    QByteArray config;
    QString branch;
    bool placed = true; // else withKey() gives nothing
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

const KeyCase keyCases[] = {
    {"NoSection", coreSection, QStringLiteral("x")},
    {"NoSectionAndNoFinalNewline", coreSection.chopped(1), QStringLiteral("x")},
    {"AnEmptyFile", "", QStringLiteral("x")},
    {"AfterItsLastEntry", coreSection + "[branch \"x\"]\n\tremote = o\n# c\n\n[branch \"y\"]\n\tremote = p\n",
     QStringLiteral("x")},
    {"InItsLastSection",
     coreSection + "[branch \"x\"]\n\tremote = o\n[core]\n\tz = 1\n[branch \"x\"]\n\tmerge = m\n\n# tail\n",
     QStringLiteral("x")},
    {"AtTheEndWithoutANewline", coreSection + "[branch \"x\"]\n\tremote = o", QStringLiteral("x")},
    {"InAnEmptySection", coreSection + "[branch \"x\"]\n[core]\n\tz = 1\n", QStringLiteral("x")},
    {"InAnEmptySectionAtTheEnd", coreSection + "[branch \"x\"]", QStringLiteral("x")},
    {"AfterAKeyOnItsHeaderLine", coreSection + "[branch \"x\"] remote = o\n[core]\n", QStringLiteral("x")},
    {"AfterAContinuedValue", coreSection + "[branch \"x\"]\n\tnote = one \\\n   two\n[core]\n",
     QStringLiteral("x")},
    {"AfterAnEscapedBackslash", coreSection + "[branch \"x\"]\n\tnote = one\\\\\n[core]\n",
     QStringLiteral("x")},
    {"InTheOldFormInLowerCase", coreSection + "[branch.x]\n\tremote = o\n", QStringLiteral("x")},
    {"CrLfLines", "[core]\r\n\tbare = false\r\n[branch \"x\"]\r\n\tremote = o\r\n", QStringLiteral("x")},
    {"ANameToQuote", coreSection + "[branch \"a\\\"b\"]\n\tremote = o\n", QStringLiteral("a\"b")},
    {"ANameToQuoteWithoutASection", coreSection, QStringLiteral("a\\b\"c")},
    // git adds it to `[branch.X]`, whose settings it reads as x's.
    {"TheOldFormOfACapital", coreSection + "[branch.X]\n\tremote = o\n", QStringLiteral("X"), false},
};

class BranchKeyAsGit : public OneRepositorySuite<KeyCase> {};

} // namespace

// A key with no value lands where `git config --add` puts a key with one, and git reads it as that
// branch's, with no value.
TEST_P(BranchKeyAsGit, GoesWhereGitAddsAKey) {
    const KeyCase& c = GetParam();
    const std::optional<QByteArray> added =
        BranchSections::withKey(c.config, c.branch, QStringLiteral("flag"));
    if (!c.placed) {
        EXPECT_FALSE(added);
        return;
    }
    ASSERT_TRUE(added);
    test::writeFile(config(), c.config);
    ASSERT_EQ(
        runGitIn(repository(),
                 {QStringLiteral("config"), QStringLiteral("--local"), QStringLiteral("--add"),
                  QStringLiteral("branch.") + c.branch + QStringLiteral(".flag"), QStringLiteral("value")})
            .exitCode,
        0);
    QByteArray byGit = bytesAt(config());
    ASSERT_EQ(byGit.count("\tflag = value\n"), 1) << byGit.toStdString();
    byGit.replace("\tflag = value\n", "\tflag\n");
    EXPECT_EQ(*added, byGit);
    test::writeFile(config(), *added);
    const GitRan listed =
        runGitIn(repository(), {QStringLiteral("config"), QStringLiteral("--local"), QStringLiteral("-z"),
                                QStringLiteral("--get-regexp"), QStringLiteral("^branch\\.")});
    EXPECT_EQ(listed.out.split('\0').count("branch." + c.branch.toUtf8() + ".flag"), 1)
        << listed.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Configs, BranchKeyAsGit, ::testing::ValuesIn(keyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                             return std::string(info.param.name);
                         });

namespace {

class BranchSectionsReplace : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        test::writeFile(m_config, m_old);
    }

    QTemporaryDir m_dir;
    QString m_config = m_dir.path() + QStringLiteral("/config");
    QString m_lock = m_config + QStringLiteral(".lock");
    QString m_draft = BranchSections::draftOf(m_lock);
    QByteArray m_old = "[core]\n\tbare = false\n[branch \"x\"]\n\tremote = origin\n";
    QByteArray m_new = "[core]\n\tbare = false\n";
};

mode_t fileMode(const QString& path) {
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

TEST_F(BranchSectionsReplace, KeepsTheModeAndOwner) {
    for (const mode_t mode : {mode_t(0600), mode_t(0664), mode_t(0640)}) {
        SCOPED_TRACE(mode);
        test::writeFile(m_config, m_old);
        ASSERT_EQ(::chmod(QFile::encodeName(m_config).constData(), mode), 0);
        EXPECT_EQ(BranchSections::replace(m_config, m_old, m_new, m_draft), std::nullopt);
        EXPECT_EQ(bytesAt(m_config), m_new);
        EXPECT_EQ(fileMode(m_config), mode);
        EXPECT_FALSE(QFileInfo::exists(m_lock));
        EXPECT_FALSE(QFileInfo::exists(m_draft));
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    test::writeFile(m_config, m_old);
    ASSERT_EQ(::chown(QFile::encodeName(m_config).constData(), 65534, 65534), 0);
    EXPECT_EQ(BranchSections::replace(m_config, m_old, m_new, m_draft), std::nullopt);
    struct stat info{};
    ASSERT_EQ(::lstat(QFile::encodeName(m_config).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
}

TEST_F(BranchSectionsReplace, LeavesTheFileWhereItMayNot) {
    // A lock already there: git's, or a user's; it stays as it was, and is named.
    test::writeFile(m_lock, "theirs");
    EXPECT_EQ(BranchSections::replace(m_config, m_old, m_new, m_draft),
              (BranchSections::Refusal{LeftLocks::busy(m_lock), false}));
    EXPECT_EQ(bytesAt(m_lock), "theirs");
    EXPECT_EQ(bytesAt(m_config), m_old);
    EXPECT_FALSE(QFileInfo::exists(m_draft));
    ASSERT_TRUE(QFile::remove(m_lock));

    // Something at the draft's name: nothing of it is touched.
    test::writeFile(m_draft, "theirs");
    EXPECT_TRUE(BranchSections::replace(m_config, m_old, m_new, m_draft));
    EXPECT_EQ(bytesAt(m_draft), "theirs");
    EXPECT_EQ(bytesAt(m_config), m_old);
    EXPECT_FALSE(QFileInfo::exists(m_lock));
    ASSERT_TRUE(QFile::remove(m_draft));

    // The file changed since it was read, to the same size.
    QByteArray changed = m_old;
    changed.replace("origin", "fork!!");
    test::writeFile(m_config, changed);
    const std::optional<BranchSections::Refusal> why =
        BranchSections::replace(m_config, m_old, m_new, m_draft);
    ASSERT_TRUE(why);
    EXPECT_TRUE(why->why.contains(QStringLiteral("changed"))) << why->why.toStdString();
    EXPECT_FALSE(why->leftToGit);
    EXPECT_EQ(bytesAt(m_config), changed);
    EXPECT_FALSE(QFileInfo::exists(m_lock));
    EXPECT_FALSE(QFileInfo::exists(m_draft));

    // A link at the path, which git would write through, and the file it names.
    const QString target = m_dir.path() + QStringLiteral("/elsewhere");
    test::writeFile(target, m_old);
    ASSERT_TRUE(QFile::remove(m_config));
    ASSERT_TRUE(QFile::link(target, m_config));
    EXPECT_TRUE(BranchSections::replace(m_config, m_old, m_new, m_draft));
    EXPECT_TRUE(QFileInfo(m_config).isSymLink());
    EXPECT_EQ(bytesAt(target), m_old);
    EXPECT_FALSE(QFileInfo::exists(m_lock));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".lock")));

    // A folder.
    ASSERT_TRUE(QFile::remove(m_config));
    ASSERT_TRUE(QDir().mkdir(m_config));
    EXPECT_TRUE(BranchSections::replace(m_config, m_old, m_new, m_draft));
    EXPECT_FALSE(QFileInfo::exists(m_lock));
}

TEST_F(BranchSectionsReplace, LeavesTheFileOnAFullDisk) {
    const QString folder = m_dir.path() + QStringLiteral("/disk");
    test::SmallDisk disk(folder);
    TALLIX_SKIP_UNLESS_MOUNTED(disk);
    const QString config = folder + QStringLiteral("/config");
    const QByteArray old = m_old + QByteArray("# filler\n").repeated(1000);
    test::writeFile(config, old);
    ASSERT_TRUE(test::fillUp(folder + QStringLiteral("/filler")));
    const QString draft = BranchSections::draftOf(config + QStringLiteral(".lock"));
    const std::optional<BranchSections::Refusal> why =
        BranchSections::replace(config, old, m_new + QByteArray(8192, '#'), draft);
    ASSERT_TRUE(why);
    EXPECT_TRUE(why->why.contains(QStringLiteral("No space left on device"))) << why->why.toStdString();
    EXPECT_EQ(bytesAt(config), old);
    EXPECT_FALSE(QFileInfo::exists(config + QStringLiteral(".lock")));
    EXPECT_FALSE(QFileInfo::exists(draft));
}
