#include "platform/LaunchAtLoginController.h"

#include "core/settings/SettingsFile.h"

#include <QSettings>

#include "platform/XdgAutostartService.h"

namespace tallix {

LaunchAtLoginController::LaunchAtLoginController(std::shared_ptr<LaunchAtLoginServicing> service,
                                                 QSettings* defaults, QObject* parent, bool turnsOnByDefault)
    : QObject(parent), m_service(service ? std::move(service) : std::make_shared<XdgAutostartService>()),
      m_defaults(defaults) {
    refresh();
    if (turnsOnByDefault)
        enableByDefaultIfNeeded();
}

void LaunchAtLoginController::refresh() {
    const LaunchAtLoginStatus status = m_service->status();
    const bool enabled = status == LaunchAtLoginStatus::enabled;
    const bool approval = status == LaunchAtLoginStatus::requiresApproval;
    if (enabled != m_isEnabled) {
        m_isEnabled = enabled;
        emit isEnabledChanged();
    }
    if (approval != m_requiresApproval) {
        m_requiresApproval = approval;
        emit requiresApprovalChanged();
    }
}

void LaunchAtLoginController::setEnabled(bool enabled) {
    setErrorMessage(std::nullopt);
    try {
        if (enabled)
            m_service->registerApp();
        else
            m_service->unregisterApp();
    } catch (const LaunchAtLoginServiceError& error) {
        refresh();
        setErrorMessage(QStringLiteral("Could not update Login Items: ") + error.message());
        return;
    }
    refresh();
    if (m_requiresApproval)
        setErrorMessage(QStringLiteral("Approve Tallix in your desktop's autostart settings."));
}

void LaunchAtLoginController::enableByDefaultIfNeeded() {
    if (!m_defaults || m_defaults->contains(QLatin1String(defaultAppliedKey)))
        return;
    // Marked before trying, so the default is tried once per user even when it fails. A mark
    // that could not be saved is taken back and the default waits for a start that can save it:
    // a later start would otherwise turn it on again after the user turned it off.
    m_defaults->setValue(QLatin1String(defaultAppliedKey), true);
    if (SettingsFile::save(*m_defaults)) {
        m_defaults->remove(QLatin1String(defaultAppliedKey));
        return;
    }
    const LaunchAtLoginStatus status = m_service->status();
    if (status != LaunchAtLoginStatus::enabled && status != LaunchAtLoginStatus::requiresApproval)
        setEnabled(true);
}

void LaunchAtLoginController::setErrorMessage(std::optional<QString> message) {
    if (message == m_errorMessage)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

} // namespace tallix
