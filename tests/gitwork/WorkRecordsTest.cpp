#include "core/git/FolderSize.h"
#include "core/git/MergeEvidence.h"
#include "core/git/SessionLogEntry.h"
#include "core/git/WorkProcess.h"
#include "core/git/WorkSessionSummary.h"
#include "support/AwaitTask.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace tallix;

namespace {

QJsonObject parse(const char* json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.object();
}

const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

SessionLogEntry entry(const char* tool, double secondsSince2001, std::optional<QString> branch = std::nullopt,
                      std::optional<QString> title = std::nullopt) {
    return {QString::fromUtf8(tool),
            QStringLiteral("/src/app"),
            std::move(branch),
            10,
            reference.addMSecs(qint64(secondsSince2001 * 1000)),
            std::move(title)};
}

} // namespace

TEST(MergeEvidenceCoding, RoundTripsAndRefusesAmbiguity) {
    const QList<MergeEvidence> values = {MergeEvidence::mergeCommit(), MergeEvidence::sameCommits(),
                                         MergeEvidence::sameChanges(QStringLiteral("abc123"), std::nullopt),
                                         MergeEvidence::sameChanges(QStringLiteral("abc123"), 42)};
    for (const MergeEvidence& value : values)
        EXPECT_EQ(MergeEvidence::fromJson(value.toJson()), value);
    EXPECT_EQ(values[2].toJson(), parse(R"({"sameChanges": {"commit": "abc123"}})"));
    EXPECT_EQ(values[3].toJson(), parse(R"({"sameChanges": {"commit": "abc123", "pullRequest": 42}})"));
    EXPECT_EQ(values[0].toJson(), parse(R"({"mergeCommit": {}})"));
    EXPECT_NE(values[2], values[3]);

    EXPECT_EQ(MergeEvidence::fromJson(parse(R"({"mergeCommit": {}, "extra": 1})")),
              MergeEvidence::mergeCommit());
    const char* refused[] = {
        R"({"mergeCommit": {}, "sameCommits": {}})",
        R"({})",
        R"({"somethingElse": {}})",
        R"({"mergeCommit": true})",
        R"({"sameChanges": {}})",
        R"({"sameChanges": {"commit": 7}})",
        R"({"sameChanges": {"commit": "a", "pullRequest": "42"}})",
        R"({"sameChanges": {"commit": "a", "pullRequest": 4.5}})",
    };
    for (const char* json : refused)
        EXPECT_EQ(MergeEvidence::fromJson(parse(json)), std::nullopt) << json;
}

