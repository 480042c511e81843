#pragma once
// Where the Cursor provider takes its sign-in from. Read afresh on every refresh.
#include "core/cursor/CursorSession.h"

#include <optional>
#include <qcoro/qcorotask.h>

namespace tallix {

class CursorSessionSource {
  public:
    virtual ~CursorSessionSource() = default;

    // Nothing when nobody is signed in; throws when the sign-in cannot be read.
    virtual QCoro::Task<std::optional<CursorSession>> load() const = 0;
};

} // namespace tallix
