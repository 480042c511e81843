#include "platform/LaunchAtLoginController.h"

#include <QSettings>

#include "platform/XdgAutostartService.h"

namespace tallix {

LaunchAtLoginController::LaunchAtLoginController(std::shared_ptr<LaunchAtLoginServicing> service,
                                                 QSettings* defaults, QObject* parent)
    : QObject(parent), service_(service ? std::move(service) : std::make_shared<XdgAutostartService>()),
      defaults_(defaults) {
    refresh();
    enableByDefaultIfNeeded();
}

void LaunchAtLoginController::refresh() {
    const LaunchAtLoginStatus status = service_->status();
    const bool enabled = status == LaunchAtLoginStatus::enabled;
    const bool approval = status == LaunchAtLoginStatus::requiresApproval;
    if (enabled != isEnabled_) {
        isEnabled_ = enabled;
        emit isEnabledChanged();
    }
    if (approval != requiresApproval_) {
        requiresApproval_ = approval;
        emit requiresApprovalChanged();
    }
}

void LaunchAtLoginController::setEnabled(bool enabled) {
    setErrorMessage(std::nullopt);
    try {
        if (enabled)
            service_->registerApp();
        else
            service_->unregisterApp();
    } catch (const LaunchAtLoginServiceError& error) {
        refresh();
        setErrorMessage(QStringLiteral("Could not update Login Items: ") + error.message());
        return;
    }
    refresh();
    if (requiresApproval_) setErrorMessage(QStringLiteral("Approve Tallix in your desktop's autostart settings."));
}

void LaunchAtLoginController::enableByDefaultIfNeeded() {
    if (!defaults_ || defaults_->contains(QLatin1String(defaultAppliedKey))) return;
    // Marked before trying, so the default is tried once per user even when it fails.
    defaults_->setValue(QLatin1String(defaultAppliedKey), true);
    defaults_->sync();
    const LaunchAtLoginStatus status = service_->status();
    if (status != LaunchAtLoginStatus::enabled && status != LaunchAtLoginStatus::requiresApproval) setEnabled(true);
}

void LaunchAtLoginController::setErrorMessage(std::optional<QString> message) {
    if (message == errorMessage_) return;
    errorMessage_ = std::move(message);
    emit errorMessageChanged();
}

} // namespace tallix
