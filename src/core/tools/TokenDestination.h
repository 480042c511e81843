#pragma once
// Where a provider may send a saved sign-in: over HTTPS, or in the clear only to this
// computer's loopback address (test servers). Anything else never sees the token.
#include <QUrl>

namespace tallix::TokenDestination {

bool accepts(const QUrl& url);

} // namespace tallix::TokenDestination
