#include "core/settingspages/SettingsText.h"

#include "core/system/RelayHost.h"
#include "core/usage/RemoteToolSetupPrompt.h"
#include "core/usage/ResetDateText.h"

#include <QLocale>
#include <QSettings>

#include <cmath>

namespace tallix::SettingsText {

QString pageTitle(SettingsDestination destination) {
    switch (destination) {
    case SettingsDestination::aiTools:
        return QStringLiteral("AI Tools");
    case SettingsDestination::remoteToolPairing:
        return QStringLiteral("Connect AI Tool");
    case SettingsDestination::iPhoneSync:
        return QStringLiteral("iPhone & Apple Watch Sync");
    case SettingsDestination::feedback:
        return QStringLiteral("Send Feedback");
    }
    return {};
}

QString opacityText(double opacity) {
    // std::round takes halves away from zero.
    return QString::number(static_cast<long long>(std::round(opacity * 100))) + QLatin1Char('%');
}

QString scaleText(double scale) {
    return QString::asprintf("%.1f", scale) + QStringLiteral("×");
}

bool isUpdateButtonEnabled(const UpdateStatus& status) {
    switch (status.kind) {
    case UpdateStatus::Kind::available:
    case UpdateStatus::Kind::failed:
    case UpdateStatus::Kind::idle:
    case UpdateStatus::Kind::upToDate:
        return true;
    default:
        return false;
    }
}

bool isUpdateInProgress(const UpdateStatus& status) {
    return status.kind == UpdateStatus::Kind::checking || status.kind == UpdateStatus::Kind::downloading ||
           status.kind == UpdateStatus::Kind::preparing;
}

QString updateAccessibilityValue(const UpdateStatus& status) {
    return status.kind == UpdateStatus::Kind::available ? QStringLiteral("New version available")
                                                        : status.text();
}

QUrl websiteURL() {
    QUrl url = RelayHost::origin();
    url.setPath(QStringLiteral("/project/tallix/"));
    return url;
}

bool isLinked(const QSettings& defaults) {
    return defaults.value(RelaySyncController::channelIDKey).typeId() == QMetaType::QString;
}

QString relayStatusText(const RelaySyncController::Status& status) {
    using Kind = RelaySyncController::Status::Kind;
    switch (status.kind) {
    case Kind::disconnected:
        return QStringLiteral("Disconnected");
    case Kind::connecting:
        return QStringLiteral("Connecting…");
    case Kind::connected:
        return QStringLiteral("Connected");
    case Kind::uploading:
        return QStringLiteral("Uploading…");
    case Kind::failed:
        return status.message;
    }
    return {};
}

bool showsPairingCode(const std::optional<QString>& code, const std::optional<QDateTime>& expiresAt,
                      const QDateTime& now) {
    // A code that could not be pasted into the instructions is no code the relay gives out.
    return code && RemoteToolSetupPrompt::isValidPairingCode(*code) && expiresAt && expiresAt->isValid() &&
           *expiresAt > now;
}

QString shortTime(const QDateTime& time) {
    const QLocale locale;
    return locale.toString(time.toLocalTime().time(), ResetDateText::shortTimePattern(locale));
}

} // namespace tallix::SettingsText
