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

namespace {

ProcessLineTransport::ExecutableLookup lookupOf(ProcessLineTransport::ExecutableFunction executable) {
    if (!executable)
        return {};
    return [executable = std::move(executable)]() -> QCoro::Task<std::optional<QString>> {
        co_return executable();
    };
}

} // namespace

ProcessLineTransport::ProcessLineTransport(ExecutableFunction executable, QStringList arguments,
                                           Options options, QObject* parent)
    : ProcessLineTransport(lookupOf(std::move(executable)), std::move(arguments), std::move(options),
                           parent) {}

ProcessLineTransport::ProcessLineTransport(ExecutableLookup executable, QStringList arguments,
                                           Options options, QObject* parent)
    : LineTransport(parent), m_executable(std::move(executable)), m_arguments(std::move(arguments)),
      m_options(std::move(options)) {}

ProcessLineTransport::~ProcessLineTransport() {
    if (m_process)
        retire(std::exchange(m_process, nullptr));
    // A launch under way learns of it from the event loop, never inside this destructor.
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [launching = m_launching] { launching.cancel(); }, Qt::QueuedConnection);
    else
        m_launching.cancel();
}

qint64 ProcessLineTransport::processId() const {
    return m_process ? m_process->processId() : 0;
}

namespace {

// Resumes the launching coroutine once the child has started, failed to, run out of time or
// been given up by stop(), whichever is first. Connections and the timer die with the wait.
class LaunchWait {
  public:
    LaunchWait(QProcess* process, std::chrono::milliseconds timeout, CancelToken token)
        : m_process(process), m_timeout(timeout), m_token(std::move(token)) {}

    bool await_ready() {
        if (m_token.isCancelled() || m_process->state() != QProcess::Starting) {
            m_started = !m_token.isCancelled() && m_process->state() == QProcess::Running;
            return true;
        }
        return false;
    }
    void await_suspend(std::coroutine_handle<> h) {
        m_waiter = h;
        QObject::connect(m_process, &QProcess::started, &m_context, [this] { finish(true); });
        QObject::connect(m_process, &QProcess::errorOccurred, &m_context, [this] { finish(false); });
        QTimer::singleShot(m_timeout, &m_context, [this] {
            m_timedOut = true;
            finish(false);
        });
        // Last: onCancel may resume (and so end) the coroutine right here.
        m_token.onCancel(&m_context, [this] { finish(false); });
    }
    // Whether the child runs; false also when it was given up.
    bool await_resume() const { return m_started; }
    bool timedOut() const { return m_timedOut; }

  private:
    void finish(bool started) {
        if (!m_waiter)
            return;
        m_started = started && !m_token.isCancelled();
        std::exchange(m_waiter, {}).resume(); // last: the wait ends with it
    }

    QProcess* m_process;
    std::chrono::milliseconds m_timeout;
    CancelToken m_token;
    std::coroutine_handle<> m_waiter;
    bool m_started = false;
    bool m_timedOut = false;
    QObject m_context;
};

} // namespace

QCoro::Task<void> ProcessLineTransport::start() {
    if (m_process && !m_starting.isRunning())
        co_return;
    co_await m_starting.join([this] { return launch(); });
}

QCoro::Task<void> ProcessLineTransport::launch() {
    const CancelToken launching = m_launching;
    QPointer<ProcessLineTransport> self(this);
    const ExecutableLookup lookup = m_executable;
    const std::optional<QString> program = lookup ? co_await lookup() : std::nullopt;
    // Given up by stop() or the destructor while the program was looked for.
    if (!self || launching.isCancelled())
        throw JSONRPCError::disconnected();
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
    // Awaited, not waited for: the main thread goes on while the program is being started
    // (a slow disk or a network home can take seconds). Starts arriving meanwhile join this one.
    LaunchWait wait(process, m_options.startTimeout, launching);
    const bool started = co_await wait;
    // Given up by stop() or the destructor, which retired the process.
    if (!self || launching.isCancelled())
        throw JSONRPCError::disconnected();
    if (!started) {
        const QString detail =
            wait.timedOut() ? QStringLiteral("it did not start in time") : process->errorString();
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
    std::exchange(m_launching, CancelToken()).cancel();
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
