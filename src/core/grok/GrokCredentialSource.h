#pragma once
// Where the Grok provider takes its saved sign-ins from; asked afresh every time.
#include "core/grok/GrokCredential.h"

#include <QList>
#include <qcoro/qcorotask.h>

namespace tallix {

class GrokCredentialSource {
  public:
    virtual ~GrokCredentialSource() = default;

    // The credentials in the order to try them; throws when they cannot be read.
    virtual QCoro::Task<QList<GrokCredential>> load() const = 0;
};

} // namespace tallix
