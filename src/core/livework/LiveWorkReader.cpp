#include "core/livework/LiveWorkReader.h"

#include "core/livework/GitPlace.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tallix::LiveWorkReader {

namespace {

const QString claudeWorktrees = QStringLiteral("/.claude/worktrees/");
const QString codexWorktrees = QStringLiteral("/.codex/worktrees/");

// The folder as the kernel reports working folders (links resolved); the folder itself when
// it cannot be resolved (then no process can be working in it anyway).
QString resolved(const QString& folder) {
    std::unique_ptr<char, decltype(&std::free)> path(
        ::realpath(QFile::encodeName(folder).constData(), nullptr), &std::free);
    return path ? QFile::decodeName(path.get()) : folder;
}

int rank(CodexAgentPhase phase) {
    switch (phase) {
    case CodexAgentPhase::needsInput:
        return 0;
    case CodexAgentPhase::error:
        return 1;
    case CodexAgentPhase::thinking:
        return 2;
    case CodexAgentPhase::complete:
        return 3;
    case CodexAgentPhase::idle:
        return 4;
    }
    return 4;
}

// A stable sort (std::stable_sort trips a deprecation in this standard library): equal
// elements keep their order through their index.
template <class T, class Less> void sortStably(QList<T>& list, Less less) {
    std::vector<std::pair<T, qsizetype>> indexed;
    indexed.reserve(std::size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        indexed.emplace_back(std::move(list[i]), i);
    std::sort(indexed.begin(), indexed.end(), [&](const auto& a, const auto& b) {
        if (less(a.first, b.first))
            return true;
        if (less(b.first, a.first))
            return false;
        return a.second < b.second;
    });
    list.clear();
    for (auto& [value, index] : indexed)
        list.append(std::move(value));
}

void sortForDisplay(QList<LiveSessionWork>& sessions) {
    sortStably(sessions, [](const LiveSessionWork& a, const LiveSessionWork& b) {
        if (rank(a.phase) != rank(b.phase))
            return rank(a.phase) < rank(b.phase);
        if (a.updatedAt != b.updatedAt)
            return a.updatedAt > b.updatedAt;
        return a.id < b.id;
    });
}

QString lastComponent(const QString& path) {
    return RepositoryLocator::normalized(path).section(u'/', -1);
}

// The first agent worktree marker in folder and where it starts.
std::optional<std::pair<qsizetype, const QString*>> worktreeMarker(const QString& folder) {
    for (const QString* marker : {&claudeWorktrees, &codexWorktrees}) {
        const qsizetype at = folder.indexOf(*marker);
        if (at >= 0)
            return std::make_pair(at, marker);
    }
    return std::nullopt;
}

// Placement of a folder that was not read as a repository, from its agent worktree markers.
void placeWithoutGit(LiveSessionWork& session, const QString& folder) {
    const auto marker = worktreeMarker(folder);
    session.repositoryName = lastComponent(marker ? folder.left(marker->first) : folder);
    if (marker) {
        const QStringList pieces =
            folder.mid(marker->first + marker->second->size()).split(u'/', Qt::SkipEmptyParts);
        if (!pieces.isEmpty()) {
            session.placement = WorkPlacement::worktree(pieces.first());
            return;
        }
    }
    session.placement = WorkPlacement::folder(lastComponent(folder));
}

} // namespace

QHash<QString, QList<WorkProcess>> attribute(const QList<WorkProcess>& processes,
                                             const QSet<QString>& folders) {
    QStringList longestFirst(folders.cbegin(), folders.cend());
    // Longest first so a nested folder wins; ties in plain order so the outcome is fixed.
    std::sort(longestFirst.begin(), longestFirst.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    QHash<QString, QList<WorkProcess>> byFolder;
    for (const WorkProcess& process : processes) {
        for (const QString& folder : std::as_const(longestFirst)) {
            if (!RepositoryLocator::isAtOrInside(process.folder, folder))
                continue;
            const QString rest = process.folder.mid(folder.size());
            // An agent's worktree below a session folder is its own place, not the session's.
            if (!rest.startsWith(claudeWorktrees) && !rest.startsWith(codexWorktrees))
                byFolder[folder].append(process);
            break;
        }
    }
    return byFolder;
}

LiveWorkSummary read(const QList<CodexAgentTask>& tasks, const Applications& applications,
                     const RepositoryLocator& locator, bool includePorts, const Scan& scan) {
    LiveWorkSummary summary;
    if (tasks.isEmpty() && applications.empty())
        return summary;

    // An empty folder counts as none. A relative one is only placed by its name: it would
    // match processes (and git) against Tallix's own working folder.
    const auto sessionFolder = [](const CodexAgentTask& task) -> std::optional<QString> {
        if (!task.folder || task.folder->isEmpty())
            return std::nullopt;
        return RepositoryLocator::normalized(*task.folder);
    };
    const QString home = RepositoryLocator::normalized(locator.home());
    const QString resolvedHome = home.isEmpty() ? QString() : resolved(home);

    // Task folder (normalized) to the folder its processes report, for folders that match.
    QHash<QString, QString> matchedFolder;
    QSet<QString> matchFolders;
    QSet<qint32> taskProcessIDs;
    for (const CodexAgentTask& task : tasks) {
        if (task.processID)
            taskProcessIDs.insert(*task.processID);
        const std::optional<QString> folder = sessionFolder(task);
        if (!folder || !folder->startsWith(u'/') || matchedFolder.contains(*folder))
            continue;
        const QString real = resolved(*folder);
        // Desktop programs run in the home folder: a task there would claim them all.
        if (*folder == u"/" || real == u"/" || *folder == home || real == resolvedHome)
            continue;
        matchedFolder.insert(*folder, real);
        matchFolders.insert(real);
    }

    QList<std::pair<QString, AIToolID>> applicationFolders;
    for (const auto& [tool, folders] : applications) {
        for (const QString& folder : folders)
            applicationFolders.append({folder + u'/', tool});
    }

    const ProcessScanner::Filter wanted = [&](qint32 id, const QString& folder,
                                              const std::optional<QString>& executable) {
        if (taskProcessIDs.contains(id))
            return true;
        if (executable && std::any_of(applicationFolders.cbegin(), applicationFolders.cend(),
                                      [&](const auto& app) { return executable->startsWith(app.first); }))
            return true;
        return std::any_of(matchFolders.cbegin(), matchFolders.cend(),
                           [&](const QString& r) { return RepositoryLocator::isAtOrInside(folder, r); });
    };
    const QList<WorkProcess> scanned =
        scan ? scan(includePorts, wanted).value_or(QList<WorkProcess>()) : QList<WorkProcess>();

    for (const WorkProcess& process : scanned) {
        if (!process.executablePath)
            continue;
        for (const auto& [folder, tool] : std::as_const(applicationFolders)) {
            if (process.executablePath->startsWith(folder)) {
                summary.appProcesses[tool].append(process);
                break;
            }
        }
    }

    const QHash<QString, QList<WorkProcess>> folderProcesses = attribute(scanned, matchFolders);
    QHash<QString, std::optional<GitPlace>> places;
    for (const CodexAgentTask& task : tasks) {
        LiveSessionWork session;
        session.id = task.id;
        session.toolID = task.toolID;
        session.title = task.title;
        session.phase = task.phase;
        session.updatedAt = task.updatedAt;
        session.folder = sessionFolder(task);

        if (session.folder) {
            if (const auto real = matchedFolder.constFind(*session.folder); real != matchedFolder.constEnd())
                session.processes = folderProcesses.value(*real);
        }
        if (task.processID) {
            const qint32 own = *task.processID;
            const auto has = [own](const WorkProcess& p) { return p.id == own; };
            if (std::none_of(session.processes.cbegin(), session.processes.cend(), has)) {
                const auto found = std::find_if(scanned.cbegin(), scanned.cend(), has);
                if (found != scanned.cend())
                    session.processes.append(*found);
            }
        }

        std::optional<GitPlace> place;
        if (session.folder && session.folder->startsWith(u'/')) {
            const QString& folder = *session.folder;
            const auto cached = places.constFind(folder);
            if (cached != places.constEnd()) {
                place = *cached;
            } else {
                const bool readable =
                    locator.isAllowed(folder) &&
                    !(locator.isProtected(folder) && RepositoryLocator::isManagedByICloud(folder));
                if (readable)
                    place = GitPlace::containing(folder);
                places.insert(folder, place);
            }
        }

        if (place) {
            session.repositoryName = GitPlace::repositoryName(place->commonDirectory);
            session.branch = place->branch;
            session.detachedAt = place->detachedAt;
            session.placement = place->isLinkedWorktree ? WorkPlacement::worktree(lastComponent(place->root))
                                                        : WorkPlacement::mainCopy();
        } else if (session.folder) {
            placeWithoutGit(session, *session.folder);
            session.branch = task.branch;
        } else {
            session.branch = task.branch;
            session.placement = WorkPlacement::unknown();
        }

        sortStably(session.processes,
                   [](const WorkProcess& a, const WorkProcess& b) { return a.memoryBytes > b.memoryBytes; });
        summary.sessions.append(std::move(session));
    }
    sortForDisplay(summary.sessions);
    return summary;
}

} // namespace tallix::LiveWorkReader
