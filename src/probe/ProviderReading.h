#pragma once
// One reading of a usage provider as a JSON line: the status it reported, the result or
// error of the refresh, and the rows.
#include "core/domain/AIToolID.h"
#include "core/tools/LocalToolStatus.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace tallix {
class AccountUsageResult;
class LocalToolStatusRegistry;
} // namespace tallix

namespace tallix::probe {

// The status case as the code names it ("connected", "signedOut", ...).
QString statusCaseName(LocalToolStatus::Case statusCase);

// {"status", "statusText", "result": "authenticated"|"signedOut"|"failed", "error", "rows"}.
QJsonObject readingLine(const LocalToolStatus& status, const std::optional<AccountUsageResult>& result,
                        const std::exception_ptr& error);

// Runs the reading to its end on an event loop of its own, then prints its line with the
// status the registry holds for tool.
void printReading(const std::function<QCoro::Task<AccountUsageResult>()>& read,
                  const LocalToolStatusRegistry& registry, const AIToolID& tool);

// The --base-url option: the given URL, or fallback; nothing (after an error message) when it
// names a place a sign-in may not go.
std::optional<QUrl> baseURLOption(const std::optional<QString>& given, const QUrl& fallback);

} // namespace tallix::probe
