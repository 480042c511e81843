#pragma once
// One saved Grok Build sign-in.
#include <QDateTime>
#include <QString>

#include <optional>

namespace tallix {

struct GrokCredential {
    QString token; // never empty, trimmed
    std::optional<QString> email;
    // None: it never expires.
    std::optional<QDateTime> expiresAt;

    // Expired from the moment of its expiry on.
    bool isExpired(const QDateTime& now) const { return expiresAt && now >= *expiresAt; }

    friend bool operator==(const GrokCredential&, const GrokCredential&) = default;
};

} // namespace tallix
