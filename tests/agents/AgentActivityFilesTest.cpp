#include "core/agents/AgentActivityFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tallix;
namespace Files = tallix::AgentActivityFiles;

namespace {

struct Folder {
    QTemporaryDir dir;

    QString write(const QString& name, const QByteArray& bytes) const {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }
    void append(const QString& path, const QByteArray& bytes) const {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::Append));
        EXPECT_EQ(file.write(bytes), bytes.size());
    }
};

QList<QByteArray> linesOf(const QString& path, qint64 maximumBytes) {
    const std::optional<Files::Tail> tail = Files::tail(path, maximumBytes);
    EXPECT_TRUE(tail);
    return tail ? Files::lines(tail->data, tail->startsMidLine) : QList<QByteArray>{};
}

} // namespace

TEST(AgentActivityFiles, TailAtTheBoundAndOneByteOver) {
    Folder f;
    const QByteArray content = "first\nsecond\nthird\n"; // 19 bytes
    const QString path = f.write("log.jsonl", content);

    const std::optional<Files::Tail> whole = Files::tail(path, content.size());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->data, content);
    EXPECT_FALSE(whole->startsMidLine);
    EXPECT_EQ(Files::lines(whole->data, whole->startsMidLine),
              (QList<QByteArray>{"first", "second", "third"}));

    const std::optional<Files::Tail> cut = Files::tail(path, content.size() - 1);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->data, content.mid(1));
    EXPECT_TRUE(cut->startsMidLine);
    EXPECT_EQ(Files::lines(cut->data, cut->startsMidLine), (QList<QByteArray>{"second", "third"}));

    // The cut falls right after a line feed: the whole line "second" is dropped all the same.
    EXPECT_EQ(linesOf(path, 13), (QList<QByteArray>{"third"}));
    // A bound far larger than the file reads it whole.
    EXPECT_EQ(linesOf(path, 1 << 20).size(), 3);
}

TEST(AgentActivityFiles, LinesSplitAtLineFeedsOnly) {
    const struct {
        const char* name;
        QByteArray bytes;
        bool startsMidLine;
        QList<QByteArray> lines;
    } cases[] = {
        {"empty", "", false, {}},
        {"empty, mid-line", "", true, {}},
        {"only line feeds", "\n\n\n", false, {}},
        {"only line feeds, mid-line", "\n\n", true, {}},
        {"carriage return stays with its line",
         "{\"a\":1}\r\n\n{\"b\":2}",
         false,
         {"{\"a\":1}\r", "{\"b\":2}"}},
        {"leading, repeated and trailing feeds", "\na\n\n\nb\n", false, {"a", "b"}},
        {"no line feed at all", "partial", false, {"partial"}},
        {"the only piece is the cut one", "partial", true, {}},
        {"cut piece dropped", "tail of a line\nnext\nlast", true, {"next", "last"}},
        {"a leading feed does not save the first line", "\nwhole\nnext", true, {"next"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Files::lines(c.bytes, c.startsMidLine), c.lines);
    }
}

TEST(AgentActivityFiles, MissingFileHasNeitherAttributesNorTail) {
    Folder f;
    EXPECT_FALSE(Files::attributes(f.dir.filePath("nothing")));
    EXPECT_FALSE(Files::tail(f.dir.filePath("nothing"), 100));
    EXPECT_FALSE(Files::tail(f.dir.path(), 100)) << "a folder is not a log";
}

TEST(AgentActivityFiles, FifoIsNotReadAndDoesNotBlock) {
    Folder f;
    const QString path = f.dir.filePath("transcript.jsonl");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // Opening a FIFO for reading without a writer would wait forever.
    EXPECT_FALSE(Files::tail(path, 1024));
    const std::optional<Files::Attributes> attributes = Files::attributes(path);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->size, 0u);
}

TEST(AgentActivityFiles, LinkIsFollowedByTailButNotByAttributes) {
    Folder f;
    const QByteArray content = "{\"msg\":\"one\"}\n{\"msg\":\"two\"}\n";
    const QString target = f.write("real.jsonl", content);
    const QString link = f.dir.filePath("unified.jsonl");
    ASSERT_TRUE(QFile::link(target, link));

    const std::optional<Files::Tail> tail = Files::tail(link, 1024);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->data, content);

    const std::optional<Files::Attributes> attributes = Files::attributes(link);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->size, quint64(QFile::encodeName(target).size())) << "the link's own size";
}

