#include "core/livework/RunningToolApplications.h"

#include "core/domain/AIToolDescriptor.h"
#include "core/system/ToolApplications.h"

#include <QHash>

#include <algorithm>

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

// Executable file name to the tools whose applications use it, in table order.
QHash<QString, QList<AIToolID>> toolsByProgramName() {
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
    return toolsByName;
}

LiveWorkReader::Applications fromExecutables(const QList<std::pair<qint32, QString>>& executables,
                                             const QHash<QString, QList<AIToolID>>& toolsByName) {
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

} // namespace

LiveWorkReader::Applications fromExecutables(const QList<std::pair<qint32, QString>>& executables) {
    return fromExecutables(executables, toolsByProgramName());
}

LiveWorkReader::Applications read(const ProcessScanner::Source& source) {
    static const QHash<QString, QList<AIToolID>> toolsByName = toolsByProgramName();
    static const QList<QByteArray> names = [] {
        QList<QByteArray> encoded;
        for (const QString& name : toolsByName.keys())
            encoded.append(name.toUtf8());
        return encoded;
    }();
    if (names.isEmpty())
        return {};
    // Only the programs named in the table become text; every other process costs one link read.
    const auto executables = ProcessScanner::executables(source, [](QByteArrayView name) {
        return std::any_of(names.cbegin(), names.cend(), [&](const QByteArray& n) { return n == name; });
    });
    if (!executables)
        return {};
    return fromExecutables(*executables, toolsByName);
}

} // namespace tallix::RunningToolApplications
