#include "core/update/UpdateController.h"

#include "core/async/Detached.h"
#include "core/async/RunOnPool.h"
#include "core/settings/HUDSettings.h"
#include "core/settings/SettingsFile.h"
#include "core/system/DesktopNotificationPosting.h"
#include "core/system/RelayHost.h"
#include "core/update/UpdateError.h"
#include "core/update/UpdateInstaller.h"
#include "core/update/UpdateSession.h"
#include "core/usage/AppNotificationCategories.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSettings>

#include <gnu/libc-version.h>

namespace tallix {

namespace {

constexpr qint64 maximumReleaseNotesBytes = 1024 * 1024;
// Saves of the notes handed to the new build: each waits a moment for another Tallix's save,
// which a retry outlasts; a full disk fails every one.
constexpr int whatsNewHandOverTries = 3;

std::optional<QUrl> httpsURL(const QJsonValue& value) {
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QStringLiteral("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// Info.json's addresses: the list when any of its strings is an https address, else the single
// address; https only, so nobody on the way can serve a manifest.
std::optional<QList<QUrl>> bundleManifestURLs(const ApplicationBundle& bundle) {
    const QJsonValue list = bundle.info.value(ApplicationBundle::manifestURLsKey);
    if (list.isArray()) {
        const QJsonArray array = list.toArray();
        const bool allStrings =
            std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isString(); });
        QList<QUrl> urls;
        if (allStrings)
            for (const QJsonValue& value : array)
                if (const std::optional<QUrl> url = httpsURL(value))
                    urls.append(*url);
        if (!urls.isEmpty())
            return urls;
    }
    if (const std::optional<QUrl> url = httpsURL(bundle.info.value(ApplicationBundle::manifestURLKey)))
        return QList<QUrl>{*url};
    return std::nullopt;
}

std::optional<ReleaseNotesDocument> readReleaseNotes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(maximumReleaseNotesBytes + 1);
    if (bytes.size() > maximumReleaseNotesBytes)
        return std::nullopt;
    std::optional<ReleaseNotesDocument> document = ReleaseNotesDocument::decode(bytes);
    if (!document)
        return std::nullopt;
    try {
        document->releaseNotes.validate();
    } catch (const UpdateError&) {
        return std::nullopt;
    }
    return document;
}

std::array<qint64, 3> runningSystemVersion(const std::function<QString()>& systemVersion) {
    return UpdateManifest::parseSystemVersion(systemVersion()).value_or(std::array<qint64, 3>{0, 0, 0});
}

// Fetches and checks one manifest; any failure throws.
QCoro::Task<UpdateManifest> loadManifest(std::shared_ptr<UpdateSession> session, QUrl url,
                                         std::optional<QByteArray> signingKey, CancelToken token) {
    const UpdateSessionReply reply = co_await session->fetch(url, token);
    if (!reply.isOK())
        throw UpdateError(UpdateError::Case::feedUnavailable);
    std::optional<UpdateManifest> manifest = UpdateManifest::decode(reply.body);
    if (!manifest)
        throw UpdateError(UpdateError::Case::invalidManifest);
    manifest->validate();
    if (!signingKey)
        throw UpdateError(UpdateError::Case::unsignedManifest);
    manifest->verifySignature(*signingKey);
    co_return std::move(*manifest);
}

} // namespace

QList<QUrl> UpdateController::defaultManifestURLs() {
    QUrl url = RelayHost::origin();
    url.setPath(QStringLiteral("/project/tallix/update.json"));
    return {url};
}

UpdateController::UpdateController(std::optional<QByteArray> signingKey, QObject* parent)
    : UpdateController(UpdateControllerDependencies{.signingKey = std::move(signingKey)}, parent) {}

