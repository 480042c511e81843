#pragma once
// Mount tests clean up after themselves whatever the outcome.
#include "support/AwaitTask.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace tallix::test {

// A field of the mount tables undone from its octal escapes ("\\040" for a space).
inline QByteArray unescapedMountField(const QByteArray& field) {
    QByteArray text;
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QByteArray digits = field.mid(i + 1, 3);
        bool octal = false;
        const int value = digits.size() == 3 ? digits.toInt(&octal, 8) : 0;
        if (field[i] == '\\' && octal) {
            text += char(value);
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

// Detaches every mount below root, as /proc/self/mounts lists them.
inline void unmountEverythingUnder(const QString& root) {
    QFile table(QStringLiteral("/proc/self/mounts"));
    if (!table.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        const QByteArray mountPoint = unescapedMountField(fields[1]);
        if (mountPoint.startsWith(QFile::encodeName(root)))
            ::umount2(mountPoint.constData(), MNT_DETACH);
    }
}

// Binds the folder source at target (mount --bind); 0, or the system's error number (EPERM
// where mounting is not allowed).
inline int bindMount(const QString& source, const QString& target) {
    if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), nullptr,
                MS_BIND, nullptr) != 0)
        return errno;
    return 0;
}

// Mounts a small tmpfs at folder (options as mount takes them, "size=64k"); 0, or the system's
// error number (EPERM where mounting is not allowed).
inline int mountSmallDisk(const QString& folder, const char* options = "size=64k") {
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options) != 0)
        return errno;
    return 0;
}

// A small tmpfs at folder (made first) for as long as it lives: a disk a test can fill. It
// goes, with whatever was mounted under it, when the test ends however it ends. error(): 0, or
// the system's error number (EPERM where mounting is not allowed).
class SmallDisk {
  public:
    explicit SmallDisk(QString folder, const char* options = "size=64k") : m_folder(std::move(folder)) {
        QDir().mkpath(m_folder);
        m_error = mountSmallDisk(m_folder, options);
    }
    ~SmallDisk() {
        if (m_error == 0)
            unmountEverythingUnder(m_folder);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    int error() const { return m_error; }

  private:
    QString m_folder;
    int m_error = 0;
};

// In a test body: skips where mounting is not allowed, fails on any other error.
#define TALLIX_SKIP_UNLESS_MOUNTED(disk)                                                                     \
    if ((disk).error() == EPERM)                                                                             \
        GTEST_SKIP() << "mounting is not allowed here";                                                      \
    ASSERT_EQ((disk).error(), 0) << std::strerror((disk).error())

// A FUSE file system (bindfs, or program, called as bindfs is) showing the folder source at
// target, for as long as it lives. Its daemon is the test's child: stopped (SIGSTOP) it stands for
// a server that no longer answers, killed for one that went away, and what waits on the mount then
// gets an error. Whatever happens, the daemon ends and the mount goes with it, a test process that
// dies included (the daemon, told, unmounts). skipped(): why there is no mount here, empty once
// mounted.
class FuseView {
  public:
    FuseView(const QString& source, const QString& target, const QStringList& options = {},
             const QString& program = {})
        : m_target(target) {
        const QString daemon =
            program.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("bindfs")) : program;
        if (daemon.isEmpty()) {
            m_skipped = QStringLiteral("bindfs is not installed");
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            m_skipped = QStringLiteral("FUSE is not available here (no /dev/fuse)");
            return;
        }
        QStringList arguments{QStringLiteral("-f")};
        if (!options.isEmpty())
            arguments << QStringLiteral("-o") << options.join(u',');
        m_daemon.setProcessChannelMode(QProcess::ForwardedChannels);
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_daemon.start(daemon, arguments << source << target);
        if (!m_daemon.waitForStarted()) {
            m_skipped = QStringLiteral("bindfs did not start");
            return;
        }
        spinUntil([&] { return mounted() || m_daemon.state() == QProcess::NotRunning; });
        if (!mounted())
            m_skipped = QStringLiteral("mounting FUSE file systems is not allowed here");
    }
    ~FuseView() {
        killDaemon();
        unmountEverythingUnder(m_target);
        // Where this user may not unmount by itself, FUSE's own helper does, lazily.
        if (mounted()) {
            QProcess unmount;
            unmount.start(QStringLiteral("fusermount"),
                          {QStringLiteral("-u"), QStringLiteral("-z"), m_target});
            unmount.waitForFinished(60'000);
        }
    }
    FuseView(const FuseView&) = delete;
    FuseView& operator=(const FuseView&) = delete;

    const QString& skipped() const { return m_skipped; }
    qint64 processId() const { return m_daemon.processId(); }

    // Stops the daemon (SIGSTOP), as a server that no longer answers; true once it is stopped.
    bool stopDaemon() {
        const qint64 daemon = m_daemon.processId();
        if (daemon <= 0 || ::kill(pid_t(daemon), SIGSTOP) != 0)
            return false;
        return spinUntil([&] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(daemon));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray fields = stat.readAll();
            const qsizetype end = fields.lastIndexOf(')');
            return end >= 0 && fields.mid(end + 2, 1) == "T";
        });
    }

    // Ends the daemon, stopped or not; false when it would not end.
    bool killDaemon() {
        if (m_daemon.state() == QProcess::NotRunning)
            return true;
        m_daemon.kill();
        return m_daemon.waitForFinished(hangGuardMs);
    }

  private:
    bool mounted() const {
        QFile table(QStringLiteral("/proc/self/mounts"));
        return table.open(QIODevice::ReadOnly) &&
               table.readAll().contains(" " + QFile::encodeName(m_target) + " fuse");
    }

    QString m_target;
    QString m_skipped;
    QProcess m_daemon;
};

// A FUSE view (bindfs, or program) of a temporary folder of its own, for as long as it lives: a
// file system that refuses what FUSE file systems refuse (renames that must replace nothing, files
// of no name), its attributes never cached unless options say otherwise. path(): the view;
// skipped(): why there is none.
class FuseFolder {
  public:
    explicit FuseFolder(const QStringList& options = {QStringLiteral("attr_timeout=0"),
                                                      QStringLiteral("entry_timeout=0")},
                        const QString& program = {})
        : m_files(made(m_dir.path() + QStringLiteral("/files"))),
          m_view(made(m_dir.path() + QStringLiteral("/view"))), m_shown(m_files, m_view, options, program) {}

    const QString& skipped() const { return m_shown.skipped(); }
    const QString& path() const { return m_view; }
    // The folder the view shows.
    const QString& files() const { return m_files; }

  private:
    static QString made(const QString& folder) {
        QDir().mkpath(folder);
        return folder;
    }

    QTemporaryDir m_dir;
    QString m_files;
    QString m_view;
    FuseView m_shown;
};

// Fills the disk that holds file to its last block with that file: a disk as full as people's
// are when they clear worktrees; then gives back pagesLeft pages of 4 KB (the page size of a
// tmpfs). False when the file could not be made.
inline bool fillUp(const QString& file, int pagesLeft = 0) {
    const int fd =
        ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    // The last pages a block would not fit in.
    while (::write(fd, "f", 1) > 0) {
    }
    bool shortened = true;
    if (pagesLeft > 0) {
        const off_t size = ::lseek(fd, 0, SEEK_END);
        const off_t pages = (size + 4095) / 4096 - pagesLeft;
        shortened = pages >= 0 && ::ftruncate(fd, pages * 4096) == 0;
    }
    ::fsync(fd);
    ::close(fd);
    return shortened;
}

} // namespace tallix::test
