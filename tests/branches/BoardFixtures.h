#pragma once
// Rows and snapshots for the board tests: a row starts as an empty local branch of
// repository "/r/.git" on a known main branch, and each call changes one thing about it.
#include "core/branches/BranchesSnapshot.h"
#include "core/branches/ProjectChoice.h"
#include "core/branches/WorkRows.h"
#include "core/git/WorkItem.h"
#include "support/QtTextPrinters.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

namespace tallix {
inline void PrintTo(const ProjectChoice& choice, std::ostream* os) {
    *os << '{' << choice.id.toStdString() << ", " << choice.name.toStdString() << '}';
}
} // namespace tallix

namespace tallix::test {

// Noon UTC, so a day either way stays on one calendar day in every zone the tests use.
inline const QDateTime boardNow = QDateTime(QDate(2025, 6, 11), QTime(12, 0), Qt::UTC);

inline QDateTime daysAgo(double days) {
    return boardNow.addMSecs(-qint64(days * 86400 * 1000));
}

// Sizes and memory written as an English-speaking user reads them, for one test.
class ScopedEnglish {
  public:
    ScopedEnglish() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~ScopedEnglish() { QLocale::setDefault(m_old); }

  private:
    QLocale m_old;
};

class ItemBuilder {
  public:
    ItemBuilder() {
        m_item.repositoryID = QStringLiteral("/r/.git");
        m_item.repositoryName = QStringLiteral("r");
        m_item.facts.mainBranchKnown = true;
        m_item.facts.ownCommits = 0;
        m_item.facts.commitsAtRisk = 0;
    }

    ItemBuilder& repository(const QString& id, const QString& name = QString()) {
        m_item.repositoryID = id;
        m_item.repositoryName = name.isEmpty() ? id.section(u'/', -2, -2) : name;
        return *this;
    }
    ItemBuilder& id(const QString& id) {
        m_id = id;
        return *this;
    }
    ItemBuilder& branch(const QString& name) {
        m_item.branch = name;
        return *this;
    }
    ItemBuilder& noBranch() {
        m_item.branch.reset();
        return *this;
    }
    // A linked worktree whose folder exists, counted clean, with its ignored files read.
    ItemBuilder& worktree(const QString& path) {
        m_item.worktreePath = path;
        m_item.facts.hasWorktree = true;
        m_item.facts.folderExists = true;
        m_item.facts.folderReadable = true;
        m_item.facts.changedFiles = 0;
        m_item.facts.untrackedFiles = 0;
        m_item.ignoredFiles = QStringList();
        return *this;
    }
    ItemBuilder& title(const QString& title) {
        m_item.sessions.title = title;
        return *this;
    }

