#pragma once
// The system's own words for an errno value, as Tallix shows them after its sentences.
#include <QString>

namespace tallix::SystemError {

// Safe on any thread (strerror is not).
QString text(int error);

} // namespace tallix::SystemError
