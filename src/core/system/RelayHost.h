#pragma once
// The maker's relay service, which also takes feedback: one https origin fixed when Tallix
// is built (the CMake cache variable TALLIX_RELAY_HOST, checked there to be https).
#include <QUrl>

namespace tallix::RelayHost {

// Scheme, host and port only, for example "https://relay.tallix.app".
QUrl origin();

// The relay API's base address: the origin with the path "/project/tallix/api/v1/".
QUrl apiBaseURL();

} // namespace tallix::RelayHost
