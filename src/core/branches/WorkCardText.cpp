#include "core/branches/WorkCardText.h"

#include "core/branches/BoardText.h"
#include "core/branches/ByteSum.h"
#include "core/format/CardPaths.h"
#include "core/format/Formatting.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tallix::WorkCardText {

namespace {

const QString separator = QStringLiteral(" · ");

// The caches of a measured folder, largest first; equal sizes by name.
std::vector<std::pair<QString, qint64>> cachesBySize(const WorkItem& item) {
    std::vector<std::pair<QString, qint64>> caches;
    if (!item.size)
        return caches;
    for (auto it = item.size->cacheBytesByName.cbegin(); it != item.size->cacheBytesByName.cend(); ++it)
        caches.emplace_back(it.key(), it.value());
    std::sort(caches.begin(), caches.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second)
            return a.second > b.second;
        return a.first < b.first;
    });
    return caches;
}

bool hasCommitsAtRisk(const WorkItem& item) {
    return item.facts.commitsAtRisk.value_or(0) > 0;
}

// The files named, at most ten, each with the bit that hides it, after one or many's start.
QString hiddenEditsSentence(const QList<WorkFacts::HiddenEdit>& hidden, const QString& one,
                            const QString& many) {
    constexpr qsizetype named = 10;
    QStringList files;
    for (const WorkFacts::HiddenEdit& edit : hidden.mid(0, named))
        files.append(edit.path + (edit.skipWorktree ? QStringLiteral(" (skip-worktree)")
                                                    : QStringLiteral(" (assume-unchanged)")));
    QString list = files.join(QStringLiteral(", "));
    if (hidden.size() > named)
        list += QStringLiteral(" and ") + QString::number(hidden.size() - named) + QStringLiteral(" more");
    return (hidden.size() == 1 ? one : many) + list + u'.';
}

} // namespace

QString repositoryLine(const WorkItem& item) {
    if (item.branch)
        return item.repositoryName + separator + *item.branch;
    // A folder with no branch is named by its folder: agents leave many at one commit.
    QString line = item.repositoryName + separator + QStringLiteral("no branch");
    if (item.worktreePath)
        line += separator + CardPaths::homeAbbreviated(*item.worktreePath);
    return line;
}

QString spokenName(const WorkItem& item) {
    return item.workTitle() + QStringLiteral(", ") + repositoryLine(item);
}

std::optional<QString> cacheSummary(const WorkItem& item, std::optional<qint64> cacheBytes) {
    if (!cacheBytes)
        return std::nullopt;
    QStringList entries;
    for (const auto& [name, bytes] : cachesBySize(item))
        entries.append(name + u' ' + Formatting::fileCount(bytes));
    QString text = Formatting::fileCount(*cacheBytes) + QStringLiteral(" cache");
    if (!entries.isEmpty())
        text += separator + entries.join(QStringLiteral(", "));
    return text;
}

QString runningMeta(const WorkItem& item) {
    QStringList parts;
    quint64 memory = 0;
    for (const WorkProcess& process : item.processes)
        memory = ByteSum::add(memory, process.memoryBytes);
    if (memory > 0)
        parts.append(Formatting::memoryCount(memory) + QStringLiteral(" memory"));
    const bool isMainCopy = item.status() == WorkStatus::mainCopy;
    if (item.worktreePath && !isMainCopy)
        parts.append(BoardText::size(item));
    if (isMainCopy)
        parts.append(QStringLiteral("Main copy"));
    return parts.join(separator);
}

QList<AIToolDescriptor> toolMarks(const QStringList& tools) {
    QList<AIToolDescriptor> marks;
    for (const QString& tool : tools) {
        std::optional<AIToolID> id;
        if (tool == u"Claude Code")
            id = AIToolID::claude();
        else if (tool == u"Codex")
            id = AIToolID::chatGPT();
        else if (tool == u"Cursor")
            id = AIToolID::cursor();
        else if (tool == u"Grok Build")
            id = AIToolID::grok();
        if (id)
            marks.append(AIToolDescriptor::descriptor(*id));
    }
    return marks;
}

QString toolMarksLabel(const QStringList& tools) {
    return QStringLiteral("Worked on by ") + tools.join(QStringLiteral(", "));
}

QString processLine(const WorkProcess& process, const QDateTime& now) {
    QStringList parts{process.name};
    if (!process.ports.isEmpty()) {
        QStringList ports;
        for (const int port : process.ports)
            ports.append(QString::number(port));
        parts.append(QStringLiteral("port ") + ports.join(QStringLiteral(", ")));
    }
    parts.append(Formatting::memoryCount(process.memoryBytes));
    if (process.startedAt)
        parts.append(QStringLiteral("since ") + Formatting::relativeDate(*process.startedAt, now));
    return parts.join(separator);
}

