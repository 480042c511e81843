#include "core/settings/SettingsFile.h"
#include "core/settings/HUDSettings.h"

#include "core/files/FileLock.h"
#include "support/CapturedWarnings.h"
#include "support/CutShortWrite.h"
#include "support/LockHolder.h"
#include "support/Mounts.h"
#include "support/QtTextPrinters.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRect>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

using namespace tallix;

namespace {

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A record whose scale no default has.
const QByteArray storedScale = "[General]\ntallyrig.settings.v1=\"{\\\"scale\\\":2.25}\"\n";

enum class Odd { fifo, lockFifo, folder, link };

struct OddFileCase {
    const char* name;
    Odd kind;
};

void PrintTo(const OddFileCase& c, std::ostream* out) {
    *out << c.name;
}

// A writer on a FIFO: whatever opens it for reading gets a stored record and its end, so code
// that wrongly opens the FIFO reads the record instead of waiting for good. release() lets the
// writer go when nothing did.
class FifoWriter {
  public:
    explicit FifoWriter(const QString& fifo) : m_fifo(QFile::encodeName(fifo)) {
        m_thread = std::thread([path = m_fifo] {
            // A reader that leaves early ends the write with EPIPE, not the test with SIGPIPE.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            [[maybe_unused]] const ssize_t written =
                ::write(fd, storedScale.constData(), size_t(storedScale.size()));
            ::close(fd);
        });
    }
    ~FifoWriter() { release(); }

    // Whether what the writer sent was still there for the test itself.
    bool release() {
        if (!m_thread.joinable())
            return m_unread;
        const int fd = ::open(m_fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_thread.join();
        if (fd >= 0) {
            char buffer[256];
            m_unread = ::read(fd, buffer, sizeof buffer) > 0;
            ::close(fd);
        }
        return m_unread;
    }

  private:
    QByteArray m_fifo;
    std::thread m_thread;
    bool m_unread = false;
};

class SettingsFileOddTest : public ::testing::TestWithParam<OddFileCase> {};

} // namespace

// Disk full: the saved file stays as it was, the change lives on in memory, and the failure is
// said once, until a save works again and writes the change too.
TEST(SettingsFileTest, AFullDiskKeepsTheSavedFileAndSaysWhyOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString disk = dir.filePath(QStringLiteral("config"));
    const tallix::test::SmallDisk smallDisk(disk);
    TALLIX_SKIP_UNLESS_MOUNTED(smallDisk);
    const QString file = disk + QStringLiteral("/Tallix.conf");
    HUDSettings settings(SettingsFile::open(file));
    QSignalSpy said(&settings, &HUDSettings::saveFailureChanged);
    settings.setScale(1.5);
    EXPECT_EQ(settings.saveFailure(), std::nullopt);
    const QByteArray saved = bytesOf(file);
    ASSERT_TRUE(saved.contains("1.5"));
    ASSERT_TRUE(test::fillUp(disk + QStringLiteral("/filler")));

    settings.setScale(2.0);
    settings.setOpacity(0.5);
    settings.setMagnetEnabled(false);
    const QString full = QStringLiteral("Tallix couldn't save this setting: %1.")
                             .arg(QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_EQ(settings.saveFailure(), full);
    EXPECT_EQ(said.count(), 1);
    EXPECT_EQ(settings.scale(), 2.0);
    EXPECT_EQ(bytesOf(file), saved);

    ASSERT_TRUE(QFile::remove(disk + QStringLiteral("/filler")));
    settings.setShowsResetCredits(true);
    EXPECT_EQ(settings.saveFailure(), std::nullopt);
    EXPECT_EQ(said.count(), 2);
    const HUDSettings reread(std::make_shared<QSettings>(file, QSettings::IniFormat));
    EXPECT_EQ(reread.scale(), 2.0);
    EXPECT_EQ(reread.opacity(), 0.5);
    EXPECT_FALSE(reread.magnetEnabled());
}

TEST(SettingsFileTest, ARegularFileOrNoneIsOpened) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Tallix/Tallix.conf"));
    test::Warnings warnings;
    {
        HUDSettings settings(SettingsFile::open(file));
        settings.setScale(1.25);
        EXPECT_EQ(settings.saveFailure(), std::nullopt);
    }
    EXPECT_TRUE(bytesOf(file).contains("1.25"));
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly | QIODevice::Truncate));
    stored.write(storedScale);
    stored.close();
    EXPECT_EQ(HUDSettings(SettingsFile::open(file)).scale(), 2.25);
    EXPECT_TRUE(warnings.lines.isEmpty()) << warnings.lines.join(u'\n').toStdString();
}

