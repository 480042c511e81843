#pragma once
// A git that does not answer in one repository: asked there for its worktree list, it waits on
// a FIFO until the test lets it go, and then runs the real git. Everything else runs the real
// git at once.
#include "core/git/GitClient.h"

#include "git/GitTestSupport.h"
#include "support/AwaitTask.h"

#include <QFile>
#include <QString>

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

struct HangingGit {
    // The script and its FIFO go into folder.
    HangingGit(const QString& folder, const QString& repository) : gate(folder + QStringLiteral("/gate")) {
        const QString script = folder + QStringLiteral("/hanging-git");
        EXPECT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
        writeFile(script, QStringLiteral("#!/bin/sh\n"
                                         "if [ \"$2\" = '%1' ]; then\n"
                                         "  case \"$*\" in *' worktree list '*) read line < '%2' ;; esac\n"
                                         "fi\n"
                                         "exec /usr/bin/git \"$@\"\n")
                              .arg(repository, gate)
                              .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        client = GitClient(script);
    }
    HangingGit(const HangingGit&) = delete;
    HangingGit& operator=(const HangingGit&) = delete;
    // A git still waiting when the test ends is let go.
    ~HangingGit() {
        if (!released)
            tryRelease();
    }

    // Lets the waiting git go on; false when none was waiting within the bound.
    bool release() {
        // Once only: spinUntil asks again after the wait, and by then git may have read and gone.
        return spinUntil([&] { return released || tryRelease(); });
    }

    QString gate;
    GitClient client{QString()};
    bool released = false;

  private:
    bool tryRelease() {
        released = openGate(gate);
        return released;
    }
};

} // namespace tallix::test
