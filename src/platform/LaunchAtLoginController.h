#pragma once
// Mirrors whether Tallix opens at login, switches it, and turns it on once by
// default the first time Tallix runs for a user.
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

    // A null service means the XDG autostart entry. defaults is not owned.
    LaunchAtLoginController(std::shared_ptr<LaunchAtLoginServicing> service, QSettings* defaults,
                            QObject* parent = nullptr);

    bool isEnabled() const { return isEnabled_; }
    bool requiresApproval() const { return requiresApproval_; }
    std::optional<QString> errorMessage() const { return errorMessage_; }
    QString errorMessageText() const { return errorMessage_.value_or(QString()); }

    void refresh();
    void setEnabled(bool enabled);

signals:
    void isEnabledChanged();
    void requiresApprovalChanged();
    void errorMessageChanged();

private:
    void enableByDefaultIfNeeded();
    void setErrorMessage(std::optional<QString> message);

    std::shared_ptr<LaunchAtLoginServicing> service_;
    QSettings* defaults_;
    bool isEnabled_ = false;
    bool requiresApproval_ = false;
    std::optional<QString> errorMessage_;
};

} // namespace tallix
