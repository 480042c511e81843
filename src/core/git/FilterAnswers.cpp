#include "core/git/FilterAnswers.h"

#include "core/async/RunOnPool.h"
#include "core/async/SharedTask.h"
#include "core/files/OutsideFile.h"
#include "core/git/GitClient.h"
#include "core/git/GitParsing.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <utility>

#include <sys/stat.h>

namespace tallix {

namespace {

struct VouchedFolder {
    QString gitFolder;
    QString repository;
    FileStamp gitFile;
};

// What a config file holds: nothing, its bytes, or unknown when it can't be read whole.
struct ConfigContent {
    enum class Kind { missing, read, unknown };
    Kind kind = Kind::missing;
    QByteArray bytes;
    friend bool operator==(const ConfigContent&, const ConfigContent&) = default;
};

// Config files are rewritten whole by many of git's own commands (a branch deleted), the same
// settings in them or not: what they hold tells.
constexpr qint64 maximumConfigBytes = 1024 * 1024;

ConfigContent configContent(const QString& path) {
    if (!FileStamp::of(path, true).exists)
        return {};
    const std::optional<QByteArray> bytes =
        OutsideFile::read(path, maximumConfigBytes, OutsideFile::Links::follow);
    return bytes ? ConfigContent{ConfigContent::Kind::read, *bytes}
                 : ConfigContent{ConfigContent::Kind::unknown, {}};
}

using ConfigContents = QList<std::pair<QString, ConfigContent>>;

ConfigContents configContents(const QStringList& paths) {
    ConfigContents read;
    for (const QString& path : paths)
        read.append({path, configContent(path)});
    return read;
}

bool stillHeld(const ConfigContents& contents) {
    for (const auto& [path, then] : contents)
        if (then.kind == ConfigContent::Kind::unknown || configContent(path) != then)
            return false;
    return true;
}

// An answer with what it depends on, as it was before git was asked.
struct KeptAnswer {
    FilterAnswers::Answer answer;
    ConfigContents files;
    // Git answered, in a folder that still was the one vouched for, from files that could be read.
    bool keepable = false;
};

// Whether the folder's .git is still what git was asked about. A .git folder (the main
// worktree's) changes with every commit; it is the repository's as long as it is the same one.
bool vouchStillHolds(const QString& folder, const FileStamp& vouched) {
    const FileStamp now = FileStamp::of(folder + QStringLiteral("/.git"));
    return S_ISDIR(vouched.mode) ? now.sameEntry(vouched) : now == vouched;
}

// vouched: what git named the folder as; the answer is kept with the config files it comes
// from, as they were before git was asked.
QCoro::Task<KeptAnswer> askAboutFilters(GitClient git, QString folder, QStringList gitOptions,
                                        std::optional<VouchedFolder> vouched,
                                        std::chrono::milliseconds timeout, CancelToken token) {
    KeptAnswer kept;
    bool stillVouched = true;
    if (vouched) {
        std::tie(kept.files, stillVouched) = co_await runOnPool([folder, v = *vouched] {
            return std::pair{configContents({v.repository + QStringLiteral("/config"),
                                             v.gitFolder + QStringLiteral("/config.worktree")}),
                             vouchStillHolds(folder, v.gitFile)};
        });
    }
    const CommandOutput scoped = co_await git.run(
        folder,
        gitOptions + QStringList{QStringLiteral("config"), QStringLiteral("--show-scope"),
                                 QStringLiteral("-z"), QStringLiteral("--get-regexp"),
                                 QStringLiteral("^(filter\\.|includeif\\.|extensions\\.worktreeconfig$)")},
        timeout, std::move(token));
    FilterAnswers::Answer& answer = kept.answer;
    // Status 1 with nothing printed: none of those settings anywhere.
    if (scoped.status == 1 && !scoped.timedOut && scoped.standardOutput.isEmpty()) {
        answer.overrides = QStringList();
    } else if (!scoped.usable()) {
        answer.failure = scoped;
        co_return kept;
    } else {
        answer.overrides = GitParsing::ownFilterOverrides(scoped.standardOutput);
        answer.differsByWorktree = GitParsing::configDiffersByWorktree(scoped.standardOutput);
        if (!answer.overrides) {
            answer.failure.status = 1;
            answer.failure.standardError =
                "This repository's own settings name a filter program that Tallix can't turn off.";
        }
    }
    kept.keepable =
        stillVouched && std::none_of(kept.files.cbegin(), kept.files.cend(), [](const auto& file) {
            return file.second.kind == ConfigContent::Kind::unknown;
        });
    co_return kept;
}

} // namespace

struct FilterAnswers::Data {
    QHash<QString, VouchedFolder> vouched;               // by folder
    QHash<QString, SharedTask<KeptAnswer>> byRepository; // the first answer for any of its worktrees
    QHash<QString, SharedTask<KeptAnswer>> byGitFolder;  // the answer for each worktree's own

