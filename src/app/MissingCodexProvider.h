#pragma once
// Takes the Codex usage provider's place when no Codex program is found, so the usage
// pipeline runs unchanged without Codex: every refresh fails, nothing is ever pushed.
#include "core/async/AppError.h"
#include "core/domain/CodexUsageProviding.h"

namespace tallix {

class MissingCodexError final : public AppError {
  public:
    enum class Kind { notInstalled };

    Kind kind() const { return Kind::notInstalled; }
    // Never shown: the usage store shows its own text when no source has limits.
    QString message() const override { return QStringLiteral("Codex is not installed."); }
};

class MissingCodexProvider final : public CodexUsageProviding {
  public:
    // Always throws MissingCodexError.
    QCoro::Task<AccountUsageResult> refresh() override;
    // Closed from the start.
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() override;
    QCoro::Task<void> stop() override;
};

} // namespace tallix
