#include "core/grok/GrokBuildCLI.h"

#include "core/async/ChildProcess.h"
#include "core/async/ResumeOnce.h"
#include "core/tools/UserProgramFinder.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <csignal>

namespace tallix::GrokBuildCLI {

namespace {

using namespace std::chrono_literals;

const QString kProgram = QStringLiteral("grok");
constexpr std::chrono::milliseconds kMinimumTimeout = 1s;
constexpr std::chrono::milliseconds kKillGrace = 5s;

// One run of the program. Owns its QProcess and deletes itself once the program has
// ended and, after a time-out, the last kill is done.
class SignInRenewal : public QObject {
  public:
    // Held by the application object, so a renewal still cleaning up at quit goes with it.
    SignInRenewal(const QString& program, const QProcessEnvironment& environment,
                  std::shared_ptr<ResumeOnce<bool>> outcome, std::shared_ptr<Clock> clock)
        : QObject(QCoreApplication::instance()), m_process(new QProcess(this)), m_outcome(std::move(outcome)),
          m_clock(std::move(clock)) {
        m_process->setProgram(program);
        m_process->setArguments({QStringLiteral("models")});
        m_process->setProcessEnvironment(environment);
        // Its own group, so the signals reach what the program starts as well.
        prepareChildProcess(*m_process, ChildGroup::own);
        m_process->setStandardInputFile(QProcess::nullDevice());
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->setStandardErrorFile(QProcess::nullDevice());
        connect(m_process, &QProcess::started, this, [this] { m_group = m_process->processId(); });
        connect(m_process, &QProcess::finished, this, [this] {
            m_ended = true;
            if (!m_killPending)
                deleteLater();
            m_outcome->resume(true);
        });
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            deleteLater();
            m_outcome->resume(false);
        });
    }

    void start(std::chrono::milliseconds timeout) {
        m_timeOut = m_clock->startTimer(timeout, false, this, [this] { timeOut(); });
        m_process->start();
    }

  private:
    void timeOut() {
        if (m_ended || m_process->state() == QProcess::NotRunning)
            return;
        m_killPending = true;
        signalChildProcessGroup(*m_process, SIGTERM);
        m_lastKill = m_clock->startTimer(kKillGrace, false, this, [this] { killWhatIsLeft(); });
        m_outcome->resume(false);
    }

    void killWhatIsLeft() {
        m_killPending = false;
        if (!m_ended) {
            killChildProcessGroup(*m_process); // finished follows and deletes us
            return;
        }
        // The program is gone but its group may not be: a group id stays taken while any member
        // lives, and once none does, another process could get it only after the pid counter
        // wrapped within these seconds.
        if (m_group > 0)
            ::killpg(pid_t(m_group), SIGKILL);
        deleteLater();
    }

    QProcess* m_process;
    std::shared_ptr<ResumeOnce<bool>> m_outcome;
    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<ClockTimer> m_timeOut;
    std::unique_ptr<ClockTimer> m_lastKill;
    qint64 m_group = 0;
    bool m_ended = false;
    bool m_killPending = false;
};

} // namespace

QStringList firstFolders(const QProcessEnvironment& environment) {
    QStringList folders;
    const QString grokHome = environment.value(QStringLiteral("GROK_HOME"));
    if (!grokHome.isEmpty() && QDir::isAbsolutePath(grokHome))
        folders.append(grokHome + QStringLiteral("/bin"));
    const QString home = environment.value(QStringLiteral("HOME"));
    if (!home.isEmpty() && QDir::isAbsolutePath(home))
        folders.append(home + QStringLiteral("/.grok/bin"));
    return folders;
}

std::optional<QString> executablePath(const QProcessEnvironment& environment,
                                      const std::function<bool(const QString&)>& isExecutable) {
    return UserProgramFinder::find(kProgram, environment, firstFolders(environment), isExecutable);
}

QCoro::Task<bool> refreshSignIn(std::chrono::milliseconds timeout, QProcessEnvironment environment,
                                std::shared_ptr<Clock> clock) {
    const std::optional<QString> program =
        co_await UserProgramFinder::findOnPool(kProgram, environment, firstFolders(environment));
    if (!program)
        co_return false;
    environment.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    environment.insert(QStringLiteral("NO_COLOR"), QStringLiteral("1"));

    const auto outcome = ResumeOnce<bool>::make();
    auto* renewal =
        new SignInRenewal(*program, environment, outcome, clock ? std::move(clock) : Clock::live());
    renewal->start(std::max(timeout, kMinimumTimeout));
    co_return co_await outcome->wait();
}

} // namespace tallix::GrokBuildCLI
