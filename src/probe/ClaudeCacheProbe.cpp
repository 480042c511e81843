// tallix-probe claude-cache: the Claude app's HTTP cache reader, called N times in one
// process so the second and later calls show the cost of a remembered scan.
#include "probe/ProbeCommand.h"

#include "core/claude/ClaudeDesktopUsageCache.h"
#include "core/domain/RecordCoding.h"
#include "core/system/AppPaths.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace tallix::probe {

int claudeCache(const QStringList& arguments) {
    const auto options = ProbeOptions::parse(arguments, {"org", "dir", "repeat"});
    if (!options)
        return 2;
    const auto organization = options->value(QStringLiteral("org"));
    const auto repeat = options->repeat();
    if (!organization) {
        printError(QStringLiteral("claude-cache needs --org UUID"));
        return 2;
    }
    if (!repeat)
        return 2;
    const QString directory =
        options->value(QStringLiteral("dir"))
            .value_or(AppPaths::claudeAppApplicationSupportDirectory() + QStringLiteral("/Cache/Cache_Data"));

    const ClaudeDesktopUsageCache cache(directory);
    for (int i = 0; i < *repeat; ++i) {
        const auto usage = cache.latestUsage(*organization, QDateTime::currentDateTimeUtc());
        QJsonObject line;
        line.insert(QStringLiteral("payload"),
                    usage ? usage->payload.toQJson() : QJsonValue(QJsonValue::Null));
        line.insert(QStringLiteral("recordedAt"),
                    usage ? QJsonValue(RecordCoding::encodeDate(usage->recordedAt))
                          : QJsonValue(QJsonValue::Null));
        printLine(QJsonDocument(line).toJson(QJsonDocument::Compact));
    }
    return 0;
}

} // namespace tallix::probe
