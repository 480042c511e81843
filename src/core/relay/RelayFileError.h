#pragma once
// A failure of the file system while keeping the relay's token file.
#include "core/async/AppError.h"

#include <QString>

namespace tallix {

class RelayFileError final : public AppError {
  public:
    // action: what failed, for example "read" or "save"; error: the errno it failed with.
    RelayFileError(QString action, int error);
    // The same with the system's reason as text, as a whole file's writer gives it.
    RelayFileError(QString action, QString reason);

    // 0 when the reason came as text.
    int error() const { return m_error; }
    QString message() const override;

  private:
    QString m_action;
    int m_error = 0;
    QString m_reason;
};

} // namespace tallix
