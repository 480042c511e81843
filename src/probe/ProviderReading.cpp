#include "probe/ProviderReading.h"

#include "core/async/AppError.h"
#include "core/domain/AccountUsageResult.h"
#include "core/tools/LocalToolStatusRegistry.h"
#include "core/tools/TokenDestination.h"
#include "probe/ProbeCommand.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QUrl>

namespace tallix::probe {

QString statusCaseName(LocalToolStatus::Case statusCase) {
    using C = LocalToolStatus::Case;
    switch (statusCase) {
    case C::failed:
        return QStringLiteral("failed");
    case C::unknown:
        return QStringLiteral("unknown");
    case C::apiKeyOnly:
        return QStringLiteral("apiKeyOnly");
    case C::connected:
        return QStringLiteral("connected");
    case C::connectedThroughClaudeApp:
        return QStringLiteral("connectedThroughClaudeApp");
    case C::connectedThroughClaudeAppCache:
        return QStringLiteral("connectedThroughClaudeAppCache");
    case C::connectedThroughClaudeBridge:
        return QStringLiteral("connectedThroughClaudeBridge");
    case C::waitingForClaudeUsage:
        return QStringLiteral("waitingForClaudeUsage");
    case C::notInstalled:
        return QStringLiteral("notInstalled");
    case C::signedOut:
        return QStringLiteral("signedOut");
    case C::credentialExpired:
        return QStringLiteral("credentialExpired");
    case C::apiKeyHelperSignInExpired:
        return QStringLiteral("apiKeyHelperSignInExpired");
    case C::missingScope:
        return QStringLiteral("missingScope");
    case C::rateLimited:
        return QStringLiteral("rateLimited");
    case C::keychainAccessDenied:
        return QStringLiteral("keychainAccessDenied");
    }
    return QStringLiteral("unknown");
}

QJsonObject readingLine(const LocalToolStatus& status, const std::optional<AccountUsageResult>& result,
                        const std::exception_ptr& error) {
    QJsonArray rows;
    QString kind = QStringLiteral("failed");
    QJsonValue message = QJsonValue::Null;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const AppError& e) {
            message = e.message();
        } catch (const std::exception& e) {
            message = QString::fromLocal8Bit(e.what());
        } catch (...) {
            message = QStringLiteral("unknown error");
        }
    } else if (result) {
        kind = result->isAuthenticated() ? QStringLiteral("authenticated") : QStringLiteral("signedOut");
        for (const QuotaSnapshot& row : result->snapshots())
            rows.append(row.toJson());
    }
    QJsonObject line;
    line.insert(QStringLiteral("status"), statusCaseName(status.statusCase()));
    line.insert(QStringLiteral("statusText"), status.failureText());
    line.insert(QStringLiteral("result"), kind);
    line.insert(QStringLiteral("error"), message);
    line.insert(QStringLiteral("rows"), rows);
    return line;
}

void printReading(const std::function<QCoro::Task<AccountUsageResult>()>& read,
                  const LocalToolStatusRegistry& registry, const AIToolID& tool) {
    std::optional<AccountUsageResult> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto task = [](const std::function<QCoro::Task<AccountUsageResult>()>& read,
                   std::optional<AccountUsageResult>& result, std::exception_ptr& error, bool& done,
                   QEventLoop& loop) -> QCoro::Task<void> {
        try {
            result = co_await read();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    }(read, result, error, done, loop);
    if (!done)
        loop.exec();
    printLine(
        QJsonDocument(readingLine(registry.status(tool), result, error)).toJson(QJsonDocument::Compact));
}

std::optional<QUrl> baseURLOption(const std::optional<QString>& given, const QUrl& fallback) {
    if (!given)
        return fallback;
    const QUrl url(*given);
    if (!TokenDestination::accepts(url)) {
        printError(QStringLiteral("--base-url must be https, or http to 127.0.0.1 or ::1"));
        return std::nullopt;
    }
    return url;
}

} // namespace tallix::probe
