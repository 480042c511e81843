#pragma once
// A severity's name, for the messages of failed checks.
#include "core/usage/QuotaSeverity.h"

namespace tallix::test {

inline const char* severityName(QuotaSeverity severity) {
    switch (severity) {
    case QuotaSeverity::abundant:
        return "abundant";
    case QuotaSeverity::healthy:
        return "healthy";
    case QuotaSeverity::caution:
        return "caution";
    case QuotaSeverity::low:
        return "low";
    case QuotaSeverity::critical:
        return "critical";
    }
    return "?";
}

} // namespace tallix::test
