#pragma once
// The risky half of self-update: downloads the archive a manifest names into a private work
// folder, proves it matches the manifest's SHA-256, unpacks and checks the app inside, stages a
// copy and hands the swap to a detached updater that waits for Tallix to quit. It never
// replaces the running app itself. The updater copies the staged app beside the installed one
// and exchanges the two folders in one step (tallix-swap), so a stop at any instant leaves a
// whole build at the installed path; when it fails it starts the old build again and leaves a
// note that the next start shows.
#include "core/async/CancelToken.h"
#include "core/update/UpdateManifest.h"

#include <QSet>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

namespace tallix {

class UpdateSession;

class UpdateInstaller {
  public:
    struct Dependencies {
        // The folder that receives the work folders ("~/.cache/Tallix"), made when missing;
        // nothing when it cannot be.
        std::function<std::optional<QString>()> workRoot;
        // Whether the current user may create and remove entries in the folder.
        std::function<bool(const QString&)> isWritableFolder;
        // The process the updater waits for before it swaps (Tallix itself).
        std::function<qint64()> processID;
        // Every argument of every running process (an updater names its work folder); none
        // given: read from /proc.
        std::function<QSet<QString>()> runningArguments;
        // 0, or the error number that says why the folder holding the app cannot exchange a
        // folder with it in one step (EXDEV when the app is a mount point of its own); none
        // given: tried with two empty folders made there and removed at once.
        std::function<int(const QString& application)> exchangeCheck;
    };

    // The note a failed updater leaves in the work root for the next start.
    static inline const QString replacementFailureNote = QStringLiteral("failed-update.txt");

    UpdateInstaller();
    explicit UpdateInstaller(Dependencies dependencies);
    virtual ~UpdateInstaller() = default;

    // Throws UpdateError notPackagedApplication unless the path's extension is "app",
    // applicationNotWritable unless its folder is writable, and exchangeUnsupported when its
    // folder cannot swap two folders in one step (the updater never replaces the app with a
    // moment between two moves). Cheap: checked before downloading anything and again before
    // the hand-off, so a refusal comes while Tallix still runs.
    void checkReplaceable(const QString& currentApplicationPath) const;

    // Downloads the manifest's archive into a new 0700 work folder and returns its path once
    // its digest matches. Throws UpdateError downloadFailed (not 200, refused, too large,
    // transport failure) or checksumMismatch; either way the work folder is gone.
    virtual QCoro::Task<QString> download(UpdateManifest manifest, UpdateSession& session,
                                          CancelToken token = {});

    // Checks the replaceability, lists and unpacks the archive, checks the app in it against
    // the manifest, stages a copy in the work folder and launches the updater, which outlives
    // Tallix. Returns once the updater runs.
    virtual QCoro::Task<void> prepareAndLaunchReplacement(QString archivePath, UpdateManifest manifest,
                                                          QString currentApplicationPath);

    // Removes the work folders (update-*) that no running updater names: what a failure, a
    // crash or an updater that gave up left; and, beside the app at applicationPath, what an
    // updater or install.sh cut short left (".update", ".backup", ".swap-check-*") unless a
    // running process names it or the app. Blocking: for the pool, at start.
    void sweepLeftovers(const QString& applicationPath = {}) const;

    // What the last updater that failed after Tallix quit said in its note: the step ("copy" or
    // "swap"; empty when the note cannot be read) and the first line of its tool's message.
    struct ReplacementFailure {
        QString step;
        QString toolMessage;
    };
    // The note is taken: it goes once read. Nothing when no updater failed since.
    std::optional<ReplacementFailure> takeReplacementFailure() const;

    // The SHA-256 of a file in lower-case hexadecimal, read in 1 MiB pieces (blocking: for the
    // thread pool). Throws std::runtime_error when the file cannot be read.
    static QString sha256(const QString& path);

    // The updater, run by bash with the arguments pid, start time, staged app, target app, work
    // folder, executable name, the swap tool and the failure note's path (and how many seconds
    // to wait, 60 when not given).
    static QString updaterScript();

  private:
    QCoro::Task<void> prepareAndLaunch(QString archivePath, UpdateManifest manifest,
                                       QString currentApplicationPath);

    Dependencies m_dependencies;
};

} // namespace tallix
