#include "core/codex/ProcessLineTransport.h"

#include "core/async/ChildProcess.h"
#include "core/codex/JSONRPCError.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <csignal>
#include <unistd.h>

namespace tallix {

ProcessLineTransport::ProcessLineTransport(ExecutableFunction executable, QStringList arguments,
                                           QObject* parent)
    : ProcessLineTransport(std::move(executable), std::move(arguments), Options{}, parent) {}

ProcessLineTransport::ProcessLineTransport(ExecutableFunction executable, QStringList arguments,
                                           Options options, QObject* parent)
    : LineTransport(parent), m_executable(std::move(executable)), m_arguments(std::move(arguments)),
      m_options(std::move(options)) {}

ProcessLineTransport::~ProcessLineTransport() {
    if (m_process)
        retire(std::exchange(m_process, nullptr));
}

qint64 ProcessLineTransport::processId() const {
    return m_process ? m_process->processId() : 0;
}

QCoro::Task<void> ProcessLineTransport::start() {
    if (m_process)
        co_return;
    const std::optional<QString> program = m_executable ? m_executable() : std::nullopt;
    if (!program || program->isEmpty())
        throw JSONRPCError::disconnected();

    auto* process = new QProcess;
    process->setProgram(*program);
    process->setArguments(m_arguments);
    if (m_options.environment)
        process->setProcessEnvironment(*m_options.environment);
    // Read by nobody: the kernel discards it, so the child never blocks on a full pipe.
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setReadChannel(QProcess::StandardOutput);
    // A group of its own, so a child that will not stop can be killed together with what it
    // started (the npm "codex" wrapper runs the real program as its own child).
    prepareChildProcess(*process, ChildGroup::own);

    const quint64 generation = ++m_generation;
    m_process = process;
    m_reading = true;
    m_buffer.clear();
    m_scanned = 0;
    connect(process, &QProcess::readyReadStandardOutput, this,
            [this, generation] { readOutput(generation); });
    connect(process, &QProcess::readChannelFinished, this, [this, generation] { endOutput(generation); });
    connect(process, &QProcess::finished, this, [this, generation] { endOutput(generation); });

    process->start(QIODevice::ReadWrite);
    // Exec succeeds or fails within moments of the fork, so this wait is short; waiting here
    // also means no second start can slip in while the first is launching.
    const bool started = process->waitForStarted(int(m_options.startTimeout.count()));
    if (!started) {
        const QString detail = process->errorString();
        m_reading = false;
        m_process = nullptr;
        ++m_generation;
        retire(process);
        throw ProcessLaunchError(detail);
    }
}

QCoro::Task<void> ProcessLineTransport::write(QString line) {
    if (!m_process || m_process->state() != QProcess::Running)
        throw JSONRPCError::disconnected();
    const QByteArray bytes = line.toUtf8() + '\n';
    // Buffered by QProcess; a child that has gone away shows up as the end of its output.
    if (m_process->write(bytes) != bytes.size())
        throw JSONRPCError::disconnected();
    co_return;
}

QCoro::Task<void> ProcessLineTransport::stop() {
    ++m_generation;
    m_reading = false;
    m_buffer.clear();
    m_scanned = 0;
    if (m_process)
        retire(std::exchange(m_process, nullptr));
    co_return;
}

void ProcessLineTransport::readOutput(quint64 generation) {
    if (generation != m_generation || !m_reading || !m_process)
        return;
    // A receiver may stop, restart or even delete this transport while a line is delivered.
    const QPointer<ProcessLineTransport> self(this);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    while (m_process->bytesAvailable() > 0) {
        const QByteArray chunk = m_process->read(64 * 1024);
        if (chunk.isEmpty())
            break;
        m_buffer.append(chunk);

        qsizetype consumed = 0;
        while (true) {
            const qsizetype end = m_buffer.indexOf('\n', std::max(consumed, m_scanned));
            if (end < 0)
                break;
            const QByteArrayView bytes(m_buffer.constData() + consumed, end - consumed);
            consumed = end + 1;
            if (bytes.isEmpty())
                continue;
            decoder.resetState();
            const QString text = decoder.decode(bytes);
            if (decoder.hasError() || text.isEmpty())
                continue;
            emit lineReceived(text);
            if (!self || generation != m_generation || !m_reading)
                return;
        }
        m_buffer.remove(0, consumed);
        m_scanned = m_buffer.size();
        if (m_buffer.size() > m_options.maxLineBytes) {
            // Without a bound a child that never ends its line would use up memory. Whatever
            // it still writes is dropped unread, and it is made to go. That is done before the
            // end is reported: whoever hears of it may start a new child.
            m_process->closeReadChannel(QProcess::StandardOutput);
            if (m_process->state() == QProcess::Running)
                askToExit(m_process, m_options.killGrace);
            finishLines(EndReason::lineTooLong);
            return;
        }
    }
}

void ProcessLineTransport::endOutput(quint64 generation) {
    if (generation != m_generation || !m_reading)
        return;
    const QPointer<ProcessLineTransport> self(this);
    readOutput(generation); // whatever arrived before the end
    if (!self || generation != m_generation || !m_reading)
        return;
    // Bytes after the last line feed are no line.
    finishLines(EndReason::closed);
}

void ProcessLineTransport::finishLines(EndReason reason) {
    m_reading = false;
    m_buffer.clear();
    m_scanned = 0;
    emit linesEnded(reason);
}

void ProcessLineTransport::retire(QProcess* process) {
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Kept until it has exited, so it is reaped; owned by the application meanwhile so
    // a child that outlives us is still killed and waited for at exit.
    process->setParent(QCoreApplication::instance());
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    if (process->state() == QProcess::Running)
        askToExit(process, m_options.killGrace);
    else
        connect(process, &QProcess::started, process,
                [process, grace = m_options.killGrace] { askToExit(process, grace); }); // still launching
}

void ProcessLineTransport::askToExit(QProcess* process, std::chrono::milliseconds killGrace) {
    process->closeWriteChannel();
    process->terminate();
    // A child that ignores the polite request does not get to stay, nor does anything it
    // started. While the child is not yet reaped its group id cannot belong to anyone else.
    QTimer::singleShot(killGrace, process, [process] { killChildProcessGroup(*process); });
}

} // namespace tallix
