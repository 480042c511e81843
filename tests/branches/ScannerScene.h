#pragma once
// Real repositories for the scanner: an origin with its HEAD, a clone the scanner is
// pointed at, a counting git, a virtual clock and a scanner environment that reads no
// session logs or processes but the scene's own.
#include "core/async/RunAside.h"
#include "core/async/VirtualClock.h"
#include "core/branches/BranchesCacheFile.h"
#include "core/branches/BranchesScanner.h"

#include "git/CountingGit.h"
#include "git/GitTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace tallix::test {

// Writes the files (path, content) and commits them; returns the new commit.
inline QString commit(const QString& folder, const QList<std::pair<QString, QByteArray>>& files,
                      const QString& message) {
    for (const auto& [path, content] : files) {
        writeFile(folder + u'/' + path, content);
        git(folder, {QStringLiteral("add"), QStringLiteral("--"), path});
    }
    git(folder, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
                 QStringLiteral("-m"), message});
    return headOf(folder);
}

inline QString item(const QString& repository, const char* kind, const QString& name) {
    return repository + QStringLiteral("|") + QString::fromLatin1(kind) + QStringLiteral("|") + name;
}

struct ScannerScene {
    QTemporaryDir dir;
    QString root = dir.path();
    QString app = root + QStringLiteral("/app");
    QString repository = app + QStringLiteral("/.git");
    QString origin = root + QStringLiteral("/origin.git");
    QString home = root + QStringLiteral("/home");
    QString cacheFile = root + QStringLiteral("/cache/Tallix/branches-v1.json");
    std::shared_ptr<VirtualClock> clock =
        std::make_shared<VirtualClock>(QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC));
    CountingGit counting{root};
    QStringList added{app};
    QList<WorkProcess> processes;
    SessionLogIndex sessions;
    QList<BranchesSnapshot> published;

    ScannerScene() {
        isolateGit();
        QDir().mkpath(home);
    }

    // Names the clone, before it is made. A scene whose own live git names the repository by a
    // relative name that looks elsewhere can't place takes one no other test's repository has:
    // such a look takes that git for at work in any repository the name could lead to.
    void nameRepository(const QString& name) {
        app = root + u'/' + name;
        repository = app + QStringLiteral("/.git");
        added = {app};
    }

    // app on main with one commit, pushed to a bare origin whose HEAD names main.
    void makeClone() {
        makeRepository(app);
        git(root, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--bare"), origin});
        git(app, {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), origin});
        push(QStringLiteral("main"));
        git(app, {QStringLiteral("remote"), QStringLiteral("set-head"), QStringLiteral("origin"),
                  QStringLiteral("main")});
    }
    void push(const QString& branch) {
        git(app, {QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), branch});
    }
    void checkout(const QString& branch, bool create = false) {
        QStringList arguments{QStringLiteral("checkout"), QStringLiteral("-q")};
        if (create)
            arguments << QStringLiteral("-b");
        git(app, arguments << branch);
    }

    BranchesScanner::Environment environment(bool counted = true) {
        BranchesScanner::Environment environment;
        environment.home = home;
        environment.cacheFile = cacheFile;
        environment.deletionLogFile = root + QStringLiteral("/support/branch-deletions.json");
        environment.git = counted ? counting.client : GitClient(QStringLiteral("/usr/bin/git"));
        environment.addedFolders = [this] { return added; };
        // Both run on the pool while the test waits.
        environment.processes = [this] { return std::optional(processes); };
        environment.indexSessions = [this](const SessionLogIndexer&, const SessionLogIndex&) {
            return sessions;
        };
        environment.now = [clock = clock] { return clock->now(); };
        environment.clock = clock;
        return environment;
    }

    BranchesScanner::Publish collect() {
        return [this](BranchesSnapshot snapshot) -> QCoro::Task<void> {
            published.append(std::move(snapshot));
            co_return;
        };
    }

    void scan(BranchesScanner& scanner, bool force = false) {
        published.clear();
        await(scanner.scan(force, collect()));
    }

    QList<BranchesActivity> activities() const {
        QList<BranchesActivity> list;
        for (const BranchesSnapshot& snapshot : published)
            list.append(snapshot.activity);
        return list;
    }

    std::optional<BranchesCacheFile> cacheOnDisk() const {
        QFile file(cacheFile);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return BranchesCacheFile::decoded(file.readAll());
    }
    void writeCache(const BranchesCacheFile& cache) const { writeFile(cacheFile, cache.encoded()); }

    // The runs whose command starts with one of these words.
    int runsOf(const QString& start) const {
        int count = 0;
        for (const QString& command : counting.commands())
            if (command.startsWith(start))
                ++count;
        return count;
    }
};

// What runs aside while a stopped disk holds up a look at path: that look alone, nothing on the
// disk holding root (the scene's own), and the question to path's disk once it is asked.
inline bool stuckAsideAt(const QString& path, const QString& root, bool asked) {
    return Aside::running(path) == 1 && Aside::running(root) == 0 && Aside::asking(path) == asked;
}

// Once a look aside at path outlived its bound: the question to path's disk is under way, its own
// bound begun on the clock.
inline bool disksQuestionAsked(const VirtualClock& clock, const QString& path) {
    return spinUntil(
        [&] { return clock.nextDue() == BranchesScanner::mountAnswerBound && Aside::asking(path); });
}

inline const WorkItem* row(const BranchesSnapshot& snapshot, const QString& id) {
    for (const WorkItem& item : snapshot.items)
        if (item.id == id)
            return &item;
    return nullptr;
}

// The rows the snapshot shows of one repository.
inline QList<WorkItem> rowsOf(const BranchesSnapshot& snapshot, const QString& repository) {
    QList<WorkItem> items;
    for (const WorkItem& item : snapshot.items)
        if (item.repositoryID == repository)
            items.append(item);
    return items;
}

} // namespace tallix::test
