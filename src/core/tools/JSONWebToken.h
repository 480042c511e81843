#pragma once
// The claims of a JSON Web Token, read without verifying it: only for
// details such as a stored token's expiry, never for trust.
#include "core/json/JSONValue.h"

#include <QString>

#include <optional>

namespace tallix::JSONWebToken {

// The decoded middle part; nothing when there is none or it is not base64url JSON.
std::optional<JSONValue> payload(const QString& token);

} // namespace tallix::JSONWebToken
