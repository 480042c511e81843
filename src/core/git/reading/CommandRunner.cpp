#include "core/git/reading/CommandRunner.h"

#include "core/async/ChildProcess.h"

#include <QObject>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tallix::CommandRunner {

namespace {

// One run. It owns its processes and outlives the awaiting coroutine when it has to: it
// deletes itself once the result is delivered and every stage has been reaped.
class RunningCommand : public QObject {
  public:
    using Completion = std::function<void(CommandOutput)>;

    RunningCommand(const QList<ShellCommand>& stages, qint64 maximumOutputBytes, PastTheCap pastTheCap)
        : m_maximumOutputBytes(maximumOutputBytes), m_pastTheCap(pastTheCap),
          m_input(stages.isEmpty() ? std::nullopt : stages.first().standardInput) {
        for (const ShellCommand& stage : stages) {
            auto* process = new QProcess(this);
            process->setProgram(stage.executable);
            process->setArguments(stage.arguments);
            if (stage.directory)
                process->setWorkingDirectory(*stage.directory);
            if (stage.environment)
                process->setProcessEnvironment(*stage.environment);
            prepareChildProcess(*process, ChildGroup::own);
            m_processes.append(process);
        }
        m_statuses.resize(m_processes.size());
        m_timeout.setSingleShot(true);
        m_timeout.setTimerType(Qt::PreciseTimer);
        m_forcedKill.setSingleShot(true);
        m_forcedKill.setTimerType(Qt::PreciseTimer);
        connect(&m_timeout, &QTimer::timeout, this, [this] {
            if (!m_completion)
                return;
            m_timedOut = true;
            terminateAll();
        });
        connect(&m_forcedKill, &QTimer::timeout, this, [this] { forceKill(); });
    }

    void start(std::chrono::milliseconds timeout, const CancelToken& token, Completion completion) {
        m_completion = std::move(completion);
        wire();
        for (QProcess* process : std::as_const(m_processes)) {
            process->start();
            if (!m_completion)
                return; // this stage failed to start; the others were told to stop
        }
        if (m_input) {
            m_processes.first()->write(*m_input);
            m_processes.first()->closeWriteChannel();
        }
        m_timeout.start(timeout);
        token.onCancel(this, [this] {
            if (m_completion)
                terminateAll();
        });
    }