TEST_P(SettingsFileOddTest, IsNeverOpenedAndTheDefaultsLastTheRun) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Tallix.conf"));
    const QString lock = file + QStringLiteral(".lock");
    const QString target = dir.filePath(QStringLiteral("elsewhere.conf"));
    QString odd = file;
    std::optional<FifoWriter> writer;
    switch (GetParam().kind) {
    case Odd::fifo:
        ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        writer.emplace(file);
        break;
    case Odd::lockFifo: {
        QFile regular(file);
        ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
        regular.write(storedScale);
        regular.close();
        ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
        writer.emplace(lock);
        odd = lock;
        break;
    }
    case Odd::folder:
        ASSERT_TRUE(QDir().mkpath(file));
        break;
    case Odd::link: {
        QFile linked(target);
        ASSERT_TRUE(linked.open(QIODevice::WriteOnly));
        linked.write(storedScale);
        linked.close();
        ASSERT_TRUE(QFile::link(target, file));
        break;
    }
    }
    const auto leftBehind = [&] {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const QStringList before = leftBehind();
    test::Warnings warnings;

    {
        HUDSettings settings(SettingsFile::open(file));
        EXPECT_EQ(settings.scale(), HUDSettings::Payload().scale);
        settings.setScale(1.75);
        EXPECT_EQ(settings.saveFailure(),
                  QStringLiteral("Tallix couldn't save this setting: %1 is not a regular file.").arg(odd));
        // Another reader of the defaults in the same run sees the change, and is not told again.
        EXPECT_EQ(HUDSettings(SettingsFile::open(file)).scale(), 1.75);
    }
    if (writer)
        EXPECT_TRUE(writer->release()) << "the FIFO was opened";
    EXPECT_EQ(
        warnings.lines,
        QStringList{QStringLiteral("Tallix: %1 is not a regular file, so it was left alone; settings are "
                                   "kept for this run only.")
                        .arg(odd)});
    EXPECT_EQ(leftBehind(), before);
    struct stat info{};
    ASSERT_EQ(::lstat(QFile::encodeName(odd).constData(), &info), 0);
    switch (GetParam().kind) {
    case Odd::fifo:
    case Odd::lockFifo:
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        break;
    case Odd::folder:
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_TRUE(
            QDir(file).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        break;
    case Odd::link:
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        EXPECT_EQ(bytesOf(target), storedScale);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SettingsFileOddTest,
    ::testing::Values(OddFileCase{"AFifo", Odd::fifo}, OddFileCase{"AFifoAtTheLockFilesPlace", Odd::lockFifo},
                      OddFileCase{"AFolder", Odd::folder}, OddFileCase{"ALink", Odd::link}),
    [](const ::testing::TestParamInfo<OddFileCase>& info) { return std::string(info.param.name); });

namespace {

// What a settings file holds, as QSettings reads it: through a path never read before, as QSettings
// keeps what it read of a path.
QMap<QString, QVariant> valuesIn(const QByteArray& bytes) {
    static int reads = 0;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("read-%1.conf").arg(++reads));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    QMap<QString, QVariant> values;
    const QSettings reader(path, QSettings::IniFormat);
    for (const QString& key : reader.allKeys())
        values.insert(key, reader.value(key));
    return values;
}

struct Stored {
    QString key;
    QVariant value;
};

// Every kind of value and key Tallix stores, and some it might.
QList<Stored> everyKind() {
    return {
        {QStringLiteral("tallyrig.settings.v1"),
         QStringLiteral(R"({"scale":2.25,"ids":["a","b"],"text":"a \"quote\", a \\ and =;#"})")},
        {QStringLiteral("plain"), QStringLiteral("text")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("padded"), QStringLiteral("  both ends  ")},
        {QStringLiteral("lines"), QStringLiteral("one\ntwo\r\nthree\ttab")},
        {QStringLiteral("number"), 42},
        {QStringLiteral("negative"), -7},
        {QStringLiteral("fraction"), 0.1},
        {QStringLiteral("flag"), true},
        {QStringLiteral("list"),
         QStringList{QStringLiteral("a"), QStringLiteral("b, c"), QStringLiteral("d=e")}},
        {QStringLiteral("one in a list"), QStringList{QStringLiteral("/home/me/Projects/app")}},
        {QStringLiteral("no list"), QStringList{}},
        {QStringLiteral("bytes"), QByteArray("\x00\x01\xff@ByteArray(", 14)},
        {QStringLiteral("mixed"), QVariantList{1, QStringLiteral("two"), 3.5}},
        {QStringLiteral("when"), QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC)},
        {QStringLiteral("frame"), QRect(1, 2, 300, 400)},
        {QStringLiteral("windowFrames/BranchesWindow"), QByteArray::fromHex("01d9d0cb0003000000000064")},
        {QStringLiteral("deep/er/key"), QStringLiteral("nested")},
        {QStringLiteral("General/inner"), QStringLiteral("not the General section")},
        {QStringLiteral("key with spaces"), QStringLiteral("x")},
        {QStringLiteral("ümlaut/ключ/鍵"), QStringLiteral("wide")},
        {QStringLiteral("semi;colon=equals#hash%percent"), QStringLiteral("odd")},
        {QStringLiteral("Case"), QStringLiteral("upper")},
        {QStringLiteral("case"), QStringLiteral("lower")},
    };
}

// A settings file of 380 keys of every kind: more than three pages of 4 KB, less than what QSettings
// holds back before its last write.
QByteArray largeSettingsFile(const QString& folder) {
    const QString path = folder + QStringLiteral("/large.conf");
    {
        QSettings writer(path, QSettings::IniFormat);
        const QList<Stored> kinds = everyKind();
        for (int i = 0; i < 380; ++i) {
            const Stored& kind = kinds[i % kinds.size()];
            writer.setValue(QStringLiteral("%1/%2").arg(i).arg(kind.key), kind.value);
        }
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint64 freeBytes(const QString& folder) {
    struct statvfs disk{};
    return ::statvfs(QFile::encodeName(folder).constData(), &disk) == 0
               ? quint64(disk.f_bavail) * disk.f_frsize
               : 0;
}

enum class Step { start, change };

struct FullDiskCase {
    int pagesFree;
    Step step;
};

void PrintTo(const FullDiskCase& c, std::ostream* out) {
    *out << c.pagesFree << " pages free, " << (c.step == Step::start ? "a start" : "a change");
}

class SettingsFileFullDiskTest : public ::testing::TestWithParam<FullDiskCase> {};

} // namespace

// What QSettings would write for the same values, byte for byte, and every value reads back.
TEST(SettingsFileTest, TheFileIsWhatQSettingsWouldWriteAndReadsBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Tallix/Tallix.conf"));
    const QString reference = dir.filePath(QStringLiteral("reference.conf"));
    {
        const std::shared_ptr<QSettings> defaults = SettingsFile::open(file);
        QSettings plain(reference, QSettings::IniFormat);
        for (const Stored& stored : everyKind()) {
            defaults->setValue(stored.key, stored.value);
            plain.setValue(stored.key, stored.value);
        }
        EXPECT_EQ(SettingsFile::save(*defaults), std::nullopt);
    }
    const QByteArray written = bytesOf(file);
    EXPECT_EQ(written, bytesOf(reference));
    const QMap<QString, QVariant> values = valuesIn(written);
    EXPECT_EQ(values.size(), everyKind().size());
    const QMap<QString, QVariant> referenceValues = valuesIn(bytesOf(reference));
    for (const Stored& stored : everyKind())
        EXPECT_EQ(values.value(stored.key), referenceValues.value(stored.key)) << stored.key.toStdString();
    // Text, a list and bytes come back as they went.
    for (const Stored& stored : everyKind())
        if (stored.value.typeId() == QMetaType::QString || stored.value.typeId() == QMetaType::QByteArray ||
            stored.key == QStringLiteral("list"))
            EXPECT_EQ(values.value(stored.key), stored.value) << stored.key.toStdString();
}

// A disk with a few pages free and a file larger than them: whatever is saved, the file stays byte
// for byte as it was or is whole with every key, and a failed change is said.
TEST_P(SettingsFileFullDiskTest, TheFileIsAsBeforeOrWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString disk = dir.filePath(QStringLiteral("config"));
    const tallix::test::SmallDisk smallDisk(disk);
    TALLIX_SKIP_UNLESS_MOUNTED(smallDisk);
    const QString file = disk + QStringLiteral("/Tallix.conf");
    const QByteArray before = largeSettingsFile(dir.path());
    ASSERT_GT(before.size(), 3 * 4096);
    ASSERT_LT(before.size(), 16 * 1024);
    {
        QFile stored(file);
        ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
        ASSERT_EQ(stored.write(before), before.size());
    }
    const QMap<QString, QVariant> everyKey = valuesIn(before);
    ASSERT_EQ(everyKey.size(), 380);
    ASSERT_TRUE(test::fillUp(disk + QStringLiteral("/filler"), GetParam().pagesFree));
    ASSERT_EQ(freeBytes(disk), quint64(GetParam().pagesFree) * 4096);

    const auto wholeOrAsBefore = [&](const QMap<QString, QVariant>& expected) {
        const QByteArray now = bytesOf(file);
        if (now == before)
            return true;
        const QMap<QString, QVariant> values = valuesIn(now);
        return values == expected;
    };
    QMap<QString, QVariant> expected = everyKey;
    switch (GetParam().step) {
    case Step::start: {
        // A start writes what it read, one value set again.
        const std::shared_ptr<QSettings> defaults = SettingsFile::open(file);
        defaults->setValue(QStringLiteral("0/tallyrig.settings.v1"),
                           defaults->value(QStringLiteral("0/tallyrig.settings.v1")));
        break;
    }
    case Step::change: {
        HUDSettings settings(SettingsFile::open(file));
        settings.setOpacity(0.5);
        expected.insert(QString::fromLatin1(HUDSettings::storageKey),
                        QString::fromUtf8(*settings.payload().encode()));
        if (bytesOf(file) == before)
            EXPECT_EQ(settings.saveFailure(), QStringLiteral("Tallix couldn't save this setting: %1.")
                                                  .arg(QString::fromLocal8Bit(std::strerror(ENOSPC))));
        break;
    }
    }
    EXPECT_TRUE(wholeOrAsBefore(expected)) << bytesOf(file).size() << " bytes of " << before.size();

    // Room again: the next save writes it whole.
    ASSERT_TRUE(QFile::remove(disk + QStringLiteral("/filler")));
    HUDSettings settings(SettingsFile::open(file));
    settings.setScale(1.5);
    EXPECT_EQ(settings.saveFailure(), std::nullopt);
    const QMap<QString, QVariant> saved = valuesIn(bytesOf(file));
    for (auto it = everyKey.cbegin(); it != everyKey.cend(); ++it)
        EXPECT_EQ(saved.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(HUDSettings(std::make_shared<QSettings>(file, QSettings::IniFormat)).scale(), 1.5);
}

INSTANTIATE_TEST_SUITE_P(PagesFree, SettingsFileFullDiskTest,
                         ::testing::Values(FullDiskCase{0, Step::start}, FullDiskCase{1, Step::start},
                                           FullDiskCase{2, Step::start}, FullDiskCase{3, Step::start},
                                           FullDiskCase{0, Step::change}, FullDiskCase{1, Step::change},
                                           FullDiskCase{2, Step::change}, FullDiskCase{3, Step::change}),
                         [](const ::testing::TestParamInfo<FullDiskCase>& info) {
                             return std::string(info.param.step == Step::start ? "AStartWith"
                                                                               : "AChangeWith") +
                                    std::to_string(info.param.pagesFree) + "PagesFree";
                         });

// Another Tallix with the same home saves its own changes: each keeps the other's, and a key both
// changed holds the last save's value.
TEST(SettingsFileTest, AnotherTallixsChangesAreKept) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Tallix/Tallix.conf"));
    const std::shared_ptr<QSettings> ours = SettingsFile::open(file);
    ours->setValue(QStringLiteral("ours"), 1);
    ours->setValue(QStringLiteral("both"), QStringLiteral("first"));
    ours->setValue(QStringLiteral("theirsToDrop"), QStringLiteral("x"));
    ASSERT_EQ(SettingsFile::save(*ours), std::nullopt);

    // The other one writes the file as QSettings would.
    const QString theirsPath = dir.filePath(QStringLiteral("theirs.conf"));
    ASSERT_TRUE(QFile::copy(file, theirsPath));
    {
        QSettings theirs(theirsPath, QSettings::IniFormat);
        theirs.setValue(QStringLiteral("theirs"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
        theirs.setValue(QStringLiteral("both"), QStringLiteral("theirs"));
        theirs.remove(QStringLiteral("theirsToDrop"));
    }
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::copy(theirsPath, file));

    ours->setValue(QStringLiteral("both"), QStringLiteral("ours, later"));
    ours->setValue(QStringLiteral("more"), 2);
    ASSERT_EQ(SettingsFile::save(*ours), std::nullopt);
    const QMap<QString, QVariant> saved = valuesIn(bytesOf(file));
    EXPECT_EQ(saved, (QMap<QString, QVariant>{
                         {QStringLiteral("ours"), QStringLiteral("1")},
                         {QStringLiteral("theirs"), QStringList{QStringLiteral("a"), QStringLiteral("b")}},
                         {QStringLiteral("both"), QStringLiteral("ours, later")},
                         {QStringLiteral("more"), QStringLiteral("2")}}));
    EXPECT_FALSE(ours->contains(QStringLiteral("theirsToDrop")));
    EXPECT_EQ(SettingsFile::open(file)->value(QStringLiteral("theirs")).toStringList(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

namespace {

// Where the death test's process, started again from the start of the test, keeps its files for
// the test's: named after the test's own process.
QString heldFolderOf(pid_t test) {
    return QDir::tempPath() + QStringLiteral("/tallix-settings-held-%1").arg(test);
}

} // namespace

// Tallix's quit ends the process without letting any QSettings go, each of which would save what
// it holds as it goes: saveHeld writes what every file opened holds all the same.
TEST(SettingsFileTest, SaveHeldWritesEveryFileAtAnEndThatLetsNoSettingsGo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString folder = heldFolderOf(::getpid());
    QDir(folder).removeRecursively();
    const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
    EXPECT_EXIT(
        {
            const QString files = heldFolderOf(::getppid());
            const std::shared_ptr<QSettings> first =
                SettingsFile::open(files + QStringLiteral("/a/Tallix.conf"));
            const std::shared_ptr<QSettings> second =
                SettingsFile::open(files + QStringLiteral("/b/Tallix.conf"));
            first->setValue(QStringLiteral("windowFrames/main"), QStringLiteral("first"));
            second->setValue(QStringLiteral("kept"), 1);
            second->setValue(QStringLiteral("windowFrames/main"), QStringLiteral("second"));
            if (QFile::exists(files))
                ::_exit(4); // saved before: nothing would show that saveHeld wrote it
            const bool written = SettingsFile::saveHeld() == std::nullopt;
            // As Tallix ends: no QSettings goes, nothing else runs.
            ::_exit(written ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(valuesIn(bytesOf(folder + QStringLiteral("/a/Tallix.conf"))),
              (QMap<QString, QVariant>{{QStringLiteral("windowFrames/main"), QStringLiteral("first")}}));
    EXPECT_EQ(valuesIn(bytesOf(folder + QStringLiteral("/b/Tallix.conf"))),
              (QMap<QString, QVariant>{{QStringLiteral("kept"), QStringLiteral("1")},
                                       {QStringLiteral("windowFrames/main"), QStringLiteral("second")}}));
}

// What a save cut short left beside the file goes at the start, under the file's lock; while another
// Tallix holds that lock for good, a change says so and the file stays as it was.
TEST(SettingsFileTest, LeftoversGoUnderTheLockAndAStoppedTallixHoldingItIsSaid) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Tallix.conf"));
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
    stored.write(storedScale);
    stored.close();
    const QString leftover = test::leaveCutShortWrite(file);
    ASSERT_FALSE(leftover.isEmpty());

    test::LockHolder holder(FileLock::besideFile(file));
    ASSERT_TRUE(holder.stop());
    HUDSettings settings(SettingsFile::open(file));
    EXPECT_EQ(settings.scale(), 2.25);
    EXPECT_TRUE(QFile::exists(leftover)) << "perhaps another Tallix's save under way";
    settings.setScale(1.5);
    EXPECT_EQ(
        settings.saveFailure(),
        QStringLiteral("Tallix couldn't save this setting: another Tallix is saving its settings now."));
    EXPECT_EQ(bytesOf(file), storedScale);

    holder.end();
    settings.setScale(1.75);
    EXPECT_EQ(settings.saveFailure(), std::nullopt);
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_EQ(HUDSettings(std::make_shared<QSettings>(file, QSettings::IniFormat)).scale(), 1.75);
}

namespace {

// An environment variable set (or unset, with no value) for as long as it lives.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::optional<QString>& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_saved(qgetenv(name)) {
        if (value)
            qputenv(name, QFile::encodeName(*value));
        else
            qunsetenv(name);
    }
    ~ScopedVariable() {
        if (m_had)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* m_name;
    bool m_had;
    QByteArray m_saved;
};

// How many keys differ and the first few of them; empty when none do.
std::string differences(const QMap<QString, QVariant>& held, const QMap<QString, QVariant>& expected) {
    QSet<QString> keys(held.keyBegin(), held.keyEnd());
    keys.unite(QSet<QString>(expected.keyBegin(), expected.keyEnd()));
    QStringList sorted = keys.values();
    sorted.sort();
    QStringList differing;
    for (const QString& key : sorted)
        if (held.value(key) != expected.value(key))
            differing.append(key + (held.contains(key) ? QString() : QStringLiteral(" (missing)")));
    if (differing.isEmpty())
        return {};
    return QStringLiteral("%1 of %2 keys differ: %3")
        .arg(differing.size())
        .arg(expected.size())
        .arg(differing.mid(0, 5).join(QStringLiteral(", ")))
        .toStdString();
}

QString noSpace() {
    return QString::fromLocal8Bit(std::strerror(ENOSPC));
}

struct CopyDiskCase {
    int pagesFree;      // on the runtime folder's disk
    bool temporaryFull; // and the temporary folder's disk full as well
};

void PrintTo(const CopyDiskCase& c, std::ostream* out) {
    *out << c.pagesFree << " pages free" << (c.temporaryFull ? ", the temporary folder full" : "");
}

class SettingsFileCopyDiskTest : public ::testing::TestWithParam<CopyDiskCase> {};

} // namespace

// The copy QSettings writes is made on a disk of its own (the runtime folder's, else the
// temporary folder's), which fills up too. Through a start, that disk filling up, another reader
// of the defaults that comes and goes, another Tallix's save, a change and a quit: the file is
// whole with every change, or byte for byte as it was with the failure said once; never a copy
// cut short.
TEST_P(SettingsFileCopyDiskTest, TheFileIsAsBeforeOrWholeWithTheChanges) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    const QString temporary = dir.filePath(QStringLiteral("tmp"));
    const test::SmallDisk runtimeDisk(runtime);
    TALLIX_SKIP_UNLESS_MOUNTED(runtimeDisk);
    std::optional<test::SmallDisk> temporaryDisk;
    if (GetParam().temporaryFull) {
        temporaryDisk.emplace(temporary);
        ASSERT_EQ(temporaryDisk->error(), 0);
        ASSERT_TRUE(test::fillUp(temporary + QStringLiteral("/filler")));
    } else {
        ASSERT_TRUE(QDir().mkpath(temporary));
    }
    const QString file = dir.filePath(QStringLiteral("config/Tallix.conf"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("config"))));
    const QByteArray before = largeSettingsFile(dir.path());
    ASSERT_GT(before.size(), 3 * 4096);
    {
        QFile stored(file);
        ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
        ASSERT_EQ(stored.write(before), before.size());
    }
    QMap<QString, QVariant> expected = valuesIn(before);
    ASSERT_EQ(expected.size(), 380);
    const ScopedVariable runtimeVariable("XDG_RUNTIME_DIR", runtime);
    const ScopedVariable temporaryVariable("TMPDIR", temporary);
    const QString frameKey = QStringLiteral("windowFrames/BranchesWindow");
    const QByteArray frame = QByteArray::fromHex("01d9d0cb0003000000000064");

    {
        // A start, then the copy's disk fills up.
        HUDSettings settings(SettingsFile::open(file));
        QSignalSpy said(&settings, &HUDSettings::saveFailureChanged);
        ASSERT_TRUE(test::fillUp(runtime + QStringLiteral("/filler"), GetParam().pagesFree));
        // The window moved: another reader of the defaults keeps its frame and goes.
        SettingsFile::open(file)->setValue(frameKey, frame);
        // Another Tallix saves, on top of what is there.
        const QByteArray theirs = bytesOf(file) + "\n[theirs]\nkey=1\n";
        {
            QFile stored(file);
            ASSERT_TRUE(stored.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(stored.write(theirs), theirs.size());
        }
        settings.setOpacity(0.5);
        expected.insert(frameKey, frame);
        expected.insert(QStringLiteral("theirs/key"), QStringLiteral("1"));
        expected.insert(QString::fromLatin1(HUDSettings::storageKey),
                        QString::fromUtf8(*settings.payload().encode()));
        if (GetParam().temporaryFull) {
            EXPECT_EQ(settings.saveFailure(),
                      QStringLiteral("Tallix couldn't save this setting: %1.").arg(noSpace()));
            EXPECT_EQ(said.count(), 1);
        } else {
            EXPECT_EQ(settings.saveFailure(), std::nullopt);
            EXPECT_EQ(said.count(), 0);
        }
    }
    // Quit.
    const QByteArray after = bytesOf(file);
    if (GetParam().temporaryFull)
        EXPECT_EQ(after, before + "\n[theirs]\nkey=1\n") << after.size() << " bytes";
    else
        EXPECT_EQ(differences(valuesIn(after), expected), "") << after.size() << " bytes";

    // Room again: the next save writes every change kept in memory, and what the other saved.
    ASSERT_TRUE(QFile::remove(runtime + QStringLiteral("/filler")));
    if (temporaryDisk)
        ASSERT_TRUE(QFile::remove(temporary + QStringLiteral("/filler")));
    HUDSettings settings(SettingsFile::open(file));
    settings.setScale(1.5);
    EXPECT_EQ(settings.saveFailure(), std::nullopt);
    expected.insert(QString::fromLatin1(HUDSettings::storageKey),
                    QString::fromUtf8(*settings.payload().encode()));
    EXPECT_EQ(differences(valuesIn(bytesOf(file)), expected), "");
}

INSTANTIATE_TEST_SUITE_P(PagesFree, SettingsFileCopyDiskTest,
                         ::testing::Values(CopyDiskCase{0, false}, CopyDiskCase{1, false},
                                           CopyDiskCase{2, false}, CopyDiskCase{3, false},
                                           CopyDiskCase{0, true}, CopyDiskCase{1, true},
                                           CopyDiskCase{2, true}, CopyDiskCase{3, true}),
                         [](const ::testing::TestParamInfo<CopyDiskCase>& info) {
                             return std::to_string(info.param.pagesFree) + "PagesFree" +
                                    (info.param.temporaryFull ? "AndTheTemporaryFolderFull" : "");
                         });

namespace {

enum class CopyPlace {
    noRuntimeFolder,
    runtimeIsAFile,
    readOnlyRuntime,
    nothingWritable,
    fullTemporary,
    swept
};

struct CopyPlaceCase {
    const char* name;
    CopyPlace place;
    // The reason a save gives, where "<runtime>" stands for the runtime folder; none: it works.
    std::optional<QString> failure;
};

void PrintTo(const CopyPlaceCase& c, std::ostream* out) {
    *out << c.name;
}

class SettingsFileCopyPlaceTest : public ::testing::TestWithParam<CopyPlaceCase> {};

// A small disk nothing can be written to, at folder, for as long as the test's folder lasts.
int mountReadOnlyDisk(const QString& folder) {
    QDir().mkpath(folder);
    return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_RDONLY, "size=64k") == 0
               ? 0
               : errno;
}

} // namespace

// Wherever the copy is made, or cannot be: a save works, or says why and leaves the file byte for
// byte; never a copy that is not whole.
TEST_P(SettingsFileCopyPlaceTest, ASaveWorksOrSaysWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto unmount = qScopeGuard([&] { test::unmountEverythingUnder(dir.path()); });
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    const QString temporary = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QDir().mkpath(temporary));
    std::optional<QString> runtimeVariable = runtime;
    switch (GetParam().place) {
    case CopyPlace::noRuntimeFolder:
        runtimeVariable.reset();
        break;
    case CopyPlace::runtimeIsAFile: {
        runtimeVariable = dir.filePath(QStringLiteral("runtime-file"));
        QFile file(*runtimeVariable);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        break;
    }
    case CopyPlace::readOnlyRuntime: {
        const int error = mountReadOnlyDisk(runtime);
        if (error == EPERM)
            GTEST_SKIP() << "mounting is not allowed here";
        ASSERT_EQ(error, 0) << std::strerror(error);
        break;
    }
    case CopyPlace::nothingWritable: {
        const int error = mountReadOnlyDisk(runtime);
        if (error == EPERM)
            GTEST_SKIP() << "mounting is not allowed here";
        ASSERT_EQ(error, 0) << std::strerror(error);
        ASSERT_EQ(mountReadOnlyDisk(temporary), 0);
        break;
    }
    case CopyPlace::fullTemporary: {
        runtimeVariable.reset();
        const int error = test::mountSmallDisk(temporary);
        if (error == EPERM)
            GTEST_SKIP() << "mounting is not allowed here";
        ASSERT_EQ(error, 0) << std::strerror(error);
        ASSERT_TRUE(test::fillUp(temporary + QStringLiteral("/filler")));
        break;
    }
    case CopyPlace::swept:
        break;
    }
    const QString file = dir.filePath(QStringLiteral("config/Tallix.conf"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("config"))));
    {
        QFile stored(file);
        ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
        stored.write(storedScale);
    }
    const ScopedVariable runtimeGuard("XDG_RUNTIME_DIR", runtimeVariable);
    const ScopedVariable temporaryGuard("TMPDIR", temporary);

    HUDSettings settings(SettingsFile::open(file));
    EXPECT_EQ(settings.scale(), 2.25);
    if (GetParam().place == CopyPlace::swept) {
        settings.setScale(1.25);
        ASSERT_EQ(settings.saveFailure(), std::nullopt);
        // Another Tallix takes this one's copies folder for one a process that ended left.
        const QStringList folders =
            QDir(runtime).entryList({QStringLiteral("tallix-settings-*")}, QDir::Dirs);
        ASSERT_EQ(folders.size(), 1);
        ASSERT_TRUE(QDir(runtime + u'/' + folders.first()).removeRecursively());
    }
    settings.setScale(1.5);
    if (const std::optional<QString> failure = GetParam().failure) {
        EXPECT_EQ(settings.saveFailure(),
                  QStringLiteral("Tallix couldn't save this setting: %1.")
                      .arg(QString(*failure).replace(QStringLiteral("<runtime>"), runtime)));
        EXPECT_EQ(bytesOf(file), storedScale);
    } else {
        EXPECT_EQ(settings.saveFailure(), std::nullopt);
        EXPECT_EQ(HUDSettings(std::make_shared<QSettings>(file, QSettings::IniFormat)).scale(), 1.5);
    }
    // No copy is left behind.
    for (const QString& root : {runtime, temporary})
        for (const QString& folder : QDir(root).entryList({QStringLiteral("tallix-settings-*")}, QDir::Dirs))
            EXPECT_TRUE(
                QDir(root + u'/' + folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                << folder.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Places, SettingsFileCopyPlaceTest,
    ::testing::Values(CopyPlaceCase{"NoRuntimeFolder", CopyPlace::noRuntimeFolder, std::nullopt},
                      CopyPlaceCase{"ARuntimeFolderThatIsAFile", CopyPlace::runtimeIsAFile, std::nullopt},
                      CopyPlaceCase{"AReadOnlyRuntimeFolder", CopyPlace::readOnlyRuntime, std::nullopt},
                      CopyPlaceCase{"NothingWritable", CopyPlace::nothingWritable,
                                    QStringLiteral("<runtime>: ") +
                                        QString::fromLocal8Bit(std::strerror(EROFS))},
                      CopyPlaceCase{"NoRuntimeFolderAndAFullTemporaryFolder", CopyPlace::fullTemporary,
                                    QString::fromLocal8Bit(std::strerror(ENOSPC))},
                      CopyPlaceCase{"TheCopiesFolderSweptByAnother", CopyPlace::swept, std::nullopt}),
    [](const ::testing::TestParamInfo<CopyPlaceCase>& info) { return std::string(info.param.name); });
