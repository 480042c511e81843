#pragma once
// The Cursor editor's sign-in as Tallix reads it.
#include <QDateTime>
#include <QString>

#include <optional>

namespace tallix {

struct CursorSession {
    QString accessToken;
    // From the token's own claims; none when it names no expiry.
    std::optional<QDateTime> expiresAt;

    friend bool operator==(const CursorSession&, const CursorSession&) = default;
};

} // namespace tallix
