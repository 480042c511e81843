#include "core/settingspages/SidebarUpdateReminder.h"

namespace tallix::SidebarUpdateReminder {

using Kind = UpdateStatus::Kind;

QString title(const UpdateStatus& status) {
    switch (status.kind) {
    case Kind::available:
        return QStringLiteral("Update available");
    case Kind::downloading:
        return QStringLiteral("Downloading update…");
    case Kind::preparing:
        return QStringLiteral("Preparing update…");
    case Kind::failed:
        return QStringLiteral("Retry Update Check");
    case Kind::checking:
        return QStringLiteral("Checking for updates…");
    case Kind::idle:
    case Kind::upToDate:
    case Kind::unavailableInDevelopment:
        return QStringLiteral("Check for Updates");
    }
    return {};
}

QString detail(const UpdateStatus& status, const QString& currentVersionText) {
    if (status.kind == Kind::available && status.manifest)
        return QStringLiteral("Version ") + status.manifest->version + QStringLiteral(" is ready");
    if (status.kind == Kind::idle)
        return QStringLiteral("Version ") + currentVersionText;
    return status.text();
}

Icon icon(const UpdateStatus& status) {
    switch (status.kind) {
    case Kind::downloading:
    case Kind::preparing:
    case Kind::checking:
        return Icon::progress;
    case Kind::available:
        return Icon::download;
    default:
        return Icon::check;
    }
}

QString toolTip(const UpdateStatus& status) {
    return status.kind == Kind::available ? QStringLiteral("Review and install this update in Settings")
                                          : QStringLiteral("Check for updates in Settings");
}

bool clickStartsCheck(const UpdateStatus& status) {
    return status.kind == Kind::failed || status.kind == Kind::idle || status.kind == Kind::upToDate;
}

} // namespace tallix::SidebarUpdateReminder
