#pragma once
// Notices when the user looks at one of the AI tools' own applications, so that tool's
// finished, waiting and failed states count as seen: when its window becomes the active
// one, and on every click made in it while it is active. Clicks in Tallix's own windows
// count for nothing.
#include "core/domain/AIToolID.h"
#include "core/system/FrontmostApplicationSource.h"
#include "core/system/ToolApplications.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tallix {

class CodexAttentionMonitor : public QObject {
    Q_OBJECT
  public:
    using Acknowledge = std::function<void(const AIToolID&)>;
    using Locate = std::function<std::optional<ApplicationLocation>(const QString& bundleIdentifier)>;

    CodexAttentionMonitor(std::unique_ptr<FrontmostApplicationSource> source, Acknowledge acknowledge,
                          QObject* parent = nullptr);
    ~CodexAttentionMonitor() override;

    // Does nothing while already watching.
    void start();
    void stop();
    bool isWatching() const { return m_watching; }

    // Each tool application's bundle identifier to its tool, from the tool table (a later
    // row wins); the Codex and ChatGPT applications both belong to "chatGPT".
    static QHash<QString, AIToolID> toolsByBundleIdentifier();
    // The executable file names that identify each tool's application: those the
    // application table lists, and the programs of its installed desktop files.
    static QHash<QString, AIToolID> toolsByExecutableName(const QList<ToolApplication>& applications,
                                                          const Locate& locate);
    // The tool whose application runs this executable.
    static std::optional<AIToolID> tool(const QString& executablePath,
                                        const QHash<QString, AIToolID>& toolsByExecutableName);

    // Where the lookup comes from; the live default reads the desktop files on the pool.
    std::function<QCoro::Task<QHash<QString, AIToolID>>()> loadTools;

  private:
    void onSeen(const QString& executablePath);

    std::unique_ptr<FrontmostApplicationSource> m_source;
    Acknowledge m_acknowledge;
    QHash<QString, AIToolID> m_tools;
    bool m_watching = false;
    bool m_toolsLoaded = false;
};

} // namespace tallix