QString runningNote(const WorkItem& item) {
    if (item.status() == WorkStatus::mainCopy)
        return QStringLiteral("This is the repository's main copy, so it stays.");
    return QStringLiteral("Delete comes back once nothing runs here.");
}

bool showsEvidence(const WorkItem& item) {
    if (hasCommitsAtRisk(item) || item.status() == WorkStatus::pushedNotMerged)
        return true;
    return ByteSum::add(item.facts.changedFiles.value_or(0), item.facts.untrackedFiles.value_or(0)) >= 1;
}

QString commitsTitle(const WorkItem& item) {
    return hasCommitsAtRisk(item) ? QStringLiteral("Commits only on this computer")
                                  : QStringLiteral("Commits not on main yet");
}

QString filesTitle() {
    return QStringLiteral("Files not committed");
}

QString evidenceLoading() {
    return QStringLiteral("Reading what it holds…");
}

std::optional<QString> moreLine(qint64 more) {
    if (more < 1)
        return std::nullopt;
    return QStringLiteral("and ") + QString::number(more) + QStringLiteral(" more");
}

Explanation explanation(const WorkItem& item) {
    Explanation text;
    const WorkStatus status = item.status();
    if (status == WorkStatus::merged || status == WorkStatus::empty) {
        text.sentence = item.workSummary();
        if (!text.sentence.endsWith(u'.'))
            text.sentence += u'.';
    } else {
        text.sentence = item.statusExplanation();
    }
    if (item.size && item.size->cacheBytes >= 1) {
        QStringList names;
        for (const auto& [name, bytes] : cachesBySize(item)) {
            if (names.size() == 3)
                break;
            names.append(name);
        }
        text.cache = Formatting::fileCount(item.size->cacheBytes) +
                     QStringLiteral(" of it is cache a build makes again: ") +
                     names.join(QStringLiteral(", ")) + u'.';
    }
    if (BoardText::sizeIsEarlier(item))
        text.earlierSize = QStringLiteral(
            "Tallix couldn't measure this folder again, so its size is from an earlier measurement.");
    if (item.facts.folderExists) {
        const QStringList kept = item.irreplaceableIgnored();
        if (!kept.isEmpty())
            text.ignoredFiles = QStringLiteral("Ignored files that would be lost: ") +
                                kept.mid(0, 5).join(QStringLiteral(", "));
    }
    if (!item.facts.hiddenEdits.isEmpty()) {
        QList<WorkFacts::HiddenEdit> changed, uncompared;
        for (const WorkFacts::HiddenEdit& edit : item.facts.hiddenEdits)
            (edit.uncompared ? uncompared : changed).append(edit);
        QStringList sentences;
        if (!changed.isEmpty())
            sentences.append(
                hiddenEditsSentence(changed,
                                    QStringLiteral("Changed, but Git is told not to look at it, "
                                                   "so git status doesn't show it: "),
                                    QStringLiteral("Changed, but Git is told not to look at them, "
                                                   "so git status doesn't show them: ")));
        // Git's own status may well call them clean once told to look: say only what Tallix knows.
        if (!uncompared.isEmpty())
            sentences.append(hiddenEditsSentence(
                uncompared,
                QStringLiteral("Git is told not to look at it, and Tallix can't compare it with what Git "
                               "has, so it counts as changed: "),
                QStringLiteral("Git is told not to look at them, and Tallix can't compare them with what "
                               "Git has, so they count as changed: ")));
        text.hiddenEdits = sentences.join(u' ');
    }
    if (item.facts.isLocked && item.facts.lockReason && !item.facts.lockReason->isEmpty())
        text.lockNote = QStringLiteral("Lock note: ") + *item.facts.lockReason;
    return text;
}

std::optional<QString> sessionsLine(const WorkItem& item, const QDateTime& now) {
    const WorkSessionSummary& sessions = item.sessions;
    if (sessions.count < 1)
        return std::nullopt;
    QString text = QString::number(sessions.count) +
                   (sessions.count == 1 ? QStringLiteral(" session") : QStringLiteral(" sessions")) +
                   QStringLiteral(" from ") + sessions.tools.join(QStringLiteral(", "));
    if (sessions.lastActiveAt)
        text += QStringLiteral(", latest ") + Formatting::relativeDate(*sessions.lastActiveAt, now);
    return text;
}

std::optional<QString> folderLine(const WorkItem& item, const QString& home) {
    if (!item.worktreePath)
        return std::nullopt;
    return CardPaths::homeAbbreviated(*item.worktreePath, home);
}

Actions actions(const WorkItem& item) {
    Actions buttons;
    buttons.showFolder = item.worktreePath && item.facts.folderExists && item.facts.folderReadable;
    if (!item.eligibility().isEligible()) {
        buttons.copyPath = item.worktreePath.has_value();
        return buttons;
    }
    buttons.requestDelete = true;
    buttons.copyCommands = item.commandsToRun().has_value();
    return buttons;
}

} // namespace tallix::WorkCardText
