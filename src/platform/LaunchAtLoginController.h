#pragma once
// Mirrors whether Tallix opens at login, switches it, and turns it on once by
// default the first time a packaged Tallix runs for a user.
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include "platform/LaunchAtLoginServicing.h"

class QSettings;

namespace tallix {

class LaunchAtLoginController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool requiresApproval READ requiresApproval NOTIFY requiresApprovalChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
  public:
    static constexpr const char* defaultAppliedKey = "tallyrig.launchAtLoginDefaultApplied.v1";

    // A null service means the XDG autostart entry. defaults is not owned. Without
    // turnsOnByDefault (a development build) it stays off until the user turns it on: the
    // next login would otherwise start the build folder's program.
    LaunchAtLoginController(std::shared_ptr<LaunchAtLoginServicing> service, QSettings* defaults,
                            QObject* parent = nullptr, bool turnsOnByDefault = true);

    bool isEnabled() const { return m_isEnabled; }
    bool requiresApproval() const { return m_requiresApproval; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }

    void refresh();
    void setEnabled(bool enabled);

  signals:
    void isEnabledChanged();
    void requiresApprovalChanged();
    void errorMessageChanged();

  private:
    void enableByDefaultIfNeeded();
    void setErrorMessage(std::optional<QString> message);

    std::shared_ptr<LaunchAtLoginServicing> m_service;
    QSettings* m_defaults;
    bool m_isEnabled = false;
    bool m_requiresApproval = false;
    std::optional<QString> m_errorMessage;
};

} // namespace tallix