UpdateController::UpdateController(UpdateControllerDependencies dependencies, QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies)) {
    auto& d = m_dependencies;
    if (!d.userDefaults)
        d.userDefaults = HUDSettings::standardDefaults();
    if (!d.session)
        d.session = std::make_shared<UpdateSession>();
    if (!d.installer)
        d.installer = std::make_shared<UpdateInstaller>();
    if (!d.clock)
        d.clock = Clock::live();
    if (!d.systemVersion)
        d.systemVersion = [] { return QString::fromLatin1(gnu_get_libc_version()); };

    m_signingKey = d.signingKey;
    m_manifestURLs =
        d.manifestURLs ? *d.manifestURLs : bundleManifestURLs(d.bundle).value_or(defaultManifestURLs());
    m_currentVersion = d.bundle.string(ApplicationBundle::versionKey).value_or(QStringLiteral("Unknown"));
    m_currentBuild = d.bundle.buildNumber().value_or(0);
    m_applicationPath = d.bundle.path;
    m_bundledReleaseNotes = readReleaseNotes(d.bundle.releaseNotesFile);
}

UpdateController::~UpdateController() {
    stop();
    m_lifetime.cancel();
}

std::optional<UpdateManifest> UpdateController::availableUpdate() const {
    if (m_status.kind != UpdateStatus::Kind::available)
        return std::nullopt;
    return m_status.manifest;
}

QString UpdateController::currentVersionText() const {
    if (m_currentBuild < 1)
        return m_currentVersion;
    return m_currentVersion + QStringLiteral(" (") + QString::number(m_currentBuild) + QStringLiteral(")");
}

void UpdateController::setStatus(UpdateStatus status) {
    if (status == m_status)
        return;
    m_status = std::move(status);
    if (m_status.kind != UpdateStatus::Kind::failed)
        m_failedUpdate.reset();
    emit statusChanged();
}

void UpdateController::setReplacementPrepared(bool prepared) {
    if (prepared == m_isReplacementPrepared)
        return;
    m_isReplacementPrepared = prepared;
    emit isReplacementPreparedChanged();
}

void UpdateController::start() {
    if (m_polling)
        return;
    if (!m_dependencies.bundle.isPackaged()) {
        setStatus(UpdateStatus::unavailableInDevelopment());
        return;
    }
    bool checkAtOnce = true;
    if (const std::shared_ptr<UpdateInstaller> installer = m_dependencies.installer) {
        // One small file in our own caches, read once: the launch must know before its windows.
        if (const std::optional<UpdateInstaller::ReplacementFailure> failure =
                installer->takeReplacementFailure()) {
            setStatus(UpdateStatus::failed(
                UpdateError::replacementFailed(failure->step, failure->toolMessage,
                                               QFileInfo(m_applicationPath).absolutePath())
                    .message()));
            const std::optional<UpdateManifest> pending = pendingManifest();
            if (pending && pending->build > m_currentBuild && pending->releaseNotes)
                m_failedUpdate = pending;
            m_presentsReplacementFailure = true;
            // A check at once would replace the reason before anyone read it.
            checkAtOnce = false;
        }
    }
    m_polling = m_lifetime.child();
    runDetached(poll(this, *m_polling, checkAtOnce), "checking for updates");
}

void UpdateController::stop() {
    if (!m_polling)
        return;
    m_polling->cancel();
    m_polling.reset();
}

QCoro::Task<void> UpdateController::poll(QPointer<UpdateController> self, CancelToken token,
                                         bool checkAtOnce) {
    const std::shared_ptr<Clock> clock = self->m_dependencies.clock;
    // What an earlier update left (a failure, a crash, an updater or install.sh cut short) goes
    // first.
    if (const std::shared_ptr<UpdateInstaller> installer = self->m_dependencies.installer)
        co_await runOnPool(
            [installer, application = self->m_applicationPath] { installer->sweepLeftovers(application); });
    if (!checkAtOnce && self && !token.isCancelled())
        co_await clock->sleep(pollInterval, token);
    while (!token.isCancelled()) {
        if (!self)
            co_return;
        co_await self->check(token);
        // The next check starts a full interval after this one ended.
        co_await clock->sleep(pollInterval, token);
    }
}