TEST(FolderSizeCoding, RoundTripsAndNeedsEveryKey) {
    FolderSize size;
    size.totalBytes = 5'000'000'000;
    size.cacheBytes = 3072;
    size.cacheBytesByName = {{QStringLiteral("node_modules"), 3072}};
    size.ignored = {QStringLiteral("node_modules/"), QStringLiteral(".env")};
    size.ignoredLook.entries.insert(QStringLiteral(".env"), IgnoredEntry{1, 100, 1'765'000'000'123'456'789});
    size.otherIgnoredBytes = 100;
    size.measuredAt = reference.addSecs(700'000'000).addMSecs(250);
    EXPECT_EQ(FolderSize::fromJson(size.toJson()), size);
    EXPECT_FALSE(size.toJson().contains(QStringLiteral("partial")));
    EXPECT_DOUBLE_EQ(size.toJson().value(QStringLiteral("measuredAt")).toDouble(), 700'000'000.25);

    FolderSize partial = size;
    partial.isPartial = true;
    EXPECT_EQ(FolderSize::fromJson(partial.toJson()), partial);

    const QJsonObject complete = size.toJson();
    for (const QString& key : complete.keys()) {
        // Not written by earlier builds: read below, and in IgnoredEntries.ACachedSizeKeepsItsLook.
        if (key == QStringLiteral("ignoredLook") || key == QStringLiteral("ignoredAsListed"))
            continue;
        QJsonObject missing = complete;
        missing.remove(key);
        EXPECT_EQ(FolderSize::fromJson(missing), std::nullopt) << key.toStdString();
    }
    QJsonObject fractional = complete;
    fractional.insert(QStringLiteral("totalBytes"), 1.5);
    EXPECT_EQ(FolderSize::fromJson(fractional), std::nullopt);
    QJsonObject badName = complete;
    badName.insert(QStringLiteral("cacheBytesByName"),
                   QJsonObject{{QStringLiteral("x"), QStringLiteral("1")}});
    EXPECT_EQ(FolderSize::fromJson(badName), std::nullopt);

    // The folder it was measured in, whose numbers fill 64 bits: optional, as earlier builds
    // neither write nor read it.
    FolderSize ofFolder = size;
    ofFolder.folder = FolderSize::Folder{0xfd01, 0xffff'ffff'ffff'fff1, 1'765'000'000'123'456'789};
    const QJsonObject withFolder = ofFolder.toJson();
    EXPECT_EQ(FolderSize::fromJson(withFolder), ofFolder);
    QJsonObject unstamped = withFolder;
    unstamped.remove(QStringLiteral("folder"));
    EXPECT_EQ(FolderSize::fromJson(unstamped), size);
    // Missing, a number, a signed device or inode, not decimal.
    for (const QString& key : withFolder.value(QStringLiteral("folder")).toObject().keys())
        for (const QJsonValue& bad : {QJsonValue(), QJsonValue(12), QJsonValue(QStringLiteral("+1")),
                                      QJsonValue(QStringLiteral("1x"))}) {
            QJsonObject stamp = withFolder.value(QStringLiteral("folder")).toObject();
            if (bad.isNull())
                stamp.remove(key);
            else
                stamp.insert(key, bad);
            QJsonObject broken = withFolder;
            broken.insert(QStringLiteral("folder"), stamp);
            if (key != QStringLiteral("changedNs") || bad != QJsonValue(QStringLiteral("+1")))
                EXPECT_EQ(FolderSize::fromJson(broken), std::nullopt) << key.toStdString();
        }
    QJsonObject notAnObject = withFolder;
    notAnObject.insert(QStringLiteral("folder"), QStringLiteral("12"));
    EXPECT_EQ(FolderSize::fromJson(notAnObject), std::nullopt);

    // Its birth time where the file system keeps one: optional too, and written as the others.
    FolderSize born = ofFolder;
    born.folder->bornNs = 1'764'000'000'000'000'001;
    const QJsonObject withBirth = born.toJson();
    EXPECT_EQ(FolderSize::fromJson(withBirth), born);
    for (const QJsonValue& bad : {QJsonValue(12), QJsonValue(QStringLiteral("1x"))}) {
        QJsonObject stamp = withBirth.value(QStringLiteral("folder")).toObject();
        stamp.insert(QStringLiteral("bornNs"), bad);
        QJsonObject broken = withBirth;
        broken.insert(QStringLiteral("folder"), stamp);
        EXPECT_EQ(FolderSize::fromJson(broken), std::nullopt);
    }
}

// A size holds for the very folder it was measured in: a folder made where it was, which a file
// system often gives the freed inode, is another wherever a birth time tells them apart.
TEST(FolderSizeStamp, HoldsOnlyForTheFolderItWasMeasuredIn) {
    FileStamp measured;
    measured.exists = true;
    measured.mode = S_IFDIR | 0755;
    measured.device = 0xfd01;
    measured.inode = 42;
    measured.changedNs = 1000;
    measured.bornNs = 500;
    FolderSize size;
    size.folder = FolderSize::Folder::of(measured);

    struct Case {
        const char* name;
        std::function<void(FileStamp&)> change;
        bool same;
        bool holds;
    };
    const Case cases[] = {
        {"unchanged", [](FileStamp&) {}, true, true},
        {"an entry added inside", [](FileStamp& s) { s.changedNs = 2000; }, true, false},
        {"another inode", [](FileStamp& s) { s.inode = 43; }, false, false},
        {"another disk", [](FileStamp& s) { s.device = 0xfd02; }, false, false},
        {"made again at the same inode",
         [](FileStamp& s) {
             s.bornNs = 1500;
             s.changedNs = 1500;
         },
         false, false},
        {"no birth time kept", [](FileStamp& s) { s.bornNs = 0; }, true, true},
        {"a file now", [](FileStamp& s) { s.mode = S_IFREG | 0644; }, false, false},
        {"gone", [](FileStamp& s) { s = FileStamp(); }, false, false},
    };
    for (const Case& c : cases) {
        FileStamp now = measured;
        c.change(now);
        EXPECT_EQ(size.isOf(now), c.same) << c.name;
        EXPECT_EQ(size.holdsFor(now), c.holds) << c.name;
    }
    // A size of an earlier build knows no birth time.
    FolderSize earlier = size;
    earlier.folder->bornNs = 0;
    EXPECT_TRUE(earlier.holdsFor(measured));
}

// The stamp of a folder removed and made again at its place, on this machine's file system.
TEST(FolderSizeStamp, AFolderMadeAgainAtItsPlaceIsAnother) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString folder = scratch.filePath(QStringLiteral("wt"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const FileStamp first = FileStamp::of(folder);
    if (first.bornNs == 0)
        GTEST_SKIP() << "this file system keeps no birth times";
    FolderSize size;
    size.folder = FolderSize::Folder::of(first);
    // File times come from a clock that ticks every few milliseconds: a folder made again within
    // the same tick would be born at the same time.
    const QString probe = scratch.filePath(QStringLiteral("probe"));
    ASSERT_TRUE(test::spinUntil([&] {
        QDir().rmdir(probe);
        return QDir().mkdir(probe) && FileStamp::of(probe).bornNs > first.bornNs;
    }));
    // Made again until the inode comes back (ext4 and tmpfs usually give it at once).
    for (int tries = 0; tries < 50; ++tries) {
        ASSERT_TRUE(QDir().rmdir(folder));
        ASSERT_TRUE(QDir().mkdir(folder));
        const FileStamp again = FileStamp::of(folder);
        EXPECT_FALSE(size.isOf(again))
            << "inode " << again.inode << (again.inode == first.inode ? " (reused)" : "");
        if (again.inode == first.inode)
            return;
    }
}

TEST(SessionLogEntryCoding, RoundTripsAndLeavesOutAbsentFields) {
    const SessionLogEntry full =
        entry("Codex", 760'000'000.5, QStringLiteral("feature"), QStringLiteral("Fix it"));
    EXPECT_EQ(SessionLogEntry::fromJson(full.toJson()), full);
    EXPECT_DOUBLE_EQ(full.toJson().value(QStringLiteral("modifiedAt")).toDouble(), 760'000'000.5);

    const std::optional<SessionLogEntry> bare =
        SessionLogEntry::fromJson(parse(R"({"tool": "Cursor", "folder": "/w", "size": 0, "modifiedAt": 0})"));
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->branch, std::nullopt);
    EXPECT_EQ(bare->title, std::nullopt);
    EXPECT_EQ(bare->modifiedAt, reference);
    const QJsonObject again = bare->toJson();
    EXPECT_FALSE(again.contains(QStringLiteral("branch")));
    EXPECT_FALSE(again.contains(QStringLiteral("title")));

    EXPECT_TRUE(SessionLogEntry::fromJson(parse(
        R"({"tool": "Codex", "folder": "/w", "size": 1, "modifiedAt": 1, "branch": null, "other": 1})")));
    const char* refused[] = {
        R"({"folder": "/w", "size": 1, "modifiedAt": 1})",
        R"({"tool": "Codex", "size": 1, "modifiedAt": 1})",
        R"({"tool": "Codex", "folder": "/w", "modifiedAt": 1})",
        R"({"tool": "Codex", "folder": "/w", "size": 1})",
        R"({"tool": "Codex", "folder": "/w", "size": -1, "modifiedAt": 1})",
        R"({"tool": "Codex", "folder": "/w", "size": 1.5, "modifiedAt": 1})",
        R"({"tool": "Codex", "folder": "/w", "size": 1, "modifiedAt": "2024-01-01"})",
        R"({"tool": 3, "folder": "/w", "size": 1, "modifiedAt": 1})",
        R"({"tool": "Codex", "folder": "/w", "size": 1, "modifiedAt": 1, "title": 5})",
    };
    for (const char* json : refused)
        EXPECT_EQ(SessionLogEntry::fromJson(parse(json)), std::nullopt) << json;

    SessionLogEntry other = full;
    other.size = 11;
    EXPECT_NE(other, full);
}

TEST(WorkSessionSummaryFrom, CountsEveryEntryAndTitlesFromFittingOnes) {
    const WorkSessionSummary none = WorkSessionSummary::from({}, QStringLiteral("main"));
    EXPECT_EQ(none, WorkSessionSummary{});

    struct Case {
        const char* name;
        QList<SessionLogEntry> entries;
        std::optional<QString> branch;
        std::optional<QString> title;
    };
    const QString feature = QStringLiteral("feature");
    const QList<Case> cases = {
        {"newer title on another branch is passed over",
         {entry("Codex", 100, feature, QStringLiteral("old here")),
          entry("Codex", 200, QStringLiteral("other"), QStringLiteral("elsewhere"))},
         feature,
         QStringLiteral("old here")},
        {"an entry without a branch fits",
         {entry("Codex", 100, std::nullopt, QStringLiteral("anywhere")),
          entry("Codex", 200, QStringLiteral("other"), QStringLiteral("elsewhere"))},
         feature,
         QStringLiteral("anywhere")},
        {"no row branch: the newest title wins",
         {entry("Codex", 100, feature, QStringLiteral("a")),
          entry("Codex", 200, QStringLiteral("other"), QStringLiteral("b"))},
         std::nullopt,
         QStringLiteral("b")},
        {"equal times: the earlier entry wins",
         {entry("Codex", 100, feature, QStringLiteral("first")),
          entry("Claude Code", 100, feature, QStringLiteral("second"))},
         feature,
         QStringLiteral("first")},
        {"untitled newest entry gives no title", {entry("Codex", 300)}, feature, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkSessionSummary::from(c.entries, c.branch).title, c.title) << c.name;

    const WorkSessionSummary summary =
        WorkSessionSummary::from({entry("Codex", 100, feature, QStringLiteral("t")), entry("Claude Code", 50),
                                  entry("Codex", 300, QStringLiteral("x"))},
                                 feature);
    EXPECT_EQ(summary.count, 3);
    EXPECT_EQ(summary.tools, (QStringList{QStringLiteral("Claude Code"), QStringLiteral("Codex")}));
    EXPECT_EQ(summary.lastActiveAt, reference.addSecs(300)); // the untitled, other-branch entry still counts
    EXPECT_EQ(summary.title, QStringLiteral("t"));
}

TEST(WorkProcessRecord, EqualOnlyWhenEveryFieldIs) {
    const WorkProcess a{7,      QStringLiteral("node"),         QStringLiteral("/w"), 1024, std::nullopt,
                        {3000}, QStringLiteral("/usr/bin/node")};
    WorkProcess b = a;
    EXPECT_EQ(a, b);
    b.ports = {3000, 3001};
    EXPECT_NE(a, b);
}
