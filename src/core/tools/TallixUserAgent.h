#pragma once
#include <QString>

namespace tallix::TallixUserAgent {

// The program's short version for user-agent headers and handshakes: the
// application version when one is set, otherwise "dev".
QString shortVersion();

} // namespace tallix::TallixUserAgent
