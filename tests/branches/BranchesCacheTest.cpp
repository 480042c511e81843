// The cache file: what loads, what is ignored whole, how it is written, and the sweep of
// cleared folders that rides on the first load.
#include "branches/ScannerScene.h"

#include "core/branches/BranchesCacheFile.h"
#include "core/branches/BranchesScanner.h"
#include "core/git/CacheCoding.h"
#include "core/git/clearing/FolderRemoval.h"
#include "core/git/clearing/PendingRemovals.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tallix {
namespace {

using namespace test;

const QByteArray validFile =
    R"({"version":1,"sessionFormat":2,"sessions":{},"repositories":{},"sizes":{},"toolStorage":[]})";

QByteArray edited(const std::function<void(QJsonObject&)>& edit) {
    QJsonObject object = QJsonDocument::fromJson(validFile).object();
    edit(object);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject toolEntry() {
    return ToolStorageEntry{QStringLiteral("Codex"), QStringLiteral("/h/.codex"), 42,
                            ToolStorageKind::history}
        .toJson();
}

// A tool storage measurement taken at the scene's time: reused as it is, not taken again.
void measuredNow(QJsonObject& o) {
    o[QStringLiteral("toolStorageMeasuredAt")] =
        CacheCoding::date(QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC));
}

int modeOf(const QString& path) {
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

struct DecodeCase {
    const char* name;
    QByteArray bytes;
    bool loads;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class CacheDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(CacheDecodeTest, LoadsOnlyWhatIsWhole) {
    EXPECT_EQ(BranchesCacheFile::decoded(GetParam().bytes).has_value(), GetParam().loads);
}

QJsonObject repository(const std::function<void(QJsonObject&)>& edit) {
    QJsonObject object{{QStringLiteral("tips"), QJsonObject{}}};
    edit(object);
    return object;
}

INSTANTIATE_TEST_SUITE_P(
    Files, CacheDecodeTest,
    ::testing::Values(
        DecodeCase{"the smallest whole file", validFile, true},
        DecodeCase{"another version", edited([](QJsonObject& o) { o[QStringLiteral("version")] = 2; }),
                   false},
        DecodeCase{"the version as text", edited([](QJsonObject& o) { o[QStringLiteral("version")] = "1"; }),
                   false},
        DecodeCase{"no sessions", edited([](QJsonObject& o) { o.remove(QStringLiteral("sessions")); }),
                   false},
        DecodeCase{"no repositories",
                   edited([](QJsonObject& o) { o.remove(QStringLiteral("repositories")); }), false},
        DecodeCase{"no sizes", edited([](QJsonObject& o) { o.remove(QStringLiteral("sizes")); }), false},
        DecodeCase{"no tool storage", edited([](QJsonObject& o) { o.remove(QStringLiteral("toolStorage")); }),
                   false},
        DecodeCase{"no measuring time",
                   edited([](QJsonObject& o) { o[QStringLiteral("toolStorage")] = QJsonArray{toolEntry()}; }),
                   true},
        DecodeCase{"a measuring time that is not a date",
                   edited([](QJsonObject& o) { o[QStringLiteral("toolStorageMeasuredAt")] = "today"; }),
                   false},
        DecodeCase{"sizes as a list",
                   edited([](QJsonObject& o) { o[QStringLiteral("sizes")] = QJsonArray{}; }), false},
        DecodeCase{"sessions of an older format are not read", edited([](QJsonObject& o) {
                       o.remove(QStringLiteral("sessionFormat"));
                       o[QStringLiteral("sessions")] = QJsonObject{{QStringLiteral("x"), QJsonObject{}}};
                   }),
                   true},
        DecodeCase{"a broken session entry", edited([](QJsonObject& o) {
                       o[QStringLiteral("sessions")] = QJsonObject{{QStringLiteral("x"), QJsonObject{}}};
                   }),
                   false},
        DecodeCase{"a repository with tips only", edited([](QJsonObject& o) {
                       o[QStringLiteral("repositories")] =
                           QJsonObject{{QStringLiteral("/r/.git"), repository([](QJsonObject&) {})}};
                   }),
                   true},
        DecodeCase{"a repository without tips", edited([](QJsonObject& o) {
                       o[QStringLiteral("repositories")] = QJsonObject{
                           {QStringLiteral("/r/.git"),
                            repository([](QJsonObject& r) { r.remove(QStringLiteral("tips")); })}};
                   }),
                   false},
        DecodeCase{"a tip that is a number", edited([](QJsonObject& o) {
                       o[QStringLiteral("repositories")] =
                           QJsonObject{{QStringLiteral("/r/.git"), repository([](QJsonObject& r) {
                                            r[QStringLiteral("tips")] =
                                                QJsonObject{{QStringLiteral("ab12"), 3}};
                                        })}};
                   }),
                   false},
        DecodeCase{"subjects that are not texts", edited([](QJsonObject& o) {
                       o[QStringLiteral("repositories")] =
                           QJsonObject{{QStringLiteral("/r/.git"), repository([](QJsonObject& r) {
                                            r[QStringLiteral("subjects")] =
                                                QJsonObject{{QStringLiteral("ab12"), 3}};
                                        })}};
                   }),
                   false},
        DecodeCase{"a list at the top", "[" + validFile + "]", false},
        DecodeCase{"a lone number", "1", false}, DecodeCase{"not JSON", QByteArray("\x00\xff{", 3), false},
        DecodeCase{"nested a hundred thousand deep", QByteArray(100000, '[') + QByteArray(100000, ']'),
                   false},
        DecodeCase{"deep nesting inside a member",
                   edited([](QJsonObject&) {}).chopped(1) + ",\"x\":" + QByteArray(100000, '[') +
                       QByteArray(100000, ']') + "}",
                   false}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return "case" + std::to_string(info.index); });

TEST(BranchesCacheFileTest, EverythingComesBackAsItWasWritten) {
    BranchesCacheFile cache;
    cache.sessionFormat = 2;
    SessionLogEntry entry;
    entry.tool = QStringLiteral("Codex");
    entry.folder = QStringLiteral("/r");
    entry.branch = QStringLiteral("b");
    entry.size = 99;
    entry.modifiedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    cache.sessions.insert(QStringLiteral("/logs/a.jsonl"), entry);
    BranchesCacheFile::Repository record;
    record.index = MainBranchIndex{QStringLiteral("abcd"), {{QStringLiteral("p1"), QStringLiteral("c1")}}};
    record.tips.insert(QStringLiteral("ab12"), TipFacts{QStringLiteral("abcd"), 2,
                                                        MergeEvidence::sameChanges(QStringLiteral("c1"), 7)});
    record.subjects = QHash<QString, QString>{{QStringLiteral("ab12"), QStringLiteral("Subject")}};
    record.indexTimeout = BranchesCacheFile::IndexTimeout{QStringLiteral("abcd"), entry.modifiedAt};
    cache.repositories.insert(QStringLiteral("/r/.git"), record);
    cache.repositories.insert(QStringLiteral("/s/.git"), BranchesCacheFile::Repository{});
    FolderSize size;
    size.totalBytes = 1000;
    size.measuredAt = entry.modifiedAt;
    cache.sizes.insert(QStringLiteral("/r"), size);
    cache.toolStorage = {*ToolStorageEntry::fromJson(toolEntry())};
    cache.toolStorageMeasuredAt = entry.modifiedAt;
    EXPECT_EQ(BranchesCacheFile::decoded(cache.encoded()), cache);
    // Absent optionals are left out, never null.
    const QJsonObject s = QJsonDocument::fromJson(cache.encoded())
                              .object()[QStringLiteral("repositories")]
                              .toObject()[QStringLiteral("/s/.git")]
                              .toObject();
    EXPECT_EQ(s.keys(), QStringList{QStringLiteral("tips")});
}

class BranchesCacheTest : public ::testing::Test {
  protected:
    ScannerScene scene;

    QList<ToolStorageEntry> loadedToolStorage() {
        BranchesScanner scanner(scene.environment());
        return await(scanner.toolStorage(false));
    }
};

TEST_F(BranchesCacheTest, AnotherVersionIsIgnoredAndReplacedByVersionOne) {
    writeFile(scene.cacheFile, edited([](QJsonObject& o) {
                  o[QStringLiteral("version")] = 2;
                  o[QStringLiteral("toolStorage")] = QJsonArray{toolEntry()};
              }));
    BranchesScanner scanner(scene.environment());
    EXPECT_TRUE(await(scanner.toolStorage(false)).isEmpty());
    await(scanner.saveAndStop());
    EXPECT_EQ(scene.cacheOnDisk()->version, 1);
}

TEST_F(BranchesCacheTest, SessionsOfAnotherFormatAreDroppedAndTheRestKept) {
    SessionLogEntry entry;
    entry.tool = QStringLiteral("Codex");
    entry.folder = QStringLiteral("/r");
    entry.modifiedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    writeFile(scene.cacheFile, edited([&](QJsonObject& o) {
                  o.remove(QStringLiteral("sessionFormat"));
                  o[QStringLiteral("sessions")] = QJsonObject{{QStringLiteral("/logs/a"), entry.toJson()}};
                  o[QStringLiteral("toolStorage")] = QJsonArray{toolEntry()};
                  measuredNow(o);
              }));
    BranchesScanner scanner(scene.environment());
    EXPECT_EQ(await(scanner.toolStorage(false)).size(), 1);
    await(scanner.saveAndStop());
    const std::optional<BranchesCacheFile> written = scene.cacheOnDisk();
    EXPECT_EQ(written->sessionFormat, 2);
    EXPECT_TRUE(written->sessions.isEmpty());
    EXPECT_EQ(written->toolStorage.size(), 1);
}

TEST_F(BranchesCacheTest, TheFileIsReadOnceAndSavedOnlyOnceLoaded) {
    writeFile(scene.cacheFile, edited([](QJsonObject& o) {
                  o[QStringLiteral("toolStorage")] = QJsonArray{toolEntry()};
                  measuredNow(o);
              }));
    {
        // Never loaded: nothing to save.
        BranchesScanner untouched(scene.environment());
        await(untouched.saveAndStop());
        EXPECT_EQ(scene.cacheOnDisk()->sessionFormat, 2);
        QFile file(scene.cacheFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), edited([](QJsonObject& o) {
                      o[QStringLiteral("toolStorage")] = QJsonArray{toolEntry()};
                      measuredNow(o);
                  }));
    }
    BranchesScanner scanner(scene.environment());
    EXPECT_EQ(await(scanner.toolStorage(false)).size(), 1);
    writeFile(scene.cacheFile, validFile);
    EXPECT_EQ(await(scanner.toolStorage(false)).size(), 1);
}

TEST_F(BranchesCacheTest, ALinkAtTheCachePathIsNeitherReadNorFollowed) {
    const QString target = scene.root + QStringLiteral("/elsewhere.json");
    const QByteArray content = edited([](QJsonObject& o) {
        o[QStringLiteral("toolStorage")] = QJsonArray{toolEntry()};
        measuredNow(o);
    });
    writeFile(target, content);
    QDir().mkpath(QFileInfo(scene.cacheFile).path());
    ASSERT_TRUE(QFile::link(target, scene.cacheFile));
    BranchesScanner scanner(scene.environment());
    EXPECT_TRUE(await(scanner.toolStorage(false)).isEmpty());
    await(scanner.saveAndStop());
    EXPECT_FALSE(QFileInfo(scene.cacheFile).isSymLink());
    EXPECT_TRUE(scene.cacheOnDisk());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);
}

TEST_F(BranchesCacheTest, AFileBeyondTheBoundIsIgnored) {
    QByteArray big = edited([](QJsonObject& o) {
        o[QStringLiteral("toolStorage")] = QJsonArray{toolEntry()};
        measuredNow(o);
    });
    writeFile(scene.cacheFile, big);
    EXPECT_EQ(loadedToolStorage().size(), 1);
    // The same content behind white space, one byte past the bound.
    big.prepend(QByteArray(BranchesCacheFile::maximumFileBytes + 1 - big.size(), ' '));
    writeFile(scene.cacheFile, big);
    EXPECT_TRUE(loadedToolStorage().isEmpty());
}

TEST_F(BranchesCacheTest, WritesArePrivateAndLeaveExistingFoldersAlone) {
    // Folders it makes are the user's alone.
    BranchesScanner first(scene.environment());
    await(first.toolStorage(false));
    await(first.saveAndStop());
    EXPECT_EQ(modeOf(QFileInfo(scene.cacheFile).path()), 0700);
    EXPECT_EQ(modeOf(QFileInfo(QFileInfo(scene.cacheFile).path()).path()), 0700);
    EXPECT_EQ(modeOf(scene.cacheFile), 0600);

    // A file that was wider becomes private; a folder that existed keeps its mode.
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(scene.cacheFile).path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(scene.cacheFile).constData(), 0644), 0);
    BranchesScanner second(scene.environment());
    await(second.toolStorage(false));
    await(second.saveAndStop());
    EXPECT_EQ(modeOf(QFileInfo(scene.cacheFile).path()), 0755);
    EXPECT_EQ(modeOf(scene.cacheFile), 0600);
    // No temporary file is left beside it, only the lock its saves hold.
    EXPECT_EQ(QDir(QFileInfo(scene.cacheFile).path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QFileInfo(scene.cacheFile).fileName(), QStringLiteral("branches-v1.json.lock")}));
}

