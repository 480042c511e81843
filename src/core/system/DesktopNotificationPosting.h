#pragma once
// Posts notifications to the desktop and reports clicks on them. The platform layer
// implements it (DesktopNotifications); core code only sees this.
#include "core/system/DesktopNotificationCategory.h"
#include "core/system/DesktopNotificationRequest.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>

#include <qcoro/qcorotask.h>

namespace tallix {

class DesktopNotificationPosting : public QObject {
    Q_OBJECT
  public:
    // The action a click on the notification's body reports.
    static inline const QString defaultActionIdentifier = QStringLiteral("default");

    explicit DesktopNotificationPosting(QObject* parent = nullptr) : QObject(parent) {}

    virtual void setCategories(QList<DesktopNotificationCategory> categories) = 0;

    // Whether posting can be tried at all.
    virtual bool canPost() const = 0;

    // True when the desktop took the notification; false when it was dropped.
    virtual QCoro::Task<bool> post(DesktopNotificationRequest request,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) = 0;

  signals:
    // A notification of ours was clicked: its category and the action's identifier
    // (defaultActionIdentifier for the body).
    void activated(const QString& categoryIdentifier, const QString& actionIdentifier);
};

} // namespace tallix
