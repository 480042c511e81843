#include "core/codex/CodexExecutableResolver.h"

namespace tallix::CodexExecutableResolver {

namespace {
const QString kProgram = QStringLiteral("codex");
} // namespace

QStringList candidates(const QProcessEnvironment& environment) {
    return UserProgramFinder::candidates(kProgram, environment);
}

std::optional<QString> resolve(const QProcessEnvironment& environment,
                               const std::function<bool(const QString&)>& isExecutable) {
    return UserProgramFinder::find(kProgram, environment, {}, isExecutable);
}

QCoro::Task<std::optional<QString>> resolveOnPool(QProcessEnvironment environment) {
    return UserProgramFinder::findOnPool(kProgram, std::move(environment));
}

} // namespace tallix::CodexExecutableResolver
