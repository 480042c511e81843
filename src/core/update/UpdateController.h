#pragma once
// The one owner of self-update state: checks the update manifests at once and then 1800 s
// after each check ends, keeps the newest build that runs here as the available update, posts
// one notification per new build, downloads and hands the update to the installer, asks the
// application to quit for the swap, and supplies the notes of the What's New window, also
// after the relaunch into the new build.
#include "core/async/CancelToken.h"
#include "core/async/Clock.h"
#include "core/update/ApplicationBundle.h"
#include "core/update/UpdateManifest.h"
#include "core/update/UpdateStatus.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QSettings;

namespace tallix {

class DesktopNotificationPosting;
class UpdateInstaller;
class UpdateSession;

struct UpdateControllerDependencies {
    ApplicationBundle bundle = ApplicationBundle::main();
    // Null: the standard user defaults.
    std::shared_ptr<QSettings> userDefaults;
    // Null: a session of its own.
    std::shared_ptr<UpdateSession> session;
    // Null: a new installer.
    std::shared_ptr<UpdateInstaller> installer;
    // Where manifests are fetched, in order; none: Info.json's addresses, else the maker's.
    std::optional<QList<QUrl>> manifestURLs;
    // The 32 raw bytes of the Ed25519 key that signs manifests. Without one no manifest is
    // accepted: nothing else would stop changed code from being installed.
    std::optional<QByteArray> signingKey;
    // Where update notifications go; none posts nothing.
    QPointer<DesktopNotificationPosting> notifications;
    // Null: the live clock.
    std::shared_ptr<Clock> clock;
    // The running system's version text; null: the C library's ("2.36").
    std::function<QString()> systemVersion;
};

class UpdateController : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::seconds pollInterval{1800};
    static inline const QString lastNotifiedBuildKey = QStringLiteral("update.lastNotifiedBuild");
    static inline const QString pendingWhatsNewManifestKey =
        QStringLiteral("update.pendingWhatsNewManifest.v1");
    static inline const QString notificationIdentifierPrefix = QStringLiteral("tallix-update-");

    // The maker's manifest address: the service host with "/project/tallix/update.json".
    static QList<QUrl> defaultManifestURLs();

    explicit UpdateController(UpdateControllerDependencies dependencies, QObject* parent = nullptr);
    // The running application's controller with the standard defaults and no notifications.
    explicit UpdateController(std::optional<QByteArray> signingKey, QObject* parent = nullptr);
    ~UpdateController() override;

    const UpdateStatus& status() const { return m_status; }
    // True once an update has been handed to the updater; the quit then happens at once.
    bool isReplacementPrepared() const { return m_isReplacementPrepared; }
    std::optional<UpdateManifest> availableUpdate() const;
    bool canInstallUpdate() const { return m_status.kind == UpdateStatus::Kind::available; }
    // "0.4.1 (12)", or the version alone below build 1.
    QString currentVersionText() const;
    QString statusText() const { return m_status.text(); }
    WhatsNewPresentation whatsNewPresentation() const;
    // The notes of an update installed by the previous run wait to be shown, or the previous
    // run's update failed after it quit (the status says why).
    bool shouldPresentWhatsNewAfterLaunch() const;

    const QList<QUrl>& manifestURLs() const { return m_manifestURLs; }
    const std::optional<QByteArray>& signingKey() const { return m_signingKey; }
    const QString& currentVersion() const { return m_currentVersion; }
    qint64 currentBuild() const { return m_currentBuild; }
    const QString& applicationPath() const { return m_applicationPath; }
    const std::optional<ReleaseNotesDocument>& bundledReleaseNotes() const { return m_bundledReleaseNotes; }

    // Polls while running from a packaged app; otherwise reports unavailableInDevelopment. An
    // update that failed after the previous run quit is reported first: the status is failed
    // with its reason until the first poll, a full interval later, or a check the user asks for.
    void start();
    // Ends the polling.
    void stop();
    // Forgets the pending notes once they were shown for the running build; this run keeps
    // presenting them, so the open window does not lose them at its next redraw.
    void markWhatsNewPresented();

    // One check; does nothing while one runs or an update is being installed.
    QCoro::Task<void> checkForUpdates();
    // Downloads, verifies and stages the available update, hands it to the updater and asks
    // for the quit (terminationRequested); failures end in the failed status.
    QCoro::Task<void> installAvailableUpdate();

    // Marks a replacement as handed off, as installAvailableUpdate does; for the quit
    // protocol's tests.
    void setReplacementPrepared(bool prepared);

  signals:
    void statusChanged();
    void isReplacementPreparedChanged();
    // The update waits for Tallix to quit: the application quits now.
    void terminationRequested();

  private:
    QCoro::Task<void> check(CancelToken token);
    QCoro::Task<void> notifyIfNeeded(UpdateManifest manifest);
    static QCoro::Task<void> poll(QPointer<UpdateController> self, CancelToken token, bool checkAtOnce);
    std::optional<UpdateManifest> pendingManifest() const;
    void setStatus(UpdateStatus status);

    UpdateControllerDependencies m_dependencies;
    UpdateStatus m_status;
    bool m_isReplacementPrepared = false;
    QList<QUrl> m_manifestURLs;
    std::optional<QByteArray> m_signingKey;
    QString m_currentVersion;
    qint64 m_currentBuild = 0;
    QString m_applicationPath;
    std::optional<ReleaseNotesDocument> m_bundledReleaseNotes;
    std::optional<UpdateManifest> m_presentedManifest;
    // The update whose replacement failed after the previous run quit, while its failure shows.
    std::optional<UpdateManifest> m_failedUpdate;
    bool m_presentsReplacementFailure = false;
    std::optional<CancelToken> m_polling;
    // Cancelled when the controller goes: ends its requests.
    CancelToken m_lifetime;
};

} // namespace tallix