TEST(AgentActivityFiles, AttributesKeepNanoseconds) {
    Folder f;
    const QString path = f.write("session.json", "12345");
    const auto setTime = [&](time_t seconds, long nanoseconds) {
        const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    setTime(1'800'000'000, 123'456'789);
    const std::optional<Files::Attributes> first = Files::attributes(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size, 5u);
    EXPECT_EQ(first->modifiedSeconds, 1'800'000'000);
    EXPECT_EQ(first->modifiedNanoseconds, 123'456'789);
    EXPECT_EQ(first->modifiedAt(), QDateTime::fromMSecsSinceEpoch(1'800'000'000'123, Qt::UTC));

    setTime(1'800'000'000, 123'456'790);
    const std::optional<Files::Attributes> second = Files::attributes(path);
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second) << "one nanosecond later is a change";
    EXPECT_EQ(first->modifiedAt(), second->modifiedAt());

    EXPECT_EQ(Files::distantPast(), QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(Files::Attributes{}.modifiedAt(), Files::distantPast());
}

TEST(AgentActivityFiles, FileChangedBetweenAttributesAndTailIsReadAsItNowIs) {
    Folder f;
    const QString path = f.write("log.jsonl", QByteArray(100, 'x') + "\nold\n");
    const std::optional<Files::Attributes> before = Files::attributes(path);
    ASSERT_TRUE(before);

    // Replaced by rename, as tools that rewrite files do.
    const QString replacement = f.write("log.jsonl.tmp", "new\n");
    ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(path).constData()), 0);
    std::optional<Files::Tail> tail = Files::tail(path, 50);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->data, "new\n");
    EXPECT_FALSE(tail->startsMidLine);
    EXPECT_NE(Files::attributes(path), before);

    // Truncated in place.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 2), 0);
    tail = Files::tail(path, 50);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->data, "ne");
}

TEST(AgentActivityFiles, BytesAppendedWhileReadingAreReadToo) {
    Folder f;
    const QString path = f.write("log.jsonl", "aaaa\nbbbb\ncccc\n");
    const std::optional<OutsideFileHandle> file = OutsideFileHandle::open(path, OutsideFile::Links::follow);
    ASSERT_TRUE(file);
    // The end was found at open; the tool writes on before the bytes are read.
    f.append(path, QByteArray(200'000, 'd') + "\n");
    const std::optional<Files::Tail> tail = Files::tail(*file, 10);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->data.size(), 10 + 200'001) << "more than the bound";
    EXPECT_TRUE(tail->data.startsWith("bbbb\ncccc\nddd"));
    EXPECT_TRUE(tail->startsMidLine);
}

TEST(AgentActivityFiles, FileThatNeverEndsIsReadOnlySoFar) {
    // A kernel file: regular, size 0, and hundreds of gigabytes to read.
    const QString endless = QStringLiteral("/proc/self/pagemap");
    if (!OutsideFileHandle::open(endless, OutsideFile::Links::follow))
        GTEST_SKIP() << "no readable " << endless.toStdString();
    Folder f;
    const QString link = f.dir.filePath("transcript.jsonl");
    ASSERT_TRUE(QFile::link(endless, link));
    const std::optional<Files::Tail> tail = Files::tail(link, 1024);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->data.size(), Files::maximumGrowthBytes);
    EXPECT_FALSE(tail->startsMidLine);
}

TEST(AgentActivityFiles, TimeStamps) {
    const auto at = [](qint64 ms) {
        return std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    };
    const qint64 base = QDateTime(QDate(2026, 5, 1), QTime(9, 30), Qt::UTC).toMSecsSinceEpoch();
    const struct {
        const char* text;
        std::optional<QDateTime> date;
    } cases[] = {
        {"2026-05-01T09:30:00Z", at(base)},
        {"2026-05-01T09:30:00.5Z", at(base + 500)},
        {"2026-05-01T09:30:00.123Z", at(base + 123)},
        {"2026-05-01T09:30:00.123456Z", at(base + 123)},    // microseconds, cut
        {"2026-05-01T09:30:00.999999999Z", at(base + 999)}, // nanoseconds, cut, not rounded
        {"2026-05-01T11:30:00+02:00", at(base)},
        {"2026-05-01T04:00:00.250-05:30", at(base + 250)},
        {"2026-05-01 09:30:00Z", std::nullopt},
        {"2026-05-01", std::nullopt},
        {"", std::nullopt},
        {"2026-05-01T09:30:00", std::nullopt},   // no zone
        {"2026-05-01T09:30:00.Z", std::nullopt}, // a point without digits
        {"2026-05-01T09:30:00+0200", std::nullopt},
        {"2026-05-01T09:30:00z", std::nullopt},
        {" 2026-05-01T09:30:00Z", std::nullopt},
        {"2026-05-01T09:30:00Z ", std::nullopt},
        {"2026-02-30T09:30:00Z", std::nullopt},
        {"2026-05-01T24:00:00Z", std::nullopt},
        {"2026-05-01T09:30:00+24:00", std::nullopt},
        {"２026-05-01T09:30:00Z", std::nullopt}, // digits of another script
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Files::timestamp(QString::fromUtf8(c.text)), c.date);
    }
    EXPECT_EQ(Files::timestamp(std::nullopt), std::nullopt);
}
