// tallix-probe claude: the Claude usage provider over this computer's folders, as the app
// builds it, one local reading per call.
#include "probe/ProbeCommand.h"
#include "probe/ProviderReading.h"

#include "core/async/AppError.h"
#include "core/claude/ClaudeAutomaticUsageSource.h"
#include "core/claude/ClaudeUsageProvider.h"
#include "core/tools/LocalToolStatusRegistry.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tallix::probe {

namespace {

// One reading and its line. The provider never throws; a failure is printed all the same.
QCoro::Task<void> readOnce(ClaudeUsageProvider& provider, const LocalToolStatusRegistry& registry) {
    QJsonObject line;
    QJsonArray rows;
    QJsonValue error = QJsonValue::Null;
    QString result;
    try {
        const auto reading = co_await provider.refreshLocalUsage();
        if (!reading) {
            result = QStringLiteral("failed");
            error = QStringLiteral("no local reading");
        } else {
            result =
                reading->isAuthenticated() ? QStringLiteral("authenticated") : QStringLiteral("signedOut");
            for (const QuotaSnapshot& row : reading->snapshots())
                rows.append(row.toJson());
        }
    } catch (const AppError& e) {
        result = QStringLiteral("failed");
        error = e.message();
    } catch (const std::exception& e) {
        result = QStringLiteral("failed");
        error = QString::fromLocal8Bit(e.what());
    }
    const LocalToolStatus status = registry.status(AIToolID::claude());
    line.insert(QStringLiteral("status"), statusCaseName(status.statusCase()));
    line.insert(QStringLiteral("statusText"), status.failureText());
    line.insert(QStringLiteral("result"), result);
    line.insert(QStringLiteral("error"), error);
    line.insert(QStringLiteral("rows"), rows);
    printLine(QJsonDocument(line).toJson(QJsonDocument::Compact));
}

} // namespace

int claude(const QStringList& arguments) {
    const auto options = ProbeOptions::parse(arguments, {"repeat"});
    if (!options)
        return 2;
    const auto repeat = options->repeat();
    if (!repeat)
        return 2;

    LocalToolStatusRegistry registry;
    ClaudeUsageProvider provider(&registry, ClaudeAutomaticUsageSource::live());
    for (int i = 0; i < *repeat; ++i) {
        QEventLoop loop;
        bool done = false;
        auto task = [](ClaudeUsageProvider& p, LocalToolStatusRegistry& r, bool& finished,
                       QEventLoop& l) -> QCoro::Task<void> {
            co_await readOnce(p, r);
            finished = true;
            l.quit();
        }(provider, registry, done, loop);
        if (!done)
            loop.exec();
    }
    return 0;
}

} // namespace tallix::probe
