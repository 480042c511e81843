#pragma once
// Pictures of tools shipped as files: "<tool id>.png" for Claude, Cursor and Grok, looked for
// in the folder TALLIX_TOOL_MARKS_DIR names, then in the application's "ToolMarks" resource
// folder. Each tool's picture is looked up and loaded once per process, and a tool without a
// picture is remembered too, so adding a file later changes nothing until the next start.
// Safe from any thread.
#include "core/domain/AIToolID.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>
#include <optional>

namespace tallix {

class BundledToolMark {
  public:
    static const QString resourceFolder; // ":/ToolMarks"
    static constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

    // The environment is read on the first request for each tool.
    explicit BundledToolMark(
        std::function<QProcessEnvironment()> environment =
            [] { return QProcessEnvironment::systemEnvironment(); },
        QString resources = resourceFolder);

    // The process-wide instance every icon uses.
    static BundledToolMark& shared();

    // The tool's picture, to be drawn as a single-colour template; nothing when there is none.
    std::optional<QImage> image(const AIToolID& id);

    // "claude.png", "cursor.png", "grok.png"; nothing for other tools.
    static std::optional<QString> fileName(const AIToolID& id);

    // The folder named by TALLIX_TOOL_MARKS_DIR when set and not empty, then the resources.
    static QStringList searchDirectories(const QProcessEnvironment& environment,
                                         const QString& resources = resourceFolder);

  private:
    std::optional<QImage> load(const AIToolID& id) const;

    std::function<QProcessEnvironment()> m_environment;
    QString m_resources;
    QMutex m_lock;
    QHash<QString, std::optional<QImage>> m_cache;
};

} // namespace tallix