QCoro::Task<void> UpdateController::checkForUpdates() {
    return check(m_lifetime);
}

QCoro::Task<void> UpdateController::check(CancelToken token) {
    using Kind = UpdateStatus::Kind;
    if (m_status.kind == Kind::downloading || m_status.kind == Kind::preparing ||
        m_status.kind == Kind::checking)
        co_return;
    setStatus(UpdateStatus::checking());

    QPointer<UpdateController> self(this);
    const QList<QUrl> urls = m_manifestURLs;
    const std::shared_ptr<UpdateSession> session = m_dependencies.session;
    const std::optional<QByteArray> key = m_signingKey;
    if (!key) {
        // No manifest could be trusted: the answer is known without asking the network.
        setStatus(UpdateStatus::failed(UpdateError(UpdateError::Case::feedUnavailable).message()));
        co_return;
    }
    QList<UpdateManifest> manifests;
    for (const QUrl& url : urls) {
        try {
            manifests.append(co_await loadManifest(session, url, key, token));
        } catch (...) {
            // An address that fails for any reason is skipped.
        }
        if (!self)
            co_return;
    }

    const std::array<qint64, 3> running = runningSystemVersion(m_dependencies.systemVersion);
    QList<UpdateManifest> runnable;
    for (const UpdateManifest& manifest : std::as_const(manifests))
        if (manifest.runsOn(running))
            runnable.append(manifest);
    const std::optional<UpdateManifest> newest = UpdateManifest::newest(runnable);
    if (!newest) {
        setStatus(UpdateStatus::failed(UpdateError(UpdateError::Case::feedUnavailable).message()));
        co_return;
    }
    if (newest->build <= m_currentBuild) {
        setStatus(UpdateStatus::upToDate());
        co_return;
    }
    setStatus(UpdateStatus::available(*newest));
    co_await notifyIfNeeded(*newest);
}

QCoro::Task<void> UpdateController::notifyIfNeeded(UpdateManifest manifest) {
    const std::shared_ptr<QSettings> defaults = m_dependencies.userDefaults;
    if (defaults->value(lastNotifiedBuildKey, 0).toLongLong() >= manifest.build)
        co_return;
    // The desktop asks no permission: posting is allowed whenever a notification server can be
    // reached, and a post it does not take is not counted.
    QPointer<DesktopNotificationPosting> notifications = m_dependencies.notifications;
    if (!notifications || !notifications->canPost())
        co_return;
    DesktopNotificationRequest request;
    request.identifier = notificationIdentifierPrefix + QString::number(manifest.build);
    request.title = QStringLiteral("A new Tallix version is available");
    request.body =
        QStringLiteral("Version ") + manifest.version + QStringLiteral(" is ready. Open Settings to update.");
    request.categoryIdentifier = AppNotificationCategories::update;
    request.userInfo.insert(QStringLiteral("build"), manifest.build);
    request.playsDefaultSound = true;
    const bool added = co_await notifications->post(std::move(request));
    if (added)
        defaults->setValue(lastNotifiedBuildKey, manifest.build);
}

