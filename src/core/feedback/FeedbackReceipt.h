#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tallix {

// The feedback service's acceptance of a message.
struct FeedbackReceipt {
    QString id;
    QDateTime receivedAt;

    // Both keys required; receivedAt an ISO 8601 date-time with a zone and whole seconds.
    // Other keys are ignored.
    static std::optional<FeedbackReceipt> decode(const QByteArray& json);

    friend bool operator==(const FeedbackReceipt&, const FeedbackReceipt&) = default;
};

} // namespace tallix