TEST_F(BranchesCacheTest, FoldersLeftByAClearingAreSweptOncePerProcessAndNeverByAScanner) {
    const QString pendingFile = scene.root + QStringLiteral("/support/pending-removals.json");
    const PendingRemovals pending(pendingFile);
    const auto movedAside = [&](const QString& name) {
        const QString folder = scene.root + u'/' + name;
        writeFile(folder + QStringLiteral("/file.txt"), "x\n");
        const FolderRemoval::MovedFolder moved = *FolderRemoval::moveAside(folder).moved;
        pending.add({moved.path, moved.inode});
        return moved.path;
    };
    auto environment = scene.environment();
    environment.pendingRemovalsFile = pendingFile;
    const QString first = movedAside(QStringLiteral("one"));
    {
        BranchesScanner scanner(environment);
        await(scanner.toolStorage(false));
        await(scanner.scan(false, {}));
        EXPECT_EQ(scanner.currentSnapshot().stuckRemovals, QStringList{first});
    }
    EXPECT_TRUE(QFileInfo::exists(first + QStringLiteral("/file.txt"))) << "swept by a scanner";

    // The launch's run.
    await(pending.finishOnce().result());
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(pending.entries().isEmpty());

    // Noted later in the same process: left to the next start.
    const QString second = movedAside(QStringLiteral("two"));
    await(pending.finishOnce().result());
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_EQ(pending.entries().size(), 1);
}

} // namespace
} // namespace tallix

namespace tallix {

// Saves run on the pool in any order: one that failed is not on disk, so an earlier one still
// lands; one older than a save on disk never does.
TEST(BranchesCacheWrites, AFailedSaveHoldsBackNoEarlierOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("caches/branches-v1.json"));
    const auto onDisk = [&] {
        QFile written(file);
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray("<none>");
    };
    BranchesCacheFile::Writes writes;
    const quint64 first = writes.ask();
    const quint64 second = writes.ask();
    // The later save runs first and fails: a folder stands at the file's place.
    ASSERT_TRUE(QDir().mkpath(file));
    EXPECT_NE(writes.write(second, "second", file), std::nullopt);
    EXPECT_NE(writes.failure(), std::nullopt);
    ASSERT_TRUE(QDir().rmdir(file));
    EXPECT_EQ(writes.write(first, "first", file), std::nullopt);
    EXPECT_EQ(onDisk(), "first");
    EXPECT_EQ(writes.failure(), std::nullopt);

    const quint64 third = writes.ask();
    EXPECT_EQ(writes.write(third, "third", file), std::nullopt);
    EXPECT_EQ(writes.write(second, "second, late", file), std::nullopt);
    EXPECT_EQ(onDisk(), "third");
}

} // namespace tallix