QCoro::Task<void> UpdateController::installAvailableUpdate() {
    const std::optional<UpdateManifest> available = availableUpdate();
    if (!available)
        co_return;
    const UpdateManifest manifest = *available;
    QPointer<UpdateController> self(this);
    const std::shared_ptr<UpdateInstaller> installer = m_dependencies.installer;
    const std::shared_ptr<UpdateSession> session = m_dependencies.session;
    const QString applicationPath = m_applicationPath;
    const CancelToken token = m_lifetime;

    // A development run or a folder we cannot write fails before anything is downloaded.
    try {
        installer->checkReplaceable(applicationPath);
    } catch (...) {
        setStatus(UpdateStatus::failed(UpdateError::userFacingMessage(std::current_exception())));
        co_return;
    }

    setStatus(UpdateStatus::downloading(manifest));
    std::exception_ptr failure;
    QString archive;
    try {
        archive = co_await installer->download(manifest, *session, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        setStatus(UpdateStatus::failed(UpdateError::userFacingMessage(failure)));
        co_return;
    }

    setStatus(UpdateStatus::preparing(manifest));
    try {
        co_await installer->prepareAndLaunchReplacement(archive, manifest, applicationPath);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        setStatus(UpdateStatus::failed(UpdateError::userFacingMessage(failure)));
        co_return;
    }

    if (manifest.releaseNotes) {
        // Read by the new build after the relaunch; written now, as the quit follows at once.
        QSettings& defaults = *m_dependencies.userDefaults;
        defaults.setValue(pendingWhatsNewManifestKey, QString::fromUtf8(manifest.encode()));
        std::optional<QString> unsaved;
        for (int tries = 0; tries < whatsNewHandOverTries; ++tries) {
            unsaved = SettingsFile::save(defaults);
            if (!unsaved)
                break;
        }
        // The update goes on without them; said before the quit, as nothing opens after it.
        const QPointer<DesktopNotificationPosting> notifications = m_dependencies.notifications;
        if (unsaved && notifications && notifications->canPost()) {
            DesktopNotificationRequest request;
            request.identifier =
                notificationIdentifierPrefix + QStringLiteral("notes-") + QString::number(manifest.build);
            request.title = QStringLiteral("What’s New won’t open after this update");
            request.body =
                QStringLiteral("Tallix couldn’t hand the notes of version %1 to the new version: %2.")
                    .arg(manifest.version, *unsaved);
            request.categoryIdentifier = AppNotificationCategories::update;
            co_await notifications->post(std::move(request));
            if (!self)
                co_return;
        }
    }
    setReplacementPrepared(true);
    emit terminationRequested();
}

std::optional<UpdateManifest> UpdateController::pendingManifest() const {
    const QVariant stored = m_dependencies.userDefaults->value(pendingWhatsNewManifestKey);
    if (!stored.isValid())
        return std::nullopt;
    return UpdateManifest::decode(stored.toByteArray());
}

bool UpdateController::shouldPresentWhatsNewAfterLaunch() const {
    if (m_presentsReplacementFailure)
        return true;
    const std::optional<UpdateManifest> pending = pendingManifest();
    return pending && pending->build == m_currentBuild && pending->releaseNotes;
}

void UpdateController::markWhatsNewPresented() {
    m_presentsReplacementFailure = false;
    const std::optional<UpdateManifest> pending = pendingManifest();
    if (pending && pending->build == m_currentBuild) {
        if (pending->releaseNotes)
            m_presentedManifest = pending;
        m_dependencies.userDefaults->remove(pendingWhatsNewManifestKey);
    }
}

WhatsNewPresentation UpdateController::whatsNewPresentation() const {
    if (const std::optional<UpdateManifest> available = availableUpdate();
        available && available->releaseNotes)
        return {available->version, available->build, *available->releaseNotes, true};
    // The update that could not be put in place, beside the reason, until a check follows.
    if (m_failedUpdate)
        return {m_failedUpdate->version, m_failedUpdate->build, *m_failedUpdate->releaseNotes, true};
    if (const std::optional<UpdateManifest> pending = pendingManifest();
        pending && pending->build == m_currentBuild && pending->releaseNotes)
        return {pending->version, pending->build, *pending->releaseNotes, false};
    if (m_presentedManifest)
        return {m_presentedManifest->version, m_presentedManifest->build, *m_presentedManifest->releaseNotes,
                false};
    if (m_bundledReleaseNotes && m_bundledReleaseNotes->build == m_currentBuild)
        return {m_bundledReleaseNotes->version, m_bundledReleaseNotes->build,
                m_bundledReleaseNotes->releaseNotes, false};
    return {m_currentVersion, m_currentBuild,
            ReleaseNotes{QStringLiteral("You’re up to date"),
                         QStringLiteral("You’re using the latest installed version of Tallix."),
                         {}},
            false};
}

} // namespace tallix
