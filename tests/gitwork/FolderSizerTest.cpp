#include "core/git/FolderSizer.h"

#include "git/GitTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace tallix;
using tallix::test::await;
using tallix::test::writeFile;

namespace {

const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

void fill(const QString& path, qint64 bytes) {
    // Random-ish content, so no file system can store it in less than its size.
    QByteArray data(bytes, Qt::Uninitialized);
    for (qint64 i = 0; i < bytes; ++i)
        data[i] = char((i * 2654435761u) >> 13);
    writeFile(path, data);
}

void makeExecutable(const QString& path) {
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// What the sizer computed before it measured in one run: du of the folder, then du of the
// ignored entries in batches, and the folder total less nested worktrees.
FolderSize twoWalks(const QString& folder, const QStringList& ignored, const QHash<QString, qint64>& nested) {
    FolderSize size;
    const qint64 whole = *await(FolderSizer::bytes(folder, 120s));
    qint64 nestedTotal = 0;
    for (auto it = nested.cbegin(); it != nested.cend(); ++it)
        if (it.key().startsWith(folder + u'/'))
            nestedTotal += it.value();
    size.totalBytes = std::max<qint64>(whole - nestedTotal, 0);
    // Each entry without the "/" git ends a folder's name with.
    const auto at = [&folder](const QString& entry) {
        return entry.endsWith(u'/') ? folder + u'/' + entry.chopped(1) : folder + u'/' + entry;
    };
    QStringList full;
    for (const QString& entry : ignored)
        full.append(at(entry));
    const QHash<QString, qint64> sizes = await(FolderSizer::bytesOfEach(full, 100, 120s));
    for (const QString& entry : ignored) {
        const QString path = at(entry);
        if (!sizes.contains(path))
            continue;
        qint64 amount = sizes.value(path);
        for (auto it = nested.cbegin(); it != nested.cend(); ++it)
            if (it.key() == path || it.key().startsWith(path + u'/'))
                amount -= it.value();
        amount = std::max<qint64>(amount, 0);
        if (const auto name = FolderSizer::cacheName(entry)) {
            size.cacheBytes += amount;
            size.cacheBytesByName[*name] += amount;
        } else {
            size.otherIgnoredBytes += amount;
        }
    }
    size.ignored = ignored;
    size.measuredAt = now;
    return size;
}

struct FolderSizerTest : ::testing::Test {
    QString path(const QString& relative) const { return dir.path() + u'/' + relative; }

    // A du stand-in: sizes in KiB from a table, each call logged; reads names from
    // standard input (--files0-from=-, NUL records with -0) or after "--".
    QString fakeDu(const QMap<QString, qint64>& kibibytes, const QString& extra = {}) {
        QByteArray table;
        for (auto it = kibibytes.cbegin(); it != kibibytes.cend(); ++it) {
            table += QByteArray::number(it.value()) + '\t' + it.key().toUtf8() + '\n';
            // The sizer only asks du about entries that exist.
            if (it.key().startsWith(dir.path()))
                QDir().mkpath(it.key());
        }
        writeFile(path(QStringLiteral("sizes")), table);
        const QString script = path(QStringLiteral("du"));
        writeFile(script, QStringLiteral(R"(#!/bin/bash
printf '%s\n' "$*" >> '%1'
%3
declare -A size
while IFS=$'\t' read -r k p; do size["$p"]=$k; done < '%2'
end=$'\n'; [[ " $* " == *" -0 "* ]] && end='\0'
names=()
if [[ "$*" == *--files0-from=-* ]]; then
  while IFS= read -r -d '' n; do names+=("$n"); done
else
  after=0; for a in "$@"; do [[ $after == 1 ]] && names+=("$a"); [[ $a == -- ]] && after=1; done
fi
status=0
for n in "${names[@]}"; do
  if [[ -n "${size[$n]+x}" ]]; then printf "%s\t%s$end" "${size[$n]}" "$n"
  else echo "du: cannot access '$n'" >&2; status=1; fi
done
exit $status
)")
                              .arg(path(QStringLiteral("calls")), path(QStringLiteral("sizes")), extra)
                              .toUtf8());
        makeExecutable(script);
        return script;
    }
    QStringList calls() const {
        QFile file(path(QStringLiteral("calls")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
};

} // namespace

namespace tallix {
void PrintTo(const FolderSize& s, std::ostream* os) {
    *os << "total=" << s.totalBytes << " cache=" << s.cacheBytes << " other=" << s.otherIgnoredBytes
        << " partial=" << s.isPartial << " byName={";
    for (auto it = s.cacheBytesByName.cbegin(); it != s.cacheBytesByName.cend(); ++it)
        *os << it.key().toStdString() << ":" << it.value() << " ";
    *os << "}";
}
} // namespace tallix

// Only a folder git lists whole under a cache name goes by that name: a file, or a folder of
// another name, in a folder of a cache's name (one git tracks, so it lists what is ignored in it
// one by one) is the user's.
TEST(FolderSizerNames, CacheNameOfAnIgnoredPath) {
    const std::pair<const char*, std::optional<const char*>> cases[] = {
        {"node_modules/", "node_modules"},
        {"packages/web/node_modules/", "node_modules"},
        {"app/build/dist/", "dist"},
        {"src/target/", "target"},
        {"x//.venv/", ".venv"},
        {"node_modules", std::nullopt},
        {"build/local.env", std::nullopt},
        {"deploy/out/credentials.json", std::nullopt},
        {"src/target/notes.txt", std::nullopt},
        {"node_modules/left-pad/", std::nullopt},
        {"/.venv//lib", std::nullopt},
        {"Build/", std::nullopt},
        {".env", std::nullopt},
        {"src/distribution/", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [ignored, name] : cases)
        EXPECT_EQ(FolderSizer::cacheName(QString::fromUtf8(ignored)),
                  name ? std::optional(QString::fromUtf8(*name)) : std::nullopt)
            << ignored;
    EXPECT_EQ(FolderSizer::cacheNames().size(), 27);
}

TEST_F(FolderSizerTest, OneRunAgreesWithTwoWalksOnARealTree) {
    const QString folder = path(QStringLiteral("work"));
    fill(folder + QStringLiteral("/src/main.c"), 40'000);
    fill(folder + QStringLiteral("/node_modules/pkg/index.js"), 200'000);
    fill(folder + QStringLiteral("/web/node_modules/x/y.js"), 100'000);
    fill(folder + QStringLiteral("/build/out.o"), 300'000);
    fill(folder + QStringLiteral("/.env"), 50'000);
    fill(folder + QStringLiteral("/secrets/key"), 120'000);
    // One file, two names: an ignored one and a tracked one. It must count once.
    ASSERT_EQ(::link(QFile::encodeName(folder + QStringLiteral("/secrets/key")).constData(),
                     QFile::encodeName(folder + QStringLiteral("/src/key-copy")).constData()),
              0);
    fill(folder + QStringLiteral("/.worktrees/nested/n.txt"), 60'000);
    // A link to something big outside is a link, not its target.
    fill(path(QStringLiteral("big/blob")), 3'000'000);
    ASSERT_TRUE(QFile::link(path(QStringLiteral("big")), folder + QStringLiteral("/big-link")));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("big")), folder + QStringLiteral("/ignored-link")));

    // As git lists them: a folder whole with its "/"; the link, a folder when git listed it, is a
    // link by the time it is measured.
    const QStringList ignored = {QStringLiteral("node_modules/"), QStringLiteral("web/node_modules/"),
                                 QStringLiteral("build/"),        QStringLiteral(".env"),
                                 QStringLiteral("secrets/"),      QStringLiteral(".worktrees/"),
                                 QStringLiteral("ignored-link/"), QStringLiteral("gone-since-listed/")};
    const qint64 nestedBytes = *await(FolderSizer::bytes(folder + QStringLiteral("/.worktrees/nested"), 20s));
    const QHash<QString, qint64> nested = {{folder + QStringLiteral("/.worktrees/nested"), nestedBytes},
                                           {folder + QStringLiteral("-copy/x"), 1'000'000}};

    const std::optional<FolderSize> measured = await(FolderSizer::measure(folder, ignored, nested, now));
    ASSERT_TRUE(measured.has_value());
    EXPECT_EQ(*measured, twoWalks(folder, ignored, nested));
    EXPECT_FALSE(measured->isPartial);

    // Sanity of the numbers themselves (block sizes vary by file system).
    EXPECT_GE(measured->cacheBytes, 600'000);
    EXPECT_EQ(measured->cacheBytesByName.keys(),
              (QStringList{QStringLiteral("build"), QStringLiteral("node_modules")}));
    EXPECT_GE(measured->otherIgnoredBytes, 170'000); // .env and the key, not the nested worktree
    EXPECT_LT(measured->otherIgnoredBytes, 300'000);
    EXPECT_GE(measured->totalBytes, 810'000);
    EXPECT_LT(measured->totalBytes, 1'500'000); // the big folder behind the links is not in it
}

TEST_F(FolderSizerTest, ComplaintMakesTheSizePartial) {
    const QString folder = path(QStringLiteral("work"));
    fill(folder + QStringLiteral("/a.txt"), 10'000);
    // With a du that complains (as for an unreadable folder) the numbers stay, marked partial.
    const QString complaining = path(QStringLiteral("complaining-du"));
    writeFile(complaining,
              "#!/bin/sh\n/usr/bin/du \"$@\"\necho \"du: cannot read directory 'x'\" >&2\nexit 1\n");
    makeExecutable(complaining);
    const std::optional<FolderSize> exact = await(FolderSizer::measure(folder, {}, {}, now));
    const std::optional<FolderSize> partial =
        await(FolderSizer::measure(folder, {}, {}, now, {}, complaining));
    ASSERT_TRUE(exact && partial);
    EXPECT_FALSE(exact->isPartial);
    EXPECT_TRUE(partial->isPartial);
    EXPECT_EQ(partial->totalBytes, exact->totalBytes);
}

TEST_F(FolderSizerTest, RealUnreadableFolder) {
    const QString folder = path(QStringLiteral("work"));
    fill(folder + QStringLiteral("/a.txt"), 10'000);
    fill(folder + QStringLiteral("/closed/inner/b.txt"), 10'000);
    const std::optional<FolderSize> exact = await(FolderSizer::measure(folder, {}, {}, now));
    ASSERT_TRUE(exact.has_value());
    QFile::setPermissions(folder + QStringLiteral("/closed"), QFileDevice::Permissions());
    DIR* probe = ::opendir(QFile::encodeName(folder + QStringLiteral("/closed")).constData());
    if (probe)
        ::closedir(probe);
    const std::optional<FolderSize> real = await(FolderSizer::measure(folder, {}, {}, now));
    QFile::setPermissions(folder + QStringLiteral("/closed"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (probe)
        GTEST_SKIP() << "running with the right to read any folder; the real unreadable case can't be made";
    ASSERT_TRUE(real.has_value());
    EXPECT_TRUE(real->isPartial);
    EXPECT_LT(real->totalBytes, exact->totalBytes);
}

TEST_F(FolderSizerTest, ArithmeticOfNestedWorktreesAndCaches) {
    const QString f = path(QStringLiteral("f"));
    struct Case {
        const char* name;
        QMap<QString, qint64> kibibytes; // as du reports them in one run: ignored entries first
        QStringList ignored;
        QHash<QString, qint64> nested;
        qint64 total, cache, other;
        QMap<QString, qint64> byName;
    };
    const QList<Case> cases = {
        {"no ignored entries", {{f, 10}}, {}, {}, 10240, 0, 0, {}},
        {"nested worktree inside an ignored folder",
         {{f, 10}, {f + QStringLiteral("/.worktrees"), 2}},
         {QStringLiteral(".worktrees/")},
         {{f + QStringLiteral("/.worktrees/x"), 1024}},
         10240 + 2048 - 1024,
         0,
         1024,
         {}},
        {"a worktree that merely shares the prefix is not nested",
         {{f, 10}},
         {},
         {{f + QStringLiteral("-copy"), 4096}, {f, 4096}},
         10240,
         0,
         0,
         {}},
        {"one cache name from two places",
         {{f, 1}, {f + QStringLiteral("/node_modules"), 2}, {f + QStringLiteral("/web/node_modules"), 1}},
         {QStringLiteral("node_modules/"), QStringLiteral("web/node_modules/")},
         {},
         1024 + 3072,
         3072,
         0,
         {{QStringLiteral("node_modules"), 3072}}},
        {"case matters",
         {{f, 1}, {f + QStringLiteral("/Build"), 1}},
         {QStringLiteral("Build/")},
         {},
         2048,
         0,
         1024,
         {}},
        {"nested worktrees bigger than the folder",
         {{f, 1}},
         {},
         {{f + QStringLiteral("/wt"), 999'999}},
         0,
         0,
         0,
         {}},
        {"the nested worktree is the ignored entry itself",
         {{f, 4}, {f + QStringLiteral("/wt"), 3}},
         {QStringLiteral("wt/")},
         {{f + QStringLiteral("/wt"), 3072}},
         4096,
         0,
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An entry git lists with its "/" is passed to du without: a link put there since is not
        // followed.
        const QString du = fakeDu(c.kibibytes);
        const std::optional<FolderSize> size =
            await(FolderSizer::measure(f, c.ignored, c.nested, now, {}, du));
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(size->totalBytes, c.total);
        EXPECT_EQ(size->cacheBytes, c.cache);
        EXPECT_EQ(size->otherIgnoredBytes, c.other);
        EXPECT_EQ(size->cacheBytesByName, c.byName);
        EXPECT_EQ(size->ignored, c.ignored);
        EXPECT_EQ(size->measuredAt, now);
        EXPECT_FALSE(size->isPartial);
    }
    // Every measurement was one du run.
    EXPECT_EQ(calls().size(), cases.size());
}

TEST_F(FolderSizerTest, FolderThatCannotBeSizedGivesNothing) {
    const QString f = path(QStringLiteral("f"));
    EXPECT_EQ(await(FolderSizer::measure(f, {}, {}, now, {}, fakeDu({}))), std::nullopt);
    EXPECT_EQ(await(FolderSizer::measure(f, {}, {}, now, {}, path(QStringLiteral("no-du")))), std::nullopt);
    EXPECT_EQ(await(FolderSizer::bytes(f, 20s, {}, fakeDu({}))), std::nullopt);
}

TEST_F(FolderSizerTest, ManyPathsInBatches) {
    QMap<QString, qint64> sizes;
    QStringList paths;
    for (int i = 0; i < 250; ++i) {
        const QString p = path(QStringLiteral("e%1").arg(i));
        paths.append(p);
        if (i != 7)
            sizes.insert(p, i);
    }
    const QHash<QString, qint64> result = await(FolderSizer::bytesOfEach(paths, 100, 20s, {}, fakeDu(sizes)));
    EXPECT_EQ(result.size(), 249);
    EXPECT_EQ(result.value(paths[3]), 3 * 1024);
    EXPECT_FALSE(result.contains(paths[7])); // du could not size it
    const QStringList runs = calls();
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0].count(dir.path()), 100);
    EXPECT_EQ(runs[1].count(dir.path()), 100);
    EXPECT_EQ(runs[2].count(dir.path()), 50);
}

TEST_F(FolderSizerTest, OutputLinesThatAreNotSizes) {
    const QString du = path(QStringLiteral("printing-du"));
    writeFile(
        du,
        "#!/bin/sh\nprintf '12\\t/a/b\\nx\\t/c\\nno tab here\\n7\\t\\n\\t/d\\n3\\t/a/b\\n5\\t/e\\tf\\n'\n");
    makeExecutable(du);
    const QHash<QString, qint64> result =
        await(FolderSizer::bytesOfEach({QStringLiteral("/a/b")}, 100, 20s, {}, du));
    const QHash<QString, qint64> expected = {{QStringLiteral("/a/b"), 3 * 1024},
                                             {QStringLiteral("/e\tf"), 5 * 1024}};
    EXPECT_EQ(result, expected);
    EXPECT_EQ(await(FolderSizer::bytes(QStringLiteral("/a/b"), 20s, {}, du)), 12 * 1024);
}

TEST_F(FolderSizerTest, CancelGivesNothing) {
    const QString f = path(QStringLiteral("f"));
    const QString slow = fakeDu({{f, 1}}, QStringLiteral("sleep 30"));
    CancelToken token;
    std::optional<std::optional<FolderSize>> result;
    auto task = [](QString folder, QString du, CancelToken t,
                   std::optional<std::optional<FolderSize>>* out) -> QCoro::Task<void> {
        *out = co_await FolderSizer::measure(folder, {}, {}, now, t, du);
    }(f, slow, token, &result);
    ASSERT_TRUE(tallix::test::spinUntil([&] { return calls().size() == 1; }));
    token.cancel();
    ASSERT_TRUE(tallix::test::spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);

    // Between batches: nothing more is started once cancelled.
    CancelToken cancelled;
    cancelled.cancel();
    EXPECT_TRUE(await(FolderSizer::bytesOfEach({f}, 100, 20s, cancelled, slow)).isEmpty());
    EXPECT_EQ(calls().size(), 1);
}
