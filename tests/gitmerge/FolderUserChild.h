#pragma once
// `folder-user` (tests/gitmerge/helpers/FolderUser.cpp) started in a folder: it sets itself up,
// then waits on a FIFO before it writes its note and ends, so a test decides when it writes.
// It leads a session of its own, as a program the user started does: one in the test's
// session would be the test's own, which a scan passes over.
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

struct FolderUserChild {
    QProcess process;
    qint64 pid = 0;
    QString fifo;

    // Starts `folder-user [options] mode fifo [path]` in workingFolder, with the FIFO `fifo`
    // (made here), through the command `wrapper` when given (which ends by running the arguments
    // after its own), and waits until it is set up and, for the modes whose first thread ends,
    // until that thread has ended.
    bool start(const QString& workingFolder, const QString& fifoPath, const QString& mode,
               const QString& path = {}, const QStringList& wrapper = {}, const QStringList& options = {}) {
        return launch(workingFolder, fifoPath, mode, path, wrapper, options) && setUp(mode);
    }

    // The same without waiting: a wrapper may wait for something first.
    bool launch(const QString& workingFolder, const QString& fifoPath, const QString& mode,
                const QString& path = {}, const QStringList& wrapper = {}, const QStringList& options = {}) {
        fifo = fifoPath;
        if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
            return false;
        process.setChildProcessModifier([] { ::setsid(); });
        process.setWorkingDirectory(workingFolder);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments = options + QStringList{mode, fifo};
        if (!path.isEmpty())
            arguments.append(path);
        if (wrapper.isEmpty())
            process.start(QStringLiteral(TALLIX_FOLDER_USER), arguments);
        else
            process.start(wrapper.first(),
                          wrapper.mid(1) + QStringList{QStringLiteral(TALLIX_FOLDER_USER)} + arguments);
        if (!process.waitForStarted())
            return false;
        pid = process.processId();
        return true;
    }

    // Waits until a program launched in mode is set up.
    bool setUp(const QString& mode) {
        QByteArray output;
        const bool ready = spinUntil(
            [&] {
                output += process.readAllStandardOutput();
                return output.contains("ready\n") || process.state() == QProcess::NotRunning;
            },
            hangGuardMs);
        if (!ready || !output.contains("ready\n"))
            return false;
        return !mode.startsWith(u"lone") || spinUntil([&] { return processState(pid) == 'Z'; }, hangGuardMs);
    }

    // Lets it write its note and end; true when it did.
    bool finish() {
        return writeToFifo(fifo, "\n") && process.waitForFinished(hangGuardMs) &&
               process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // Writes text to the FIFO at path once a program opens it to read.
    static bool writeToFifo(const QString& path, const QByteArray& text) {
        int fifo = -1;
        // Opening without a reader fails rather than blocks, until the program opens its end.
        spinUntil(
            [&] {
                return (fifo = ::open(QFile::encodeName(path).constData(),
                                      O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0;
            },
            hangGuardMs);
        if (fifo < 0)
            return false;
        const bool written = ::write(fifo, text.constData(), std::size_t(text.size())) == text.size();
        ::close(fifo);
        return written;
    }

    ~FolderUserChild() {
        process.kill();
        process.waitForFinished();
    }
};

} // namespace tallix::test
