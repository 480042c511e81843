#pragma once
// `lone-thread` started in a folder: its first thread has ended, its other one waits on a
// FIFO before it writes its note, so a test decides when it writes and ends.
#include "support/AwaitTask.h"
#include "support/ProcessChecks.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix::test {

struct LoneThreadChild {
    QProcess process;
    qint64 pid = 0;
    QString fifo;

    // Starts it in workingFolder with the FIFO `fifo` (made here) and the extra arguments,
    // and waits until its first thread has ended.
    bool start(const QString& workingFolder, const QString& fifoPath, const QStringList& extra = {}) {
        fifo = fifoPath;
        if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
            return false;
        process.setWorkingDirectory(workingFolder);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(TALLIX_LONE_THREAD), QStringList{fifo} + extra);
        if (!process.waitForStarted())
            return false;
        pid = process.processId();
        return spinUntil([&] { return processState(pid) == 'Z'; }, 60'000);
    }

    // Lets the thread write its note and end the program; true when it did.
    bool finish() {
        int release = -1;
        // Opening without a reader fails rather than blocks, until the thread opens its end.
        spinUntil(
            [&] {
                return (release = ::open(QFile::encodeName(fifo).constData(),
                                         O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0;
            },
            60'000);
        if (release < 0)
            return false;
        const bool written = ::write(release, "\n", 1) == 1;
        ::close(release);
        return written && process.waitForFinished(60'000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    ~LoneThreadChild() {
        process.kill();
        process.waitForFinished();
    }
};

} // namespace tallix::test
