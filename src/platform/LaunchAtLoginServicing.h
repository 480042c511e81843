#pragma once
// The system service that starts Tallix when the user logs in.
#include <QString>

#include "core/async/AppError.h"

namespace tallix {

enum class LaunchAtLoginStatus { notRegistered, enabled, requiresApproval, notFound };

// A failed registration; message() is the system's description of what went wrong.
class LaunchAtLoginServiceError : public AppError {
  public:
    explicit LaunchAtLoginServiceError(QString description) : m_description(std::move(description)) {}
    QString message() const override { return m_description; }

  private:
    QString m_description;
};

class LaunchAtLoginServicing {
  public:
    virtual ~LaunchAtLoginServicing() = default;
    virtual LaunchAtLoginStatus status() const = 0;
    // Both throw LaunchAtLoginServiceError.
    virtual void registerApp() = 0;
    virtual void unregisterApp() = 0;
};

} // namespace tallix
