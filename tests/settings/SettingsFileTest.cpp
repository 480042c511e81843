#include "core/settings/SettingsFile.h"
#include "core/settings/HUDSettings.h"

#include "support/CapturedWarnings.h"
#include "support/Mounts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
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
