#pragma once
// A notification pushed by the app-server.
#include "core/json/JSONValue.h"

#include <QString>

namespace tallix {

struct JSONRPCNotification {
    QString method;
    JSONValue params; // an empty object when the message had none

    friend bool operator==(const JSONRPCNotification&, const JSONRPCNotification&) = default;
};

} // namespace tallix
