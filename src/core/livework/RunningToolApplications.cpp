#include "core/livework/RunningToolApplications.h"

#include "core/domain/AIToolDescriptor.h"
#include "core/system/ToolApplications.h"

#include <QHash>

namespace tallix::RunningToolApplications {

namespace {

// Folders every program shares: an application installed straight into one of them would
// claim every process that runs from there.
bool isSharedProgramFolder(const QString& folder) {
    static const QStringList shared = {
        QStringLiteral("/bin"),       QStringLiteral("/sbin"),          QStringLiteral("/usr/bin"),
        QStringLiteral("/usr/sbin"),  QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/local/sbin"),
        QStringLiteral("/usr/games"), QStringLiteral("/snap/bin"),
    };
    return folder.isEmpty() || folder == u"/" || shared.contains(folder);
}

} // namespace

LiveWorkReader::Applications fromExecutables(const QList<std::pair<qint32, QString>>& executables) {
    // Executable file name to the tools whose applications use it, in table order.
    QHash<QString, QList<AIToolID>> toolsByName;
    for (const AIToolDescriptor& row : AIToolDescriptor::all()) {
        for (const QString& bundleIdentifier : row.bundleIdentifiers) {
            const std::optional<ToolApplication> application =
                ToolApplications::application(bundleIdentifier);
            if (!application)
                continue;
            for (const QString& name : application->executables) {
                QList<AIToolID>& tools = toolsByName[name];
                if (!tools.contains(row.id))
                    tools.append(row.id);
            }
        }
    }
    LiveWorkReader::Applications applications;
    if (toolsByName.isEmpty())
        return applications;
    for (const auto& [id, path] : executables) {
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash < 0)
            continue;
        const auto tools = toolsByName.constFind(path.mid(slash + 1));
        if (tools == toolsByName.constEnd())
            continue;
        const QString folder = path.left(slash);
        if (isSharedProgramFolder(folder))
            continue;
        for (const AIToolID& tool : *tools) {
            QStringList& folders = applications[tool];
            if (!folders.contains(folder))
                folders.append(folder);
        }
    }
    return applications;
}

LiveWorkReader::Applications read(const ProcessScanner::Source& source) {
    const auto executables = ProcessScanner::executables(source);
    if (!executables)
        return {};
    return fromExecutables(*executables);
}

} // namespace tallix::RunningToolApplications
