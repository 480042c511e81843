#include "core/git/ToolStorageEntry.h"
#include "core/git/clearing/DeletionRecord.h"
#include "core/git/merging/MainBranchIndex.h"
#include "core/git/merging/TipFacts.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tallix;

namespace {

QJsonObject object(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

TEST(DeletionRecordCoding, RoundTripAndOptionalKeys) {
    DeletionRecord full{QUuid::createUuid(),
                        QStringLiteral("/r/.git"),
                        QStringLiteral("r"),
                        QStringLiteral("feature"),
                        QStringLiteral("/r-wt"),
                        QStringLiteral("feature"),
                        true,
                        QStringLiteral("abc123"),
                        QStringLiteral("origin/feature"),
                        QDateTime::fromMSecsSinceEpoch(1700000000250, Qt::UTC)};
    EXPECT_EQ(DeletionRecord::fromJson(full.toJson()), full);
    EXPECT_EQ(full.toJson().value(QStringLiteral("id")).toString(),
              full.id.toString(QUuid::WithoutBraces).toUpper());

    DeletionRecord bare = full;
    bare.worktreePath.reset();
    bare.branch.reset();
    bare.tip.reset();
    bare.upstream.reset();
    const QJsonObject written = bare.toJson();
    for (const char* key : {"worktreePath", "branch", "tip", "upstream", "underWay"})
        EXPECT_FALSE(written.contains(QString::fromUtf8(key))) << key;
    EXPECT_EQ(DeletionRecord::fromJson(written), bare);

    // A worktree's own files, kept as bytes whatever they hold, and the names of those not kept.
    DeletionRecord withFiles = full;
    withFiles.worktreeFiles = QMap<QString, QByteArray>{
        {QStringLiteral("config.worktree"), QByteArray("[user]\n\tname = A\n\0\xff", 16)},
        {QStringLiteral("info/sparse-checkout"), QByteArray()}};
    withFiles.worktreeFilesNotKept = {QStringLiteral("info/sparse-checkout")};
    EXPECT_EQ(DeletionRecord::fromJson(withFiles.toJson()), withFiles);
    // None found is said, unlike a record written before they were kept.
    DeletionRecord noFiles = full;
    noFiles.worktreeFiles.emplace();
    EXPECT_EQ(DeletionRecord::fromJson(noFiles.toJson()), noFiles);
    EXPECT_NE(DeletionRecord::fromJson(noFiles.toJson()), full);
    for (const char* key : {"worktreeFiles", "worktreeFilesNotKept", "worktreeRecord"})
        EXPECT_FALSE(written.contains(QString::fromUtf8(key))) << key;
    // Git's folder of the removed worktree, by name and inode (past 32 bits).
    DeletionRecord withRecord = full;
    withRecord.worktreeRecord = StepNote::Made{QStringLiteral("wt1"), 5000000123ULL};
    EXPECT_EQ(DeletionRecord::fromJson(withRecord.toJson()), withRecord);

    // A branch's whole section, a key with no value among it; and its removal still to come.
    DeletionRecord withSettings = full;
    withSettings.settings =
        QList<BranchSetting>{{QStringLiteral("remote"), QStringLiteral("origin")},
                             {QStringLiteral("description"), QStringLiteral("two\nlines")},
                             {QStringLiteral("rebase"), std::nullopt}};
    withSettings.settingsLeft = true;
    EXPECT_EQ(DeletionRecord::fromJson(withSettings.toJson()), withSettings);
    withSettings.settings.emplace();
    EXPECT_EQ(DeletionRecord::fromJson(withSettings.toJson()), withSettings);
    for (const char* key : {"settings", "settingsLeft"})
        EXPECT_FALSE(written.contains(QString::fromUtf8(key))) << key;

    // The clearing run that wrote it, which a record of an earlier build does not name.
    EXPECT_FALSE(written.contains(QStringLiteral("clearing")));
    DeletionRecord ofARun = full;
    ofARun.clearing = QUuid::createUuid();
    EXPECT_EQ(ofARun.toJson().value(QStringLiteral("clearing")).toString(),
              ofARun.clearing->toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(DeletionRecord::fromJson(ofARun.toJson()), ofARun);

    DeletionRecord underWay = full;
    underWay.underWay = true;
    EXPECT_EQ(underWay.toJson().value(QStringLiteral("underWay")), QJsonValue(true));
    EXPECT_EQ(DeletionRecord::fromJson(underWay.toJson()), underWay);
}

TEST(DeletionRecordCoding, MalformedRecordsDoNotDecode) {
    const QJsonObject good =
        object(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","repositoryDirectory":"/r",
        "repositoryName":"r","displayName":"d","branchWasDeleted":false,"deletedAt":1.5})");
    ASSERT_TRUE(DeletionRecord::fromJson(good));
    struct Case {
        const char* name;
        const char* key;
        QJsonValue value;
    };
    const QList<Case> cases = {
        {"braced id", "id", QStringLiteral("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}")},
        {"short id", "id", QStringLiteral("E621E1F8-C36C-495A-93FC")},
        {"date as text", "deletedAt", QStringLiteral("2024-01-01")},
        {"flag as number", "branchWasDeleted", 1},
        {"path as number", "worktreePath", 3},
        {"under way as text", "underWay", QStringLiteral("true")},
        {"missing name", "repositoryName", QJsonValue(QJsonValue::Undefined)},
        {"files as text", "worktreeFiles", QStringLiteral("[user]")},
        {"a file not in base64", "worktreeFiles",
         QJsonObject{{QStringLiteral("config.worktree"), QStringLiteral("*")}}},
        {"names not kept as text", "worktreeFilesNotKept", QStringLiteral("config.worktree")},
        {"settings as text", "settings", QStringLiteral("[branch]")},
        {"a setting without its key", "settings", QJsonArray{QJsonValue(QJsonArray{})}},
        {"a setting's value as a number", "settings", QJsonArray{QJsonArray{QStringLiteral("remote"), 1}}},
        {"a setting of three", "settings",
         QJsonArray{QJsonArray{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}}},
        {"settings left as text", "settingsLeft", QStringLiteral("true")},
        {"a worktree's record as text", "worktreeRecord", QStringLiteral("wt")},
        {"a worktree's record without its inode", "worktreeRecord",
         QJsonObject{{QStringLiteral("record"), QStringLiteral("wt")}}},
        {"a clearing named by no id", "clearing", QStringLiteral("run-1")},
    };
    for (const Case& c : cases) {
        QJsonObject changed = good;
        if (c.value.isUndefined())
            changed.remove(QString::fromUtf8(c.key));
        else
            changed.insert(QString::fromUtf8(c.key), c.value);
        EXPECT_FALSE(DeletionRecord::fromJson(changed)) << c.name;
    }
    // A member of a later build is left out, not a fault.
    QJsonObject later = good;
    later.insert(QStringLiteral("keptByALaterBuild"), QJsonObject{{QStringLiteral("x"), 1}});
    EXPECT_EQ(DeletionRecord::fromJson(later), DeletionRecord::fromJson(good));
    QJsonObject lower = good;
    lower.insert(QStringLiteral("id"), QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    EXPECT_TRUE(DeletionRecord::fromJson(lower));
}

TEST(MergeCacheCoding, IndexAndTipFacts) {
    const MainBranchIndex index{QStringLiteral("base"), {{QStringLiteral("p1"), QStringLiteral("c1")}}};
    EXPECT_EQ(MainBranchIndex::fromJson(index.toJson()), index);
    EXPECT_FALSE(MainBranchIndex::fromJson(object(R"({"baseCommit":"b"})")));
    EXPECT_FALSE(MainBranchIndex::fromJson(object(R"({"baseCommit":"b","commitsByPatchID":{"p":1}})")));

    const TipFacts plain{QStringLiteral("base"), 3, std::nullopt};
    EXPECT_FALSE(plain.toJson().contains(QStringLiteral("merge")));
    EXPECT_EQ(TipFacts::fromJson(plain.toJson()), plain);
    const TipFacts merged{QStringLiteral("base"), 2, MergeEvidence::sameChanges(QStringLiteral("c"), 42)};
    EXPECT_EQ(TipFacts::fromJson(merged.toJson()), merged);
    EXPECT_FALSE(TipFacts::fromJson(object(R"({"baseCommit":"b","ownCommits":1.5})")));
    EXPECT_FALSE(TipFacts::fromJson(object(R"({"baseCommit":"b","ownCommits":1,"merge":{"unknown":{}}})")));
}

TEST(ToolStorageEntryCoding, KindsAndPath) {
    const ToolStorageEntry folder{QStringLiteral("npm cache"), QStringLiteral("/h/.npm"), 52428800,
                                  ToolStorageKind::rebuildable};
    EXPECT_EQ(ToolStorageEntry::fromJson(folder.toJson()), folder);
    const ToolStorageEntry runtime{QStringLiteral("iOS 17.2 simulator runtime"), std::nullopt, 1,
                                   ToolStorageKind::runtime};
    EXPECT_FALSE(runtime.toJson().contains(QStringLiteral("path")));
    EXPECT_EQ(ToolStorageEntry::fromJson(runtime.toJson()), runtime);
    for (const char* kind : {"rebuildable", "history", "runtime", "review"})
        EXPECT_TRUE(
            ToolStorageEntry::fromJson(QJsonObject{{QStringLiteral("name"), QStringLiteral("n")},
                                                   {QStringLiteral("bytes"), 1},
                                                   {QStringLiteral("kind"), QString::fromUtf8(kind)}}))
            << kind;
    EXPECT_FALSE(ToolStorageEntry::fromJson(object(R"({"name":"n","bytes":1,"kind":"Review"})")));
    EXPECT_FALSE(ToolStorageEntry::fromJson(object(R"({"name":"n","bytes":"1","kind":"review"})")));
}