  private:
    void wire() {
        const qsizetype last = m_processes.size() - 1;
        if (!m_input)
            m_processes.first()->setStandardInputFile(QProcess::nullDevice());
        for (qsizetype i = 0; i < m_processes.size(); ++i) {
            QProcess* process = m_processes[i];
            if (i < last) {
                process->setStandardOutputProcess(m_processes[i + 1]);
                process->setStandardErrorFile(QProcess::nullDevice());
            } else {
                connect(process, &QProcess::readyReadStandardOutput, this, [this] { readLastStage(); });
                connect(process, &QProcess::readyReadStandardError, this, [this] { readLastStage(); });
            }
            connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart)
                    launchFailed();
            });
            connect(process, &QProcess::finished, this, [this, i](int code, QProcess::ExitStatus) {
                // A crash reports the signal's number as its code, as the status should.
                stageFinished(i, code);
            });
        }
    }

    void readLastStage() {
        QProcess* process = m_processes.last();
        drain(*process, QProcess::StandardOutput, m_output, m_maximumOutputBytes, &m_truncated);
        drain(*process, QProcess::StandardError, m_errors, CommandOutput::maximumErrorBytes, nullptr);
        if (m_truncated && m_pastTheCap == PastTheCap::end && m_completion && !m_forcedKill.isActive())
            terminateAll();
    }

    static void drain(QProcess& process, QProcess::ProcessChannel channel, QByteArray& into, qint64 cap,
                      bool* cut) {
        process.setReadChannel(channel);
        while (process.bytesAvailable() > 0) {
            const QByteArray chunk = process.read(64 * 1024);
            if (chunk.isEmpty())
                break;
            const qint64 room = cap - into.size();
            if (room < chunk.size() && cut)
                *cut = true;
            if (room > 0)
                into.append(chunk.left(room));
        }
    }

    void stageFinished(qsizetype index, int status) {
        if (index == m_processes.size() - 1)
            readLastStage();
        m_statuses[index] = status;
        const bool allDone =
            std::all_of(m_statuses.cbegin(), m_statuses.cend(), [](const auto& s) { return s.has_value(); });
        if (allDone) {
            finish(collected(firstFailure()));
        }
        deleteWhenDone();
    }

    // A failing earlier stage fails the whole pipeline, even when the last one succeeds.
    int firstFailure() const {
        for (const std::optional<int>& s : std::as_const(m_statuses))
            if (*s != 0)
                return *s;
        return 0;
    }

    void launchFailed() {
        if (m_completion) {
            terminateAll();
            finish(CommandOutput{});
        }
        deleteWhenDone();
    }

    // SIGTERM now, SIGKILL after the grace to whatever is still running.
    void terminateAll() {
        for (QProcess* process : std::as_const(m_processes))
            signalChildProcessGroup(*process, SIGTERM);
        if (!m_forcedKill.isActive())
            m_forcedKill.start(killGrace);
    }

    void forceKill() {
        bool running = false;
        for (QProcess* process : std::as_const(m_processes)) {
            running = running || process->state() != QProcess::NotRunning;
            killChildProcessGroup(*process);
        }
        CommandOutput output = collected(-1);
        output.leftRunning = running;
        finish(std::move(output));
        deleteWhenDone();
    }

    CommandOutput collected(int status) const {
        CommandOutput output;
        output.status = status;
        output.standardOutput = m_output;
        output.standardError = m_errors;
        output.timedOut = m_timedOut;
        output.truncated = m_truncated;
        return output;
    }

    // Whoever comes first (all stages done, launch failure, forced kill) delivers.
    void finish(CommandOutput output) {
        Completion completion = std::exchange(m_completion, {});
        if (!completion)
            return;
        m_timeout.stop();
        completion(std::move(output));
    }

    void deleteWhenDone() {
        if (m_completion || m_deleting)
            return;
        for (QProcess* process : std::as_const(m_processes))
            if (process->state() != QProcess::NotRunning)
                return;
        m_deleting = true;
        deleteLater();
    }

    QList<QProcess*> m_processes;
    QList<std::optional<int>> m_statuses;
    qint64 m_maximumOutputBytes;
    PastTheCap m_pastTheCap;
    std::optional<QByteArray> m_input;
    QByteArray m_output, m_errors;
    bool m_truncated = false;
    bool m_timedOut = false;
    bool m_deleting = false;
    Completion m_completion;
    QTimer m_timeout, m_forcedKill;
};

struct Delivery {
    std::optional<CommandOutput> output;
    std::coroutine_handle<> waiter;
};

struct UntilDelivered {
    std::shared_ptr<Delivery> delivery;
    bool await_ready() const noexcept { return delivery->output.has_value(); }
    void await_suspend(std::coroutine_handle<> h) { delivery->waiter = h; }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<CommandOutput> execute(QList<ShellCommand> stages, std::chrono::milliseconds timeout,
                                   qint64 maximumOutputBytes, CancelToken token, PastTheCap pastTheCap) {
    if (token.isCancelled() || stages.isEmpty())
        co_return CommandOutput{};
    auto delivery = std::make_shared<Delivery>();
    auto* run = new RunningCommand(stages, maximumOutputBytes, pastTheCap);
    run->start(timeout, token, [delivery](CommandOutput output) {
        delivery->output = std::move(output);
        if (delivery->waiter)
            std::exchange(delivery->waiter, {}).resume();
    });
    co_await UntilDelivered{delivery};
    co_return std::move(*delivery->output);
}

} // namespace tallix::CommandRunner