    ItemBuilder& merged() {
        m_item.facts.ownCommits = 1;
        m_item.facts.commitsAtRisk = 0;
        m_item.facts.merge = MergeEvidence::mergeCommit();
        return *this;
    }
    ItemBuilder& pushed() {
        m_item.facts.ownCommits = 2;
        m_item.facts.commitsAtRisk = 0;
        return *this;
    }
    ItemBuilder& localWork(qint64 changed, qint64 untracked = 0, qint64 atRisk = 0) {
        m_item.facts.changedFiles = changed;
        m_item.facts.untrackedFiles = untracked;
        m_item.facts.ownCommits = atRisk;
        m_item.facts.commitsAtRisk = atRisk;
        return *this;
    }
    ItemBuilder& stashes(qint64 count) {
        m_item.facts.stashCount = count;
        return *this;
    }
    ItemBuilder& checking() {
        m_item.facts.commitsAtRisk.reset();
        return *this;
    }
    ItemBuilder& mainUnknown() {
        m_item.facts.mainBranchKnown = false;
        return *this;
    }
    ItemBuilder& unreadable() {
        m_item.facts.folderReadable = false;
        return *this;
    }
    // The scan gave up on git in its repository before the row was checked.
    ItemBuilder& gitTimedOut() {
        m_item.facts.gitTimedOut = true;
        return *this;
    }
    // Its folder's last measurement ended without a size.
    ItemBuilder& sizeUnread() {
        m_item.facts.sizeUnread = true;
        return *this;
    }
    // Git was asked for its changes and could not tell them.
    ItemBuilder& statusUnread() {
        m_item.facts.folderReadable = false;
        m_item.facts.statusUnread = true;
        return *this;
    }
    // Tallix ran no git on its files, or could not compare the ones git skips.
    ItemBuilder& changesUnread(const QString& why) {
        m_item.facts.folderReadable = false;
        m_item.facts.changesUnread = why;
        return *this;
    }
    // Git takes the folder for no worktree of the repository (a forged record).
    ItemBuilder& mismatch(const QString& why) {
        m_item.facts.worktreeMismatch = why;
        m_item.facts.folderReadable = false;
        return *this;
    }
    // Its record names it back, but git reads no HEAD in the record.
    ItemBuilder& headUnreadable() {
        mismatch(QStringLiteral("'/r/a/.git' is not a .git file"));
        m_item.facts.headUnreadable = true;
        return *this;
    }
    ItemBuilder& namedTwice() {
        m_item.facts.namedByAnotherRecord = true;
        return *this;
    }
    ItemBuilder& submodule() {
        m_item.facts.holdsSubmodule = true;
        return *this;
    }
    // A clearing's note keeps its files aside, its place free.
    ItemBuilder& keptAside(WorkFacts::KeptAside why) {
        m_item.facts.folderExists = false;
        m_item.facts.folderReadable = false;
        m_item.facts.keptAside = why;
        return *this;
    }
    ItemBuilder& mainCopy() {
        m_item.facts.isMainCopy = true;
        return *this;
    }
    ItemBuilder& locked(const QString& reason) {
        m_item.facts.isLocked = true;
        m_item.facts.lockReason = reason;
        return *this;
    }
    ItemBuilder& gone() {
        m_item.facts.folderExists = false;
        return *this;
    }
    ItemBuilder& process(const QString& name, QList<int> ports = {}, quint64 memory = 0) {
        WorkProcess process;
        process.id = qint32(m_item.processes.size() + 100);
        process.name = name;
        process.ports = std::move(ports);
        process.memoryBytes = memory;
        m_item.processes.append(process);
        m_item.facts.runningProcesses = m_item.processes.size();
        return *this;
    }
    ItemBuilder& sessionActive() {
        m_item.facts.sessionActiveRecently = true;
        return *this;
    }
    ItemBuilder& ignored(const QStringList& paths) {
        m_item.ignoredFiles = paths;
        return *this;
    }
    // Its ignored entries listed, the first of them past what a look walks.
    ItemBuilder& ignoredTooMany(const QStringList& paths) {
        m_item.ignoredFiles = paths;
        m_item.ignoredLook.unmeasured = IgnoredLook::Unmeasured::tooMany;
        m_item.ignoredLook.unmeasuredEntry = paths.value(0);
        return *this;
    }
    ItemBuilder& ignoredUnread() {
        m_item.ignoredFiles.reset();
        return *this;
    }
    ItemBuilder& size(qint64 total, qint64 cache = 0, QMap<QString, qint64> caches = {}) {
        m_item.size = FolderSize{total, cache, std::move(caches), {}, 0, boardNow, false};
        return *this;
    }
    ItemBuilder& usedAt(const QDateTime& time) {
        m_item.sessions.lastActiveAt = time;
        return *this;
    }
    ItemBuilder& sessions(qint64 count, const QStringList& tools) {
        m_item.sessions.count = count;
        m_item.sessions.tools = tools;
        return *this;
    }

    WorkItem build() const {
        WorkItem item = m_item;
        if (m_id)
            item.id = *m_id;
        else if (item.worktreePath)
            item.id = item.repositoryID + QStringLiteral("|worktree|") + *item.worktreePath;
        else
            item.id = item.repositoryID + QStringLiteral("|branch|") + item.branch.value_or(QString());
        return item;
    }
    operator WorkItem() const { return build(); }

  private:
    WorkItem m_item;
    std::optional<QString> m_id;
};

inline RepositoryInfo repository(const QString& id, const QString& name,
                                 const std::optional<QString>& projectKey = std::nullopt,
                                 const QString& projectName = QString()) {
    RepositoryInfo info;
    info.id = id;
    info.name = name;
    if (projectKey)
        info.project = ProjectIdentity{*projectKey, projectName.isEmpty() ? name : projectName};
    return info;
}

inline BranchesSnapshot snapshot(QList<RepositoryInfo> repositories, QList<WorkItem> items,
                                 QStringList notChecked = {}) {
    BranchesSnapshot snapshot;
    snapshot.repositories = std::move(repositories);
    snapshot.items = std::move(items);
    snapshot.notCheckedFolders = std::move(notChecked);
    return snapshot;
}

inline QStringList ids(const WorkRows& items) {
    QStringList list;
    for (const WorkItem& item : items)
        list.append(item.id);
    return list;
}

} // namespace tallix::test
