#pragma once
// A variable set for Tallix alone during a test, and put back as it was found at the end:
// once Tallix's environment no longer holds what it set, the setting is no longer its own.
#include "core/async/ChildEnvironment.h"

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace tallix::test {

struct TallixOnlySetting {
    QByteArray name;
    std::optional<QByteArray> found;

    TallixOnlySetting(const char* variable, const QByteArray& value)
        : name(variable),
          found(qEnvironmentVariableIsSet(variable) ? std::optional(qgetenv(variable)) : std::nullopt) {
        ChildEnvironment::setForTallixOnly(name, value);
    }
    ~TallixOnlySetting() {
        if (found)
            qputenv(name.constData(), *found);
        else
            qunsetenv(name.constData());
    }
    TallixOnlySetting(const TallixOnlySetting&) = delete;
    TallixOnlySetting& operator=(const TallixOnlySetting&) = delete;
};

} // namespace tallix::test
