#include "app/CodexAttentionMonitor.h"

#include "core/async/Detached.h"
#include "core/async/RunOnPool.h"
#include "core/domain/AIToolDescriptor.h"

#include <QFileInfo>
#include <QPointer>

namespace tallix {

namespace {

// The table's executables need no file access, so they count before the desktop files
// have been read.
QHash<QString, AIToolID> listedExecutables() {
    return CodexAttentionMonitor::toolsByExecutableName(ToolApplications::table(), {});
}

// Programs that desktop files run in front of the application itself; they name no tool.
bool isLauncher(const QString& program) {
    static const QStringList launchers = {
        QStringLiteral("env"),        QStringLiteral("flatpak"), QStringLiteral("snap"),
        QStringLiteral("sh"),         QStringLiteral("bash"),    QStringLiteral("dash"),
        QStringLiteral("gtk-launch"), QStringLiteral("gio"),     QStringLiteral("nohup")};
    return launchers.contains(program);
}

QCoro::Task<void> loadInto(QPointer<CodexAttentionMonitor> monitor,
                           std::function<QCoro::Task<QHash<QString, AIToolID>>()> load,
                           std::function<void(QHash<QString, AIToolID>)> apply) {
    QHash<QString, AIToolID> tools = co_await load();
    if (monitor)
        apply(std::move(tools));
}

} // namespace

CodexAttentionMonitor::CodexAttentionMonitor(std::unique_ptr<FrontmostApplicationSource> source,
                                             Acknowledge acknowledge, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_acknowledge(std::move(acknowledge)),
      m_tools(listedExecutables()) {
    loadTools = []() -> QCoro::Task<QHash<QString, AIToolID>> {
        co_return co_await runOnPool([] {
            return toolsByExecutableName(ToolApplications::table(), [](const QString& bundleIdentifier) {
                return ToolApplications::locate(bundleIdentifier);
            });
        });
    };
    if (m_source)
        connect(m_source.get(), &FrontmostApplicationSource::seen, this, &CodexAttentionMonitor::onSeen);
}

CodexAttentionMonitor::~CodexAttentionMonitor() {
    stop();
}

void CodexAttentionMonitor::start() {
    if (m_watching || !m_source)
        return;
    m_watching = m_source->start();
    if (m_watching && !m_toolsLoaded && loadTools) {
        m_toolsLoaded = true;
        runDetached(loadInto(this, loadTools,
                             [this](QHash<QString, AIToolID> tools) { m_tools.insert(std::move(tools)); }),
                    "reading the AI tools' desktop files");
    }
}

void CodexAttentionMonitor::stop() {
    if (!m_watching)
        return;
    m_watching = false;
    m_source->stop();
}

void CodexAttentionMonitor::onSeen(const QString& executablePath) {
    if (!m_watching)
        return;
    if (const auto found = tool(executablePath, m_tools); found && m_acknowledge)
        m_acknowledge(*found);
}

QHash<QString, AIToolID> CodexAttentionMonitor::toolsByBundleIdentifier() {
    QHash<QString, AIToolID> tools;
    for (const AIToolDescriptor& descriptor : AIToolDescriptor::all()) {
        for (const QString& bundleIdentifier : descriptor.bundleIdentifiers)
            tools.insert(bundleIdentifier, descriptor.id);
    }
    tools.insert(QStringLiteral("com.openai.codex"), AIToolID::chatGPT());
    tools.insert(QStringLiteral("com.openai.chat"), AIToolID::chatGPT());
    return tools;
}

QHash<QString, AIToolID>
CodexAttentionMonitor::toolsByExecutableName(const QList<ToolApplication>& applications,
                                             const Locate& locate) {
    const QHash<QString, AIToolID> byBundle = toolsByBundleIdentifier();
    QHash<QString, AIToolID> tools;
    for (const ToolApplication& application : applications) {
        const auto tool = byBundle.constFind(application.bundleIdentifier);
        if (tool == byBundle.constEnd())
            continue;
        for (const QString& executable : application.executables)
            tools.insert(QFileInfo(executable).fileName(), *tool);
        if (!locate)
            continue;
        const auto location = locate(application.bundleIdentifier);
        if (!location || location->command.isEmpty())
            continue;
        const QString program = QFileInfo(location->command.first()).fileName();
        if (!isLauncher(program))
            tools.insert(program, *tool);
    }
    return tools;
}

std::optional<AIToolID> CodexAttentionMonitor::tool(const QString& executablePath,
                                                    const QHash<QString, AIToolID>& toolsByExecutableName) {
    QString name = QFileInfo(executablePath).fileName();
    // The kernel marks the executable of a process whose file was replaced (an update).
    if (name.endsWith(QLatin1String(" (deleted)")))
        name.chop(10);
    const auto found = toolsByExecutableName.constFind(name);
    if (name.isEmpty() || found == toolsByExecutableName.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace tallix
