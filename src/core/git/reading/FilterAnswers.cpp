#include "core/git/reading/FilterAnswers.h"

#include "core/async/RunAside.h"
#include "core/async/RunOnPool.h"
#include "core/async/SharedTask.h"
#include "core/files/OutsideFile.h"
#include "core/git/reading/CommandRunner.h"
#include "core/git/reading/ConfigFiles.h"
#include "core/git/reading/GitIndex.h"
#include "core/git/reading/GitParsing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

#include <sys/stat.h>

namespace tallix {

namespace {

struct VouchedFolder {
    QString gitFolder;
    QString repository;
    FileStamp gitFile;

    friend bool operator==(const VouchedFolder&, const VouchedFolder&) = default;
};

constexpr qint64 maximumPointerBytes = 64 * 1024;
// Most checked-out submodules, nested ones included, a command may look into.
constexpr int maximumSubmodules = 256;

// A path git reads relative to folder: joined, not tidied, so that a ".." after a link goes
// where the file system takes it, as for git.
QString within(const QString& folder, const QString& path) {
    return QDir::isAbsolutePath(path) ? path : folder + u'/' + path;
}

bool exists(const QString& path) {
    return FileStamp::of(path, true).exists;
}

bool isFolder(const QString& path) {
    const FileStamp stamp = FileStamp::of(path, true);
    return stamp.exists && S_ISDIR(stamp.mode);
}

// Blocking. The config files of a git folder: its common folder's (a linked worktree's
// commondir names it) and its own config.worktree, with what they include.
ConfigFiles configFilesOf(const QString& gitFolder) {
    const QString pointer = gitFolder + QStringLiteral("/commondir");
    QString common = gitFolder;
    if (exists(pointer)) {
        const std::optional<QString> named =
            OutsideFile::readText(pointer, maximumPointerBytes, OutsideFile::Links::follow);
        if (!named)
            return ConfigFiles::unreadable(pointer);
        common = within(gitFolder, named->trimmed());
    }
    return ConfigFiles::read(
        {common + QStringLiteral("/config"), gitFolder + QStringLiteral("/config.worktree")});
}

// What git takes for a git folder: HEAD, with objects and refs (a linked worktree's are in the
// folder its commondir names).
bool isGitFolder(const QString& folder) {
    if (!exists(folder + QStringLiteral("/HEAD")))
        return false;
    return exists(folder + QStringLiteral("/commondir")) ||
           (isFolder(folder + QStringLiteral("/objects")) && isFolder(folder + QStringLiteral("/refs")));
}

// The git folder a .git names, as git reads it: itself when a folder, else the folder a
// "gitdir: " file names.
struct Pointed {
    enum class Kind { none, gitFolder, unreadable };
    Kind kind = Kind::none;
    QString gitFolder;
};

Pointed gitFolderAt(const QString& dotGit) {
    const FileStamp stamp = FileStamp::of(dotGit, true);
    if (stamp.exists && S_ISDIR(stamp.mode))
        return isGitFolder(dotGit) ? Pointed{Pointed::Kind::gitFolder, dotGit} : Pointed{};
    if (!stamp.exists || !S_ISREG(stamp.mode))
        return {};
    const std::optional<QByteArray> bytes =
        OutsideFile::read(dotGit, maximumPointerBytes, OutsideFile::Links::follow);
    if (!bytes)
        return {Pointed::Kind::unreadable, {}};
    if (!bytes->startsWith("gitdir: "))
        return {};
    QByteArray target = bytes->mid(8);
    while (target.endsWith('\n') || target.endsWith('\r'))
        target.chop(1);
    const QString named = QString::fromUtf8(target);
    if (named.toUtf8() != target)
        return {Pointed::Kind::unreadable, {}};
    const QString gitFolder = within(QFileInfo(dotGit).path(), named);
    if (!isGitFolder(gitFolder))
        return {};
    return {Pointed::Kind::gitFolder, gitFolder};
}

// Where git runs a command, as far as the submodules it looks into go: the folder and options
// it is run with, its git folder, and the folders its worktree may be.
struct Checkout {
    QString folder;
    QStringList gitOptions;
    QString gitFolder;
    QStringList worktrees;
    bool worktreeConfigured = true; // core.worktree may name another (no --work-tree given)
};

struct Located {
    std::optional<Checkout> checkout; // none: git finds no repository and runs nothing
    std::optional<QString> failure;
};

const QString unreadableGitFile = QStringLiteral("Tallix couldn't read a .git file Git would read here.");

// Blocking. What git run in folder with gitOptions finds: the git folder they name, else the
// first .git (or git folder) walking up from the folder.
Located locate(const QString& folder, const QStringList& gitOptions) {
    std::optional<QString> gitFolder;
    std::optional<QString> worktree;
    for (const QString& option : gitOptions) {
        if (option.startsWith(QStringLiteral("--git-dir=")))
            gitFolder = within(folder, option.mid(10));
        else if (option.startsWith(QStringLiteral("--work-tree=")))
            worktree = within(folder, option.mid(12));
    }
    if (gitFolder) {
        // A .git file named so stands for the git folder it names, as for git.
        const Pointed pointed = gitFolderAt(*gitFolder);
        if (pointed.kind == Pointed::Kind::unreadable)
            return {{}, unreadableGitFile};
        if (pointed.kind == Pointed::Kind::gitFolder)
            gitFolder = pointed.gitFolder;
        return {Checkout{folder, gitOptions, *gitFolder, {worktree.value_or(folder)}, !worktree}, {}};
    }
    QString at = QFileInfo(folder).canonicalFilePath();
    while (!at.isEmpty()) {
        const Pointed pointed =
            gitFolderAt(at == u"/" ? QStringLiteral("/.git") : at + QStringLiteral("/.git"));
        if (pointed.kind == Pointed::Kind::unreadable)
            return {{}, unreadableGitFile};
        if (pointed.kind == Pointed::Kind::gitFolder)
            return {Checkout{folder, gitOptions, pointed.gitFolder, {at}}, {}};
        if (isGitFolder(at))
            return {Checkout{folder, gitOptions, at, {}}, {}};
        if (at == u"/")
            break;
        at = QFileInfo(at).path();
    }
    return {};
}

struct Level {
    QList<Checkout> submodules;
    bool unlisted = false; // the index did not read: git lists the entries
    std::optional<QString> failure;
};

// Blocking. The checked-out submodules git looks into from checkout, whose config sets
// core.worktree to configured: each submodule entry (listed by git, else read from the
// index) whose folder in one of its worktrees holds a .git naming a git folder.
Level submodulesOf(const Checkout& checkout, const QStringList& configured,
                   const std::optional<QByteArrayList>& listed) {
    Level level;
    QStringList worktrees = checkout.worktrees;
    // A linked worktree takes one too where worktrees read settings of their own
    // (extensions.worktreeConfig): each is looked into, as more submodules only turn more off.
    if (checkout.worktreeConfigured)
        for (const QString& folder : configured)
            worktrees.append(within(checkout.gitFolder, folder));
    // Run in a git folder, git has no worktree to look into.
    if (worktrees.isEmpty())
        return level;
    QByteArrayList paths;
    if (listed) {
        paths = *listed;
    } else {
        GitIndex::Entries indexed = GitIndex::submoduleEntries(checkout.gitFolder);
        // Given up on, the index is not handed to git either: it would hold all of it.
        if (indexed.kind == GitIndex::Entries::Kind::givenUp) {
            level.failure = QStringLiteral("Tallix can't tell which submodules this folder holds: ") +
                            GitIndex::givenUpReason(indexed.limit) + u'.';
            return level;
        }
        if (indexed.kind == GitIndex::Entries::Kind::unreadable) {
            level.unlisted = true;
            return level;
        }
        paths = std::move(indexed.paths);
    }
    if (paths.isEmpty())
        return level;
    QSet<QString> roots;
    for (const QString& worktree : std::as_const(worktrees)) {
        const QString root = QFileInfo(worktree).canonicalFilePath();
        if (root.isEmpty() || roots.contains(root))
            continue;
        roots.insert(root);
        const QByteArray encodedRoot = QFile::encodeName(root);
        for (const QByteArray& path : std::as_const(paths)) {
            const QString folder = root + u'/' + QString::fromUtf8(path);
            if (QFile::encodeName(folder) != encodedRoot + '/' + path) {
                // Git would still look into it: a name it can't be handed by is no reason to pass.
                struct stat info{};
                if (::stat((encodedRoot + '/' + path + "/.git").constData(), &info) == 0) {
                    level.failure =
                        QStringLiteral("A submodule's folder has a name Tallix can't pass to Git.");
                    return level;
                }
                continue;
            }
            const Pointed pointed = gitFolderAt(folder + QStringLiteral("/.git"));
            if (pointed.kind == Pointed::Kind::unreadable) {
                level.failure = unreadableGitFile;
                return level;
            }
            if (pointed.kind != Pointed::Kind::gitFolder)
                continue;
            // Git runs there with GIT_DIR=.git, in the folder as the file system names it.
            const QString real = QFileInfo(folder).canonicalFilePath();
            const QString gitFolder = QFileInfo(pointed.gitFolder).canonicalFilePath();
            if (real.isEmpty() || gitFolder.isEmpty())
                continue;
            level.submodules.append(Checkout{real, {QStringLiteral("--git-dir=.git")}, gitFolder, {real}});
        }
    }
    return level;
}

// Where git runs a command in folder, and the submodules it looks into from there.
struct Where {
    Located located;
    std::optional<Level> level; // with a checkout
};

// Blocking. configured: what the repository's config sets core.worktree to (submodulesOf).
Where whereGitRuns(const QString& folder, const QStringList& gitOptions, const QStringList& configured) {
    Where where{locate(folder, gitOptions), std::nullopt};
    if (where.located.checkout)
        where.level = submodulesOf(*where.located.checkout, configured, std::nullopt);
    return where;
}

// An answer with what it depends on, as it was before git was asked.
struct KeptAnswer {
    // What Tallix keeps of git's answer, worked out once on the pool; none when its question failed.
    std::optional<GitParsing::ConfigAnswer> settings;
    CommandOutput failure;
    ConfigFiles files;
    // Git answered, in a folder that still was the one vouched for, from files that could be read.
    bool keepable = false;
};

// Git's answer as it came, until it is worked out.
struct Asked {
    std::optional<QByteArray> output; // none when the question failed
    bool cut = false;                 // only its settings up to maximumAnswerBytes
    CommandOutput failure;
    ConfigFiles files;
    bool keepable = false;
};

KeptAnswer failed(CommandOutput failure) {
    KeptAnswer kept;
    kept.failure = std::move(failure);
    return kept;
}

KeptAnswer failed(const QString& reason) {
    return failed(CommandOutput::refused(reason));
}

// Adds more's pairs to into's, each once; false once into refuses (more does, or the names
// together pass the bound).
bool addPins(GitParsing::IgnorePins& into, QSet<QString>& named, const GitParsing::IgnorePins& more) {
    if (!into.pairs)
        return false;
    if (!more.pairs) {
        into = more;
        return false;
    }
    for (qsizetype i = 1; i < more.pairs->size(); i += 2) {
        const QString& pair = more.pairs->at(i);
        if (named.contains(pair))
            continue;
        if (named.size() == GitParsing::maximumIgnorePins) {
            into = {std::nullopt, true};
            return false;
        }
        named.insert(pair);
        *into.pairs << QStringLiteral("-c") << pair;
    }
    return true;
}

// Why no git may be given what a repository's settings come to, one sentence each
// (FilterAnswers::refusedForSettings).
const QString tooManySubmodules =
    QStringLiteral("This repository's settings name more submodules than Tallix reads.");
const QString unnamedSubmodule =
    QStringLiteral("This repository's settings hide a submodule whose name Tallix can't pass to Git.");
const QString tooManyFilters =
    QStringLiteral("This repository's settings name more filters than Tallix reads.");
const QString filterKeptOn =
    QStringLiteral("This repository's own settings name a filter program that Tallix can't turn off.");
const QString tooManyWorktrees =
    QStringLiteral("This repository's settings name more work trees than Tallix reads.");
const QString settingsTooLarge = QStringLiteral("This repository's settings are larger than Tallix reads.");

// Why no git may be given what the settings come to: more than any git is given, or what no "-c"
// pair can say.
std::optional<QString> settingsRefusal(const GitParsing::ConfigAnswer& settings) {
    if (settings.pins.tooMany)
        return tooManySubmodules;
    if (!settings.pins.pairs)
        return unnamedSubmodule;
    if (settings.filters.tooMany)
        return tooManyFilters;
    if (settings.filters.unreadable)
        return filterKeptOn;
    if (!settings.worktrees)
        return tooManyWorktrees;
    return std::nullopt;
}

// Whether the folder's .git is still what git was asked about. A .git folder (the main
// worktree's) changes with every commit; it is the repository's as long as it is the same one.
bool vouchStillHolds(const QString& folder, const FileStamp& vouched) {
    const FileStamp now = FileStamp::of(folder + QStringLiteral("/.git"));
    return S_ISDIR(vouched.mode) ? now.sameEntry(vouched) : now == vouched;
}

// before, on the pool ahead of the question: the config files the answer comes from, and
// whether the folder is still the one vouched for.
using BeforeAsking = std::function<std::pair<ConfigFiles, bool>()>;

// Git's answer to a config question is read up to this, and git ended there: a real one holds a
// few kilobytes, and the reading of one of megabytes would cost the main thread more than the rest
// of a scan (asked again before every command where the config can't be watched).
constexpr qint64 maximumAnswerBytes = qint64(1) << 20;

QCoro::Task<CommandOutput> askGit(const GitClient& git, const QString& folder, const QStringList& arguments,
                                  std::chrono::milliseconds timeout, CancelToken token) {
    co_return co_await CommandRunner::execute({git.command(folder, arguments)}, timeout, maximumAnswerBytes,
                                              std::move(token), CommandRunner::PastTheCap::end);
}

// The settings an answer cut short holds whole: each is a scope and a setting, each ending in NUL.
QByteArray wholeSettings(const QByteArray& cut) {
    qsizetype end = 0;
    int fields = 0;
    for (qsizetype at = cut.indexOf('\0'); at >= 0; at = cut.indexOf('\0', at + 1))
        if (++fields % 2 == 0)
            end = at + 1;
    return cut.left(end);
}

// What the settings git answered with come to, worked out once, on the pool: there may be many.
// The output goes with the step: only what it comes to is kept. An answer cut short refuses: for
// what its settings already say (more than any git is given), else as larger than Tallix reads.
QCoro::Task<KeptAnswer> workedOut(Asked asked) {
    KeptAnswer kept;
    kept.failure = std::move(asked.failure);
    kept.files = std::move(asked.files);
    kept.keepable = asked.keepable;
    if (!asked.output)
        co_return kept;
    kept.settings = co_await runOnPool(
        [output = *std::exchange(asked.output, std::nullopt)] { return GitParsing::configAnswer(output); });
    if (asked.cut && !settingsRefusal(*kept.settings)) {
        kept.settings.reset();
        kept.failure = CommandOutput::refused(settingsTooLarge);
    }
    co_return kept;
}

Asked failedQuestion(CommandOutput failure) {
    Asked asked;
    asked.failure = std::move(failure);
    return asked;
}

QCoro::Task<Asked> askScoped(GitClient git, QString folder, QStringList gitOptions, BeforeAsking before,
                             std::chrono::milliseconds timeout, CancelToken token) {
    Asked kept;
    bool stillVouched = true;
    // Looks into the folder run aside, here and below: its disk may stop answering for good,
    // and a quit must not wait on that.
    if (before)
        std::tie(kept.files, stillVouched) = co_await runAside(before);
    const CommandOutput scoped = co_await askGit(
        git, folder,
        gitOptions + QStringList{QStringLiteral("config"), QStringLiteral("--show-scope"),
                                 QStringLiteral("-z"), QStringLiteral("--get-regexp"),
                                 QStringLiteral("^(filter\\.|includeif\\.|extensions\\.worktreeconfig$|"
                                                "core\\.worktree$|submodule\\..*\\.ignore$)")},
        timeout, std::move(token));
    // Status 1 with nothing printed: none of those settings anywhere.
    if (scoped.status == 1 && !scoped.timedOut && scoped.standardOutput.isEmpty()) {
        kept.output = QByteArray();
    } else if (scoped.truncated && !scoped.timedOut) {
        kept.output = wholeSettings(scoped.standardOutput);
        kept.cut = true;
    } else if (!scoped.usable()) {
        co_return failedQuestion(scoped);
    } else {
        kept.output = scoped.standardOutput;
    }
    kept.keepable = stillVouched && kept.files.readable();
    co_return kept;
}

QCoro::Task<KeptAnswer> askAboutFilters(GitClient git, QString folder, QStringList gitOptions,
                                        BeforeAsking before, std::chrono::milliseconds timeout,
                                        CancelToken token) {
    co_return co_await workedOut(co_await askScoped(git, folder, gitOptions, before, timeout, token));
}

// What a checked-out submodule's own configs say, and its .gitmodules: the status git starts
// inside it takes the ignore of each submodule nested in it from either.
QCoro::Task<KeptAnswer> askAboutSubmodule(GitClient git, Checkout submodule, BeforeAsking before,
                                          std::chrono::milliseconds timeout, CancelToken token) {
    Asked kept = co_await askScoped(git, submodule.folder, submodule.gitOptions, before, timeout, token);
    if (!kept.output || kept.cut)
        co_return co_await workedOut(std::move(kept));
    const CommandOutput modules = co_await askGit(
        git, submodule.folder,
        submodule.gitOptions + QStringList{QStringLiteral("config"), QStringLiteral("--show-scope"),
                                           QStringLiteral("-z"), QStringLiteral("--file=.gitmodules"),
                                           QStringLiteral("--get-regexp"),
                                           QStringLiteral("^submodule\\..*\\.ignore$")},
        timeout, std::move(token));
    // Status 1 with nothing printed: no such file, or no such setting in it.
    if (modules.truncated && !modules.timedOut) {
        *kept.output += wholeSettings(modules.standardOutput);
        kept.cut = true;
    } else if (!(modules.status == 1 && !modules.timedOut && modules.standardOutput.isEmpty())) {
        if (!modules.usable())
            co_return failed(modules);
        *kept.output += modules.standardOutput;
    }
    co_return co_await workedOut(std::move(kept));
}

// Named as its own work tree (GitClient::worktreeOptions), a vouched folder reads the same
// configs as run in it.
bool asVouched(const QString& folder, const QStringList& gitOptions) {
    return gitOptions.isEmpty() || gitOptions == GitClient::worktreeOptions(folder);
}

// Git's own options (--git-dir, --work-tree), which choose the config the command reads.
QStringList gitOptionsOf(const QStringList& arguments) {
    QStringList gitOptions;
    for (const QString& argument : arguments) {
        if (!argument.startsWith(QStringLiteral("--")))
            break;
        gitOptions.append(argument);
    }
    return gitOptions;
}

// What a kept answer is checked for before a command in a vouched folder: the folder still the
// one vouched for, the answer's config files unchanged, and where git runs there.
using Rechecked = std::tuple<bool, bool, Where>;

// Blocking.
Rechecked recheck(const QString& folder, const QStringList& gitOptions, const FileStamp& gitFile,
                  const ConfigFiles& files, const QStringList& configured) {
    return {vouchStillHolds(folder, gitFile), files.stillHeld(),
            whereGitRuns(folder, gitOptions, configured)};
}

} // namespace

struct FilterAnswers::Ahead::Checks {
    QString folder;
    QStringList gitOptions;
    VouchedFolder vouched;
    SharedTask<KeptAnswer> answer; // the kept answer checked
    ConfigFiles files;
    QStringList configured;
    // Written by work() on the pool, read once its step has returned.
    std::shared_ptr<std::optional<Rechecked>> found = std::make_shared<std::optional<Rechecked>>();
};

std::function<void()> FilterAnswers::Ahead::work() const {
    if (!m_checks)
        return {};
    return [found = m_checks->found, folder = m_checks->folder, gitOptions = m_checks->gitOptions,
            gitFile = m_checks->vouched.gitFile, files = m_checks->files, configured = m_checks->configured] {
        *found = recheck(folder, gitOptions, gitFile, files, configured);
    };
}

struct FilterAnswers::Data {
    QHash<QString, VouchedFolder> vouched;               // by folder
    QHash<QString, SharedTask<KeptAnswer>> byRepository; // the first answer for any of its worktrees
    QHash<QString, SharedTask<KeptAnswer>> byGitFolder;  // the answer for each worktree's own
    QHash<QString, SharedTask<KeptAnswer>> bySubmodule;  // by a submodule's git folder

