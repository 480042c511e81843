#pragma once
// A successful relay reply whose body is not the record it should be (a missing or
// mistyped key, a date with fractional seconds, no JSON at all).
#include "core/async/AppError.h"

namespace tallix {

class RelayDecodingError final : public AppError {
  public:
    QString message() const override {
        return QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    }
};

} // namespace tallix
