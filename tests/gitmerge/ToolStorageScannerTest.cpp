#include "core/git/ToolStorageScanner.h"
#include "core/git/ToolStorageCatalog.h"

#include "git/GitTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallix;
using tallix::test::await;
using tallix::test::writeFile;

namespace tallix {
inline void PrintTo(const ToolStorageEntry& e, std::ostream* os) {
    *os << e.name.toStdString() << " " << e.path.value_or(QStringLiteral("-")).toStdString() << " " << e.bytes
        << " " << rawValue(e.kind).toStdString();
}
} // namespace tallix

namespace {

constexpr qint64 mebibyte = 1024 * 1024;

// Bytes no compressing filesystem can shrink, so du sees their full size.
QByteArray noise(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

struct ToolStorageScannerTest : ::testing::Test {
    // A du that answers from a table of kibibytes by the path's last two components.
    QString fakeDu(const QList<std::pair<const char*, qint64>>& sizes) {
        QString script =
            QStringLiteral("#!/bin/sh\necho \"$3\" >> '%1/du-calls'\ncase \"$3\" in\n").arg(dir.path());
        for (const auto& [suffix, kib] : sizes)
            script += QStringLiteral("  */%1) printf '%2\\t%s\\n' \"$3\";;\n")
                          .arg(QString::fromUtf8(suffix))
                          .arg(kib);
        script += QStringLiteral("  *) printf '4\\t%s\\n' \"$3\";;\nesac\n");
        const QString path = dir.path() + QStringLiteral("/du");
        writeFile(path, script.toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        return path;
    }
    void makeFolders(std::initializer_list<const char*> relative) const {
        for (const char* r : relative)
            QDir().mkpath(home + u'/' + QString::fromUtf8(r));
    }
    QStringList duCalls() const {
        QFile file(dir.path() + QStringLiteral("/du-calls"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QString home = dir.path() + QStringLiteral("/home");
};

} // namespace

TEST_F(ToolStorageScannerTest, OnlyBigRowsThatExistLargestFirst) {
    makeFolders({".npm", ".cursor", ".codex/sessions", ".grok"});
    const QString du = fakeDu(
        {{".npm", 50 * 1024}, {".cursor", 5 * 1024}, {".codex/sessions", 20 * 1024}, {".grok", 20 * 1024}});
    const QList<ToolStorageEntry> entries = await(ToolStorageScanner::scan(home, {}, du));
    EXPECT_EQ(entries, (QList<ToolStorageEntry>{
                           {QStringLiteral("npm cache"), home + QStringLiteral("/.npm"), 50 * mebibyte,
                            ToolStorageKind::rebuildable},
                           {QStringLiteral("Codex sessions"), home + QStringLiteral("/.codex/sessions"),
                            20 * mebibyte, ToolStorageKind::history},
                           {QStringLiteral("Grok Build"), home + QStringLiteral("/.grok"), 20 * mebibyte,
                            ToolStorageKind::review},
                       }));
    // Rows that are not there are not measured.
    EXPECT_EQ(duCalls().size(), 4);
}

TEST_F(ToolStorageScannerTest, CachesInsideTheSharedCacheFolderCountOnce) {
    makeFolders({".cache/pip", ".cache/go-build", ".cache/ms-playwright", ".cache/other"});
    const QString du = fakeDu(
        {{".cache", 100 * 1024}, {"pip", 30 * 1024}, {"go-build", 40 * 1024}, {"ms-playwright", 15 * 1024}});
    const QList<ToolStorageEntry> entries = await(ToolStorageScanner::scan(home, {}, du));
    QHash<QString, qint64> bytes;
    for (const ToolStorageEntry& entry : entries)
        bytes.insert(entry.name, entry.bytes);
    EXPECT_EQ(bytes.value(QStringLiteral("Go build cache")), 40 * mebibyte);
    EXPECT_EQ(bytes.value(QStringLiteral("pip cache")), 30 * mebibyte);
    EXPECT_EQ(bytes.value(QStringLiteral("Playwright browsers")), 15 * mebibyte);
    EXPECT_EQ(bytes.value(QStringLiteral("Shared ~/.cache folder")), 15 * mebibyte);
}

TEST_F(ToolStorageScannerTest, RealDuOnRealFolders) {
    writeFile(home + QStringLiteral("/.cache/pip/wheel"), noise(12 * mebibyte));
    writeFile(home + QStringLiteral("/.cache/misc"), noise(10 * mebibyte + mebibyte / 2));
    writeFile(home + QStringLiteral("/.codex/state_5.sqlite"), noise(11 * mebibyte));
    const QList<ToolStorageEntry> entries = await(ToolStorageScanner::scan(home));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].name, QStringLiteral("pip cache"));
    EXPECT_GE(entries[0].bytes, 12 * mebibyte);
    // A file row, and what is left of ~/.cache once pip's share is taken out.
    EXPECT_EQ(entries[1].name, QStringLiteral("Codex state"));
    EXPECT_EQ(entries[2].name, QStringLiteral("Shared ~/.cache folder"));
    EXPECT_LT(entries[2].bytes, 12 * mebibyte);
}

TEST_F(ToolStorageScannerTest, CancelledOrWithoutAHomeNothingIsMeasured) {
    makeFolders({".claude/projects", ".npm"});
    const QString du = fakeDu({{"projects", 1}});
    CancelToken token;
    token.cancel();
    EXPECT_TRUE(await(ToolStorageScanner::scan(home, token, du)).isEmpty());
    EXPECT_TRUE(await(ToolStorageScanner::scan(QString(), {}, du)).isEmpty());
    EXPECT_TRUE(duCalls().isEmpty());
}

TEST(ToolStorageOrder, ThresholdAndStableOrder) {
    const auto entry = [](const char* name, qint64 bytes) {
        return ToolStorageEntry{QString::fromUtf8(name), std::nullopt, bytes, ToolStorageKind::review};
    };
    const QList<ToolStorageEntry> ordered = ToolStorageScanner::displayOrder(
        {entry("first 20", 20 * mebibyte), entry("exactly 10", 10 * mebibyte),
         entry("just under", 10 * mebibyte - 1), entry("second 20", 20 * mebibyte),
         entry("runtime", 1024 * mebibyte)});
    QStringList names;
    for (const ToolStorageEntry& e : ordered)
        names.append(e.name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("runtime"), QStringLiteral("first 20"),
                                  QStringLiteral("second 20"), QStringLiteral("exactly 10")}));
}

TEST(ToolStorageCatalogRows, NamesAreUniqueAndPathsRelative) {
    QSet<QString> names;
    for (const ToolStorageCatalog::Row& row : ToolStorageCatalog::rows()) {
        EXPECT_FALSE(names.contains(row.name)) << row.name.toStdString();
        names.insert(row.name);
        EXPECT_FALSE(row.relativePath.startsWith(u'/')) << row.name.toStdString();
        EXPECT_FALSE(row.relativePath.startsWith(QStringLiteral("Library/"))) << row.name.toStdString();
    }
    EXPECT_EQ(ToolStorageCatalog::rows().size(), 27);
}
