#pragma once
// Runs the Codex program as a child process: lines go to its standard input, its
// standard output is cut into lines, its standard error is discarded.
#include "core/async/AppError.h"
#include "core/async/CancelToken.h"
#include "core/async/SharedTask.h"
#include "core/codex/LineTransport.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace tallix {

// The program was found but could not be run.
class ProcessLaunchError : public AppError {
  public:
    explicit ProcessLaunchError(QString detail) : m_detail(std::move(detail)) {}
    QString message() const override {
        return QStringLiteral("The Codex program could not be started: ") + m_detail;
    }

  private:
    QString m_detail;
};

class ProcessLineTransport final : public LineTransport {
    Q_OBJECT
  public:
    // Asked at every start, so a program that moved since the last one is found.
    using ExecutableFunction = std::function<std::optional<QString>()>;
    // The same, for look-ups that touch the file system: they run off the main thread.
    using ExecutableLookup = std::function<QCoro::Task<std::optional<QString>>()>;

    struct Options {
        // None: the child inherits Tallix's environment.
        std::optional<QProcessEnvironment> environment;
        // A line longer than this stops the child instead of growing the buffer.
        qsizetype maxLineBytes = 8 * 1024 * 1024;
        // How long a stopped child gets to exit after the polite signal before it is killed.
        std::chrono::milliseconds killGrace{5000};
        std::chrono::milliseconds startTimeout{30000};
    };

    ProcessLineTransport(ExecutableFunction executable, QStringList arguments, QObject* parent = nullptr);
    ProcessLineTransport(ExecutableFunction executable, QStringList arguments, Options options,
                         QObject* parent = nullptr);
    ProcessLineTransport(ExecutableLookup executable, QStringList arguments, Options options,
                         QObject* parent = nullptr);
    ~ProcessLineTransport() override;

    // The launch is awaited through the event loop; starts meanwhile join it, and a stop()
    // meanwhile makes it fail with disconnected.
    QCoro::Task<void> start() override;
    QCoro::Task<void> write(QString line) override;
    QCoro::Task<void> stop() override;
    bool isReading() const override { return m_reading; }

    // The running child's process id, or 0.
    qint64 processId() const;

  private:
    QCoro::Task<void> launch();
    void readOutput(quint64 generation);
    void endOutput(quint64 generation);
    void finishLines(EndReason reason);
    void retire(QProcess* process);
    // Closes its input and sends the polite signal; kills its whole group after the grace.
    static void askToExit(QProcess* process, std::chrono::milliseconds killGrace);

    ExecutableLookup m_executable;
    QStringList m_arguments;
    Options m_options;

    QProcess* m_process = nullptr; // held from a start until stop(), even after exit
    JoinableTask<void> m_starting;
    CancelToken m_launching; // cancelled by stop(): gives up a launch under way
    bool m_reading = false;
    // Bumped at every start and stop, so nothing of an older child reaches the new one.
    quint64 m_generation = 0;
    QByteArray m_buffer;
    qsizetype m_scanned = 0; // bytes of m_buffer known to hold no line feed
};

} // namespace tallix