    void drop(const SharedTask<KeptAnswer>& task, const VouchedFolder& v) {
        if (byGitFolder.value(v.gitFolder) == task)
            byGitFolder.remove(v.gitFolder);
        if (byRepository.value(v.repository) == task)
            byRepository.remove(v.repository);
    }

    // The answer kept for a vouched folder's worktree (ownFolders: its git folder's own), if any.
    std::pair<SharedTask<KeptAnswer>, bool> keptFor(const VouchedFolder& v) const {
        SharedTask<KeptAnswer> task = byGitFolder.value(v.gitFolder);
        const bool ownFolders = task.isValid();
        if (!ownFolders)
            task = byRepository.value(v.repository);
        return {task, ownFolders};
    }

    static QCoro::Task<KeptAnswer> repositoryAnswer(std::shared_ptr<Data> data, GitClient git, QString folder,
                                                    QStringList gitOptions, std::chrono::milliseconds timeout,
                                                    CancelToken token, std::optional<Where>* where,
                                                    std::shared_ptr<Ahead::Checks> ahead);
    static QCoro::Task<KeptAnswer> submoduleAnswer(std::shared_ptr<Data> data, GitClient git,
                                                   Checkout submodule, std::chrono::milliseconds timeout,
                                                   CancelToken token);
    static QCoro::Task<KeptAnswer> withSubmodules(std::shared_ptr<Data> data, GitClient git, Checkout top,
                                                  KeptAnswer own, std::optional<Level> topLevel,
                                                  std::chrono::milliseconds timeout, CancelToken token);
};

FilterAnswers::FilterAnswers() : m_data(std::make_shared<Data>()) {}

void FilterAnswers::vouch(const QString& folder, const QString& gitFolder, const QString& repository,
                          const FileStamp& gitFile) const {
    m_data->vouched.insert(folder, VouchedFolder{gitFolder, repository, gitFile});
}

// What the config of the repository git finds in folder says; a kept answer found to hold comes
// with where git runs there (where), read in the same step.
QCoro::Task<KeptAnswer> FilterAnswers::Data::repositoryAnswer(std::shared_ptr<Data> data, GitClient git,
                                                              QString folder, QStringList gitOptions,
                                                              std::chrono::milliseconds timeout,
                                                              CancelToken token, std::optional<Where>* where,
                                                              std::shared_ptr<Ahead::Checks> ahead) {
    // The question is asked as the command runs.
    if (!asVouched(folder, gitOptions) || !data->vouched.contains(folder))
        co_return co_await askAboutFilters(git, folder, gitOptions, {}, timeout, token);
    const VouchedFolder v = data->vouched.value(folder);
    const BeforeAsking before = [folder, v] {
        return std::pair{ConfigFiles::read({v.repository + QStringLiteral("/config"),
                                            v.gitFolder + QStringLiteral("/config.worktree")}),
                         vouchStillHolds(folder, v.gitFile)};
    };
    // Each round either answers or drops an answer that no longer holds; a few suffice.
    for (int round = 0; round < 4; ++round) {
        // Found or started with nothing awaited between, so that the worktrees of one
        // repository checked side by side join one question.
        auto [task, ownFolders] = data->keptFor(v);
        bool started = false;
        if (!task.isValid()) {
            task = SharedTask<KeptAnswer>(askAboutFilters(git, folder, gitOptions, before, timeout, token));
            data->byGitFolder.insert(v.gitFolder, task);
            data->byRepository.insert(v.repository, task);
            started = ownFolders = true;
        }
        const KeptAnswer kept = co_await task.result();
        if (!kept.keepable)
            data->drop(task, v);
        // Asked in this very folder: its own answer, whatever became of the vouch.
        if (started)
            co_return kept;
        if (!kept.keepable)
            break;
        // An answer cut short can't tell whether it stands for another worktree's.
        if ((!kept.settings || kept.settings->differsByWorktree) && !ownFolders) {
            data->byGitFolder.insert(v.gitFolder, SharedTask<KeptAnswer>(askAboutFilters(
                                                      git, folder, gitOptions, before, timeout, token)));
            continue;
        }
        // Checked ahead for this very answer and folder, no git run since, or now.
        std::optional<Rechecked> checked;
        if (ahead && ahead->answer == task && ahead->folder == folder && ahead->gitOptions == gitOptions &&
            ahead->vouched == v)
            checked = std::exchange(*ahead->found, std::nullopt);
        if (!checked)
            checked = co_await runAside([folder, gitOptions, v, files = kept.files,
                                         configured = kept.settings
                                                          ? kept.settings->worktrees.value_or(QStringList())
                                                          : QStringList()] {
                return recheck(folder, gitOptions, v.gitFile, files, configured);
            });
        const auto [stillVouched, answerHolds, found] = std::move(*checked);
        if (!stillVouched) {
            data->vouched.remove(folder);
            break;
        }
        if (answerHolds) {
            *where = found;
            co_return kept;
        }
        data->drop(task, v);
    }
    co_return co_await askAboutFilters(git, folder, gitOptions, {}, timeout, token);
}

// What a checked-out submodule's own config says, kept by its git folder while its config
// files hold the same.
QCoro::Task<KeptAnswer> FilterAnswers::Data::submoduleAnswer(std::shared_ptr<Data> data, GitClient git,
                                                             Checkout submodule,
                                                             std::chrono::milliseconds timeout,
                                                             CancelToken token) {
    const QString key = submodule.gitFolder;
    const BeforeAsking before = [key, modules = submodule.folder + QStringLiteral("/.gitmodules")] {
        ConfigFiles files = configFilesOf(key);
        files += ConfigFiles::read({modules});
        return std::pair{files, true};
    };
    for (int round = 0; round < 2; ++round) {
        SharedTask<KeptAnswer> task = data->bySubmodule.value(key);
        const bool started = !task.isValid();
        if (started) {
            task = SharedTask<KeptAnswer>(askAboutSubmodule(git, submodule, before, timeout, token));
            data->bySubmodule.insert(key, task);
        }
        const KeptAnswer kept = co_await task.result();
        bool holds = kept.keepable;
        if (holds && !started)
            holds = co_await runAside([files = kept.files] { return files.stillHeld(); });
        if (!holds && data->bySubmodule.value(key) == task)
            data->bySubmodule.remove(key);
        if (started || holds)
            co_return kept;
    }
    co_return co_await askAboutSubmodule(git, submodule, {}, timeout, token);
}

// The answers of top's repository (own) and of every submodule git looks into from it, nested
// ones included, one after another; their pins together, each once. topLevel: top's submodules,
// when already found.
QCoro::Task<KeptAnswer> FilterAnswers::Data::withSubmodules(std::shared_ptr<Data> data, GitClient git,
                                                            Checkout top, KeptAnswer own,
                                                            std::optional<Level> topLevel,
                                                            std::chrono::milliseconds timeout,
                                                            CancelToken token) {
    KeptAnswer all;
    all.settings = own.settings;
    GitParsing::IgnorePins& pins = all.settings->pins;
    pins.pairs = QStringList();
    QSet<QString> pinned;
    addPins(pins, pinned, own.settings->pins);
    // Each checkout with the work trees its own config names.
    QList<std::pair<Checkout, QStringList>> pending = {
        {top, own.settings->worktrees.value_or(QStringList())}};
    QSet<QString> seen; // submodule folders
    while (!pending.isEmpty()) {
        const auto [checkout, configured] = pending.takeFirst();
        Level level =
            topLevel ? *std::exchange(topLevel, std::nullopt) : co_await runAside([checkout, configured] {
                return submodulesOf(checkout, configured, std::nullopt);
            });
        if (level.unlisted) {
            const CommandOutput listing = co_await git.run(
                checkout.folder,
                checkout.gitOptions +
                    QStringList{QStringLiteral("ls-files"), QStringLiteral("--stage"), QStringLiteral("-z")},
                timeout, token);
            if (!listing.usable())
                co_return failed(listing);
            level = co_await runOnPool([checkout, configured, listing = listing.standardOutput] {
                return submodulesOf(checkout, configured, GitParsing::stagedLinks(listing));
            });
        }
        if (level.failure)
            co_return failed(*level.failure);
        for (const Checkout& submodule : std::as_const(level.submodules)) {
            if (seen.contains(submodule.folder))
                continue;
            seen.insert(submodule.folder);
            if (seen.size() > maximumSubmodules)
                co_return failed(QStringLiteral("This folder has more submodules than Tallix reads."));
            const KeptAnswer kept = co_await submoduleAnswer(data, git, submodule, timeout, token);
            if (!kept.settings)
                co_return kept;
            if (!kept.settings->worktrees)
                co_return failed(*settingsRefusal(*kept.settings));
            if (!addPins(pins, pinned, kept.settings->pins) ||
                !all.settings->filters.add(kept.settings->filters))
                co_return all;
            pending.append({submodule, *kept.settings->worktrees});
        }
    }
    co_return all;
}

QCoro::Task<FilterAnswers::Answer> FilterAnswers::answer(GitClient git, QString folder,
                                                         QStringList gitOptions,
                                                         std::chrono::milliseconds timeout, CancelToken token,
                                                         Ahead ahead) const {
    const std::shared_ptr<Data> data = m_data;
    Answer answer;
    std::optional<Where> where;
    const KeptAnswer own = co_await Data::repositoryAnswer(data, git, folder, gitOptions, timeout, token,
                                                           &where, std::move(ahead.m_checks));
    if (!own.settings) {
        answer.failure = own.failure;
        co_return answer;
    }
    answer.differsByWorktree = own.settings->differsByWorktree;
    if (const std::optional<QString> refused = settingsRefusal(*own.settings)) {
        answer.failure = CommandOutput::refused(*refused);
        co_return answer;
    }
    // Where git runs, and the submodules it looks into there, in one step.
    if (!where)
        where = co_await runAside([folder, gitOptions, configured = *own.settings->worktrees] {
            return whereGitRuns(folder, gitOptions, configured);
        });
    KeptAnswer all = own;
    if (where->located.failure)
        all = failed(*where->located.failure);
    else if (where->located.checkout)
        all = co_await Data::withSubmodules(data, git, *where->located.checkout, own, where->level, timeout,
                                            token);
    if (!all.settings) {
        answer.failure = all.failure;
        co_return answer;
    }
    if (const std::optional<QString> refused = settingsRefusal(*all.settings)) {
        answer.failure = CommandOutput::refused(*refused);
        co_return answer;
    }
    answer.overrides = all.settings->filters.overrides();
    if (!answer.overrides) {
        answer.failure = CommandOutput::refused(filterKeptOn);
    } else {
        *answer.overrides += *all.settings->pins.pairs;
    }
    co_return answer;
}

bool FilterAnswers::refusedForSettings(const QString& reason) {
    for (const QString* sentence : {&tooManySubmodules, &unnamedSubmodule, &tooManyFilters, &filterKeptOn,
                                    &tooManyWorktrees, &settingsTooLarge})
        if (reason == *sentence)
            return true;
    return false;
}

QCoro::Task<CommandOutput> FilterAnswers::runOnFiles(GitClient git, QString folder, QStringList arguments,
                                                     std::chrono::milliseconds timeout, CancelToken token,
                                                     Ahead ahead) const {
    const Answer filters =
        co_await answer(git, folder, gitOptionsOf(arguments), timeout, token, std::move(ahead));
    co_return co_await git.runOnFiles(filters, std::move(folder), std::move(arguments), timeout,
                                      std::move(token));
}

QCoro::Task<void> FilterAnswers::askEarly(GitClient git, QString folder, std::chrono::milliseconds timeout,
                                          CancelToken token) const {
    if (!m_data->vouched.contains(folder) || m_data->keptFor(m_data->vouched.value(folder)).first.isValid())
        co_return;
    std::optional<Where> where;
    co_await Data::repositoryAnswer(m_data, std::move(git), std::move(folder), {}, timeout, std::move(token),
                                    &where, nullptr);
}

FilterAnswers::Ahead FilterAnswers::checkAhead(const QString& folder, const QStringList& arguments) const {
    const QStringList gitOptions = gitOptionsOf(arguments);
    if (!asVouched(folder, gitOptions) || !m_data->vouched.contains(folder))
        return {};
    const VouchedFolder v = m_data->vouched.value(folder);
    const auto [task, ownFolders] = m_data->keptFor(v);
    const KeptAnswer* kept = task.finishedValue();
    // One the command would check before it runs, rather than ask anew.
    if (!kept || !kept->keepable || ((!kept->settings || kept->settings->differsByWorktree) && !ownFolders))
        return {};
    Ahead ahead;
    ahead.m_checks = std::make_shared<Ahead::Checks>(
        Ahead::Checks{folder, gitOptions, v, task, kept->files,
                      kept->settings ? kept->settings->worktrees.value_or(QStringList()) : QStringList(),
                      std::make_shared<std::optional<Rechecked>>()});
    return ahead;
}

} // namespace tallix
