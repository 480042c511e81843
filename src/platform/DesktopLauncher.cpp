#include "platform/DesktopLauncher.h"
#include "core/async/ChildEnvironment.h"
#include "core/async/ChildProcess.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace tallix::DesktopLauncher {

namespace {

// util-linux's; ours to start, so never looked up on the user's PATH.
QString setsidProgram() {
    static const QString found = QStandardPaths::findExecutable(
        QStringLiteral("setsid"), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    return found;
}

// xdg-open on environment's PATH. No PATH is no opener (an empty list would search Tallix's own).
QString desktopOpener(const QProcessEnvironment& environment) {
    const QStringList path = ToolApplications::SearchPaths::fromEnvironment(environment).executableFolders;
    return path.isEmpty() ? QString() : QStandardPaths::findExecutable(QStringLiteral("xdg-open"), path);
}

} // namespace

bool launch(const ApplicationLocation& location) {
    if (location.command.isEmpty())
        return false;
    // Detached and without the parent-death signal: the tool's app is the user's, not ours.
    QProcess process;
    process.setProgram(location.command.first());
    process.setArguments(location.command.mid(1));
    process.setWorkingDirectory(QDir::homePath());
    ChildEnvironment::applyTo(process);
    return process.startDetached();
}

namespace {

// The desktop's opener on one argument, judged as open() judges; no opener: false at once.
void openWithOpener(const QString& argument, Opened done, const QProcessEnvironment& environment,
                    std::chrono::milliseconds settle) {
    const QString opener = desktopOpener(environment);
    if (opener.isEmpty()) {
        if (done)
            done(false);
        return;
    }
    open({opener, argument}, QDir::homePath(), environment, std::move(done), settle);
}

} // namespace

void openURL(const QUrl& url, Opened done, const QProcessEnvironment& environment,
             std::chrono::milliseconds settle) {
    if (!url.isValid()) {
        if (done)
            done(false);
        return;
    }
    if (!desktopOpener(environment).isEmpty()) {
        openWithOpener(QString::fromUtf8(url.toEncoded()), std::move(done), environment, settle);
        return;
    }
    const bool opened =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QDesktopServices::openUrl(url);
    if (done)
        done(opened);
}

void open(const QStringList& command, const QString& workingDirectory, const QProcessEnvironment& environment,
          Opened done, std::chrono::milliseconds settle) {
    struct Verdict {
        Opened done;
        void give(bool opened) {
            if (done)
                std::exchange(done, {})(opened);
        }
    };
    auto verdict = std::make_shared<Verdict>(Verdict{std::move(done)});
    if (command.isEmpty() || command.first().isEmpty()) {
        verdict->give(false);
        return;
    }
    auto* process = new QProcess;
    process->setWorkingDirectory(workingDirectory);
    process->setProcessEnvironment(environment);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    const QString setsid = setsidProgram();
    if (setsid.isEmpty()) {
        // No way to learn how it ends without keeping it ours: a start is all there is to judge.
        process->setProgram(command.first());
        process->setArguments(command.mid(1));
        ChildEnvironment::applyTo(*process);
        const bool started = process->startDetached();
        delete process;
        verdict->give(started);
        return;
    }
    // setsid is our child and dies with Tallix; it waits for the program, which it started in
    // a session of its own, and exits with its status.
    prepareChildProcess(*process);
    process->setProgram(setsid);
    process->setArguments(
        QStringList{QStringLiteral("--fork"), QStringLiteral("--wait"), QStringLiteral("--")} + command);
    QObject::connect(process, &QProcess::finished, process,
                     [process, verdict](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         verdict->give(status == QProcess::NormalExit && exitCode == 0);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, verdict](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         process->deleteLater();
                         verdict->give(false);
                     });
    QTimer::singleShot(settle, process, [verdict] { verdict->give(true); });
    process->start();
}

void openFolder(const QString& folder, Opened done, const QProcessEnvironment& environment,
                std::chrono::milliseconds settle) {
    if (folder.isEmpty()) {
        if (done)
            done(false);
        return;
    }
    // An absolute path, so the opener never reads the folder as one of its options.
    openWithOpener(QFileInfo(folder).absoluteFilePath(), std::move(done), environment, settle);
}

AIToolLauncher toolLauncher(std::function<void(const QUrl&)> couldNotOpen) {
    AIToolLauncher launcher;
    launcher.launchApplication = [](const ApplicationLocation& location) { launch(location); };
    launcher.openURL = [couldNotOpen = std::move(couldNotOpen)](const QUrl& url) {
        openURL(url, [couldNotOpen, url](bool opened) {
            if (!opened && couldNotOpen)
                couldNotOpen(url);
        });
    };
    return launcher;
}

} // namespace tallix::DesktopLauncher
