#pragma once
// A git that does not answer in one repository: asked there for its worktree list (or for
// whatever the given pattern matches), it waits on a FIFO until the test lets it go, and then
// runs the real git. Everything else runs the real git at once. And a du that does not answer,
// as on a folder whose file system never does.
#include "core/git/reading/GitClient.h"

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

// A FIFO that the runs of a stand-in program wait on, each counted as it comes, until the test
// opens it; from then on none waits. Whatever waits there when it goes is let go.
class Gate {
  public:
    explicit Gate(const QString& folder, const QString& name)
        : fifo(folder + u'/' + name), arrivals(fifo + QStringLiteral("-arrivals")),
          opened(fifo + QStringLiteral("-open")) {
        EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    ~Gate() {
        if (!released)
            open();
    }

    // The shell lines that count a run and make it wait while the gate is shut.
    QString waitLines() const {
        return QStringLiteral("echo >> '%1'\n[ -e '%2' ] || read line < '%3'\n").arg(arrivals, opened, fifo);
    }

    // How many runs came to the gate so far (a run the scan's cancel killed stays counted).
    int arrived() const {
        QFile file(arrivals);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }

    // Lets every waiting run go on, and none wait from now on; false when none had come to
    // the gate within the bound.
    bool release() {
        const bool came = spinUntil([&] { return arrived() > 0; });
        open();
        return came;
    }

    const QString fifo;
    const QString arrivals;
    const QString opened;
    bool released = false;

  private:
    void open() {
        writeFile(opened, "");
        // Each waiting run reads one line; runs that came before the mark was made find theirs too.
        held = HeldFifo(fifo, QByteArray("go\n").repeated(256));
        released = true;
    }

    HeldFifo held;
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
        : gate(folder, QStringLiteral("gate")), armedMark(folder + QStringLiteral("/gate-armed")) {
        const QString script = folder + QStringLiteral("/hanging-git");
        QStringList places{u'\'' + repository + u'\''};
        for (const QString& extra : folders)
            places << u'\'' + extra + u'\'' << u'\'' + extra + QStringLiteral("'/*");
        writeFile(script, QStringLiteral("#!/bin/sh\n"
                                         "[ -e '%4' ] && case \"$2\" in %1)\n"
                                         "  case \"$*\" in %2)\n"
                                         "%3"
                                         "  ;;\n"
                                         "  esac ;;\n"
                                         "esac\n"
                                         "exec /usr/bin/git \"$@\"\n")
                              .arg(places.join(u'|'), pattern, gate.waitLines(), armedMark)
                              .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        client = GitClient(script);
        if (armed)
            arm();
    }

    void arm() const { writeFile(armedMark, ""); }
    int arrived() const { return gate.arrived(); }
    bool release() { return gate.release(); }

    Gate gate;
    QString armedMark;
    GitClient client{QString()};
};

// A du whose every run waits at the gate, as on a folder that never answers, then runs the real du;
// or only its runs over the given folders (large ones on a slow disk), the others at once. The
// names come on its standard input.
struct StalledDu {
    explicit StalledDu(const QString& folder, const QStringList& only = {})
        : gate(folder, QStringLiteral("du-gate")), program(folder + QStringLiteral("/stalled-du")) {
        QString patterns;
        for (const QString& stalled : only)
            patterns += QStringLiteral(" -e '%1'").arg(stalled);
        const QString script =
            only.isEmpty()
                ? gate.waitLines() + QStringLiteral("exec /usr/bin/du \"$@\"\n")
                : QStringLiteral(
                      "input='%1/du-input-'$$\ncat > \"$input\"\n"
                      "if tr '\\000' '\\n' < \"$input\" | grep -qxF%2; then\n%3fi\n"
                      "/usr/bin/du \"$@\" < \"$input\"\nstatus=$?\nrm -f \"$input\"\nexit $status\n")
                      .arg(folder, patterns, gate.waitLines());
        writeFile(program, (QStringLiteral("#!/bin/sh\n") + script).toUtf8());
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    }

    Gate gate;
    QString program;
};

} // namespace tallix::test
