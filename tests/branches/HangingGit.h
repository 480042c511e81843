#pragma once
// A git that does not answer in one repository: asked there for its worktree list (or for
// whatever the given pattern matches), it waits on a FIFO until the test lets it go, and then
// runs the real git. Everything else runs the real git at once.
#include "core/git/GitClient.h"

#include "git/GitTestSupport.h"
#include "support/AwaitTask.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix::test {

// Lets a program waiting to read a line from the FIFO at gate go on; false while none waits
// (opening for writing succeeds only while a reader has it open).
inline bool openGate(const QString& gate) {
    const int opened = ::open(QFile::encodeName(gate).constData(), O_WRONLY | O_NONBLOCK);
    if (opened < 0)
        return false;
    [[maybe_unused]] const ssize_t written = ::write(opened, "go\n", 3);
    ::close(opened);
    return true;
}

// Holds the FIFO at path open for writing from now until it goes: whatever opens it for reading
// goes on at once.
class HeldFifo {
  public:
    HeldFifo() = default;
    explicit HeldFifo(const QString& path, const QByteArray& content = {})
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK)) {
        if (m_fd >= 0 && !content.isEmpty()) [[maybe_unused]]
            const ssize_t written = ::write(m_fd, content.constData(), size_t(content.size()));
    }
    HeldFifo(const HeldFifo&) = delete;
    HeldFifo& operator=(const HeldFifo&) = delete;
    HeldFifo(HeldFifo&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    HeldFifo& operator=(HeldFifo&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~HeldFifo() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isHeld() const { return m_fd >= 0; }

  private:
    int m_fd = -1;
};

// The index of the repository in folder made a FIFO that nothing writes: git waits on it when
// it reads it. Whatever happens, no git is left waiting there once this goes.
class FifoIndex {
  public:
    explicit FifoIndex(const QString& folder) : path(folder + QStringLiteral("/.git/index")) {
        EXPECT_TRUE(QFile::remove(path));
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    FifoIndex(const FifoIndex&) = delete;
    FifoIndex& operator=(const FifoIndex&) = delete;
    ~FifoIndex() { HeldFifo(path, "x"); }

    const QString path;
};

struct HangingGit {
    // Runs whose whole argument line matches the shell pattern.
    static inline const QString worktreeList = QStringLiteral("*' worktree list '*");
    static inline const QString everyCommand = QStringLiteral("*");

    // The script, its FIFO and its marks go into folder. Runs in repository wait (its git
    // folder as git's -C); so do runs in the extra folders (worktrees) and anything inside them.
    // An unarmed git waits nowhere until arm().
    HangingGit(const QString& folder, const QString& repository, const QString& pattern = worktreeList,
               const QStringList& folders = {}, bool armed = true)
        : gate(folder + QStringLiteral("/gate")), arrivals(folder + QStringLiteral("/gate-arrivals")),
          opened(folder + QStringLiteral("/gate-open")), armedMark(folder + QStringLiteral("/gate-armed")) {
        const QString script = folder + QStringLiteral("/hanging-git");
        EXPECT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
        QStringList places{u'\'' + repository + u'\''};
        for (const QString& extra : folders)
            places << u'\'' + extra + u'\'' << u'\'' + extra + QStringLiteral("'/*");
        writeFile(script, QStringLiteral("#!/bin/sh\n"
                                         "[ -e '%6' ] && case \"$2\" in %1)\n"
                                         "  case \"$*\" in %2)\n"
                                         "    echo >> '%3'\n"
                                         "    [ -e '%4' ] || read line < '%5' ;;\n"
                                         "  esac ;;\n"
                                         "esac\n"
                                         "exec /usr/bin/git \"$@\"\n")
                              .arg(places.join(u'|'), pattern, arrivals, opened, gate, armedMark)
                              .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        client = GitClient(script);
        if (armed)
            arm();
    }
    HangingGit(const HangingGit&) = delete;
    HangingGit& operator=(const HangingGit&) = delete;
    // A git still waiting when the test ends is let go.
    ~HangingGit() {
        if (!released)
            open();
    }

    void arm() const { writeFile(armedMark, ""); }

    // How many runs came to the gate so far (a run the scan's cancel killed stays counted).
    int arrived() const {
        QFile file(arrivals);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }

    // Lets every waiting git go on, and none wait from now on; false when none had come to
    // the gate within the bound.
    bool release() {
        const bool came = spinUntil([&] { return arrived() > 0; });
        open();
        return came;
    }

    QString gate;
    QString arrivals;
    QString opened;
    QString armedMark;
    GitClient client{QString()};
    bool released = false;

  private:
    void open() {
        writeFile(opened, "");
        // Each waiting run reads one line; runs that came before the mark was made find theirs too.
        held = HeldFifo(gate, QByteArray("go\n").repeated(256));
        released = true;
    }

    HeldFifo held;
};

} // namespace tallix::test