    void drop(const SharedTask<KeptAnswer>& task, const VouchedFolder& v) {
        if (byGitFolder.value(v.gitFolder) == task)
            byGitFolder.remove(v.gitFolder);
        if (byRepository.value(v.repository) == task)
            byRepository.remove(v.repository);
    }
};

FilterAnswers::FilterAnswers() : m_data(std::make_shared<Data>()) {}

void FilterAnswers::vouch(const QString& folder, const QString& gitFolder, const QString& repository,
                          const FileStamp& gitFile) const {
    m_data->vouched.insert(folder, VouchedFolder{gitFolder, repository, gitFile});
}

QCoro::Task<FilterAnswers::Answer> FilterAnswers::answer(GitClient git, QString folder,
                                                         QStringList gitOptions,
                                                         std::chrono::milliseconds timeout,
                                                         CancelToken token) const {
    const std::shared_ptr<Data> data = m_data;
    if (!gitOptions.isEmpty() || !data->vouched.contains(folder))
        co_return (co_await askAboutFilters(git, folder, gitOptions, std::nullopt, timeout, token)).answer;
    const VouchedFolder v = data->vouched.value(folder);
    // Each round either answers or drops an answer that no longer holds; a few suffice.
    for (int round = 0; round < 4; ++round) {
        // Found or started with nothing awaited between, so that the worktrees of one
        // repository checked side by side join one question.
        SharedTask<KeptAnswer> task = data->byGitFolder.value(v.gitFolder);
        bool ownFolders = task.isValid();
        if (!task.isValid())
            task = data->byRepository.value(v.repository);
        bool started = false;
        if (!task.isValid()) {
            task = SharedTask<KeptAnswer>(askAboutFilters(git, folder, {}, v, timeout, token));
            data->byGitFolder.insert(v.gitFolder, task);
            data->byRepository.insert(v.repository, task);
            started = ownFolders = true;
        }
        const KeptAnswer kept = co_await task.result();
        if (!kept.keepable)
            data->drop(task, v);
        // Asked in this very folder: its own answer, whatever became of the vouch.
        if (started)
            co_return kept.answer;
        if (!kept.keepable)
            break;
        if (kept.answer.differsByWorktree && !ownFolders) {
            data->byGitFolder.insert(
                v.gitFolder, SharedTask<KeptAnswer>(askAboutFilters(git, folder, {}, v, timeout, token)));
            continue;
        }
        const auto [stillVouched, answerHolds] = co_await runOnPool([folder, v, files = kept.files] {
            return std::pair{vouchStillHolds(folder, v.gitFile), stillHeld(files)};
        });
        if (!stillVouched) {
            data->vouched.remove(folder);
            break;
        }
        if (answerHolds)
            co_return kept.answer;
        data->drop(task, v);
    }
    co_return (co_await askAboutFilters(git, folder, {}, std::nullopt, timeout, token)).answer;
}

} // namespace tallix
