#include "core/update/UpdateController.h"

namespace tallix {

QString UpdateStatus::primaryButtonTitle() const {
    switch (kind) {
    case Kind::available:
        return QStringLiteral("Update to ") + version;
    case Kind::downloading:
        return QStringLiteral("Downloading…");
    case Kind::preparing:
        return QStringLiteral("Installing…");
    case Kind::checking:
        return QStringLiteral("Checking…");
    default:
        return QStringLiteral("Check for Updates");
    }
}

UpdateController::UpdateController(std::optional<QByteArray> signingKey, QObject* parent)
    : QObject(parent), m_signingKey(std::move(signingKey)) {}

QString UpdateController::currentVersionText() const {
    return QStringLiteral(TALLIX_VERSION " (" TALLIX_VERSION ")");
}

QString UpdateController::statusText() const {
    switch (m_status.kind) {
    case UpdateStatus::Kind::available:
        return QStringLiteral("Version ") + m_status.version + QStringLiteral(" is ready");
    case UpdateStatus::Kind::downloading:
        return QStringLiteral("Downloading update…");
    case UpdateStatus::Kind::preparing:
        return QStringLiteral("Verifying and preparing update…");
    case UpdateStatus::Kind::failed:
        return m_status.message;
    case UpdateStatus::Kind::idle:
        return QStringLiteral("Tallix checks automatically");
    case UpdateStatus::Kind::checking:
        return QStringLiteral("Checking for updates…");
    case UpdateStatus::Kind::upToDate:
        return QStringLiteral("You’re up to date!");
    case UpdateStatus::Kind::unavailableInDevelopment:
        return QStringLiteral("Software updates require the packaged app");
    }
    return {};
}

QCoro::Task<void> UpdateController::checkForUpdates() {
    co_return;
}

QCoro::Task<void> UpdateController::installAvailableUpdate() {
    co_return;
}

} // namespace tallix
