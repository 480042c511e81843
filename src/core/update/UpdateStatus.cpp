#include "core/update/UpdateStatus.h"

namespace tallix {

namespace {
QString versionOf(const std::optional<UpdateManifest>& manifest) {
    return manifest ? manifest->version : QString();
}
} // namespace

QString UpdateStatus::text() const {
    switch (kind) {
    case Kind::available:
        return QStringLiteral("Version ") + versionOf(manifest) + QStringLiteral(" is ready");
    case Kind::downloading:
        return QStringLiteral("Downloading update…");
    case Kind::preparing:
        return QStringLiteral("Verifying and preparing update…");
    case Kind::failed:
        return message;
    case Kind::idle:
        return QStringLiteral("Tallix checks automatically");
    case Kind::checking:
        return QStringLiteral("Checking for updates…");
    case Kind::upToDate:
        return QStringLiteral("You’re up to date!");
    case Kind::unavailableInDevelopment:
        return QStringLiteral("Software updates require the packaged app");
    }
    return {};
}

QString UpdateStatus::primaryButtonTitle() const {
    switch (kind) {
    case Kind::available:
        return QStringLiteral("Update to ") + versionOf(manifest);
    case Kind::downloading:
        return QStringLiteral("Downloading…");
    case Kind::preparing:
        return QStringLiteral("Installing…");
    case Kind::checking:
        return QStringLiteral("Checking…");
    case Kind::failed:
    case Kind::idle:
    case Kind::upToDate:
    case Kind::unavailableInDevelopment:
        return QStringLiteral("Check for Updates");
    }
    return {};
}

} // namespace tallix
