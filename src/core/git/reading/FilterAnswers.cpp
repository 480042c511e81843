#include "core/git/reading/FilterAnswers.h"

#include "core/async/RunAside.h"
#include "core/async/RunOnPool.h"
#include "core/async/SharedTask.h"
#include "core/files/OutsideFile.h"
#include "core/files/RealPath.h"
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
#include <utility>

#include <sys/stat.h>

namespace tallix {

namespace {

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
    QString at = RealPath::of(folder);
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
// index, or as read is, where the caller read it in the same step) whose folder in one of its
// worktrees holds a .git naming a git folder.
Level submodulesOf(const Checkout& checkout, const QStringList& configured,
                   const std::optional<QByteArrayList>& listed, const GitIndex::Entries* read = nullptr) {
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
        const GitIndex::Entries indexed = read ? *read : GitIndex::submoduleEntries(checkout.gitFolder);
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
        const QString root = RealPath::of(worktree);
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
            const QString real = RealPath::of(folder);
            const QString gitFolder = RealPath::of(pointed.gitFolder);
            if (real.isEmpty() || gitFolder.isEmpty())
                continue;
            level.submodules.append(Checkout{real, {QStringLiteral("--git-dir=.git")}, gitFolder, {real}});
        }
    }
    return level;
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

// Answers are shared and never changed once made: a look off the main thread reads their files.
using Kept = std::shared_ptr<const KeptAnswer>;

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

// What a wait given up at its token's cancel comes to: nothing runs, as after a killed git.
KeptAnswer cancelled() {
    return failed(CommandOutput());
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

// The work trees a kept answer's config names (core.worktree), none where it names none or
// can't be read.
QStringList configuredIn(const Kept& kept) {
    return kept && kept->settings ? kept->settings->worktrees.value_or(QStringList()) : QStringList();
}

// Whether the folder's .git is still what git was asked about. A .git folder (the main
// worktree's) changes with every commit; it is the repository's as long as it is the same one.
bool vouchStillHolds(const QString& folder, const FileStamp& vouched) {
    const FileStamp now = FileStamp::of(folder + QStringLiteral("/.git"));
    return S_ISDIR(vouched.mode) ? now.sameEntry(vouched) : now == vouched;
}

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
QCoro::Task<Kept> workedOut(Asked asked) {
    auto kept = std::make_shared<KeptAnswer>();
    kept->failure = std::move(asked.failure);
    kept->files = std::move(asked.files);
    kept->keepable = asked.keepable;
    if (!asked.output)
        co_return kept;
    kept->settings = co_await runOnPool(
        [output = *std::exchange(asked.output, std::nullopt)] { return GitParsing::configAnswer(output); });
    if (asked.cut && !settingsRefusal(*kept->settings)) {
        kept->settings.reset();
        kept->failure = CommandOutput::refused(settingsTooLarge);
    }
    co_return kept;
}

Asked failedQuestion(CommandOutput failure) {
    Asked asked;
    asked.failure = std::move(failure);
    return asked;
}

// files: the config files the answer comes from, as read before git is asked; keepable: the
// answer may serve later commands while they hold the same.
QCoro::Task<Asked> askScoped(GitClient git, QString folder, QStringList gitOptions, ConfigFiles files,
                             bool keepable, std::chrono::milliseconds timeout, CancelToken token) {
    Asked kept;
    kept.files = std::move(files);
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
    kept.keepable = keepable && kept.files.readable();
    co_return kept;
}

QCoro::Task<Kept> askAboutFilters(GitClient git, QString folder, QStringList gitOptions, ConfigFiles files,
                                  bool keepable, std::chrono::milliseconds timeout, CancelToken token) {
    co_return co_await workedOut(
        co_await askScoped(git, folder, gitOptions, std::move(files), keepable, timeout, token));
}

// What a checked-out submodule's own configs say, and its .gitmodules: the status git starts
// inside it takes the ignore of each submodule nested in it from either.
QCoro::Task<Kept> askAboutSubmodule(GitClient git, Checkout submodule, ConfigFiles files, bool keepable,
                                    std::chrono::milliseconds timeout, CancelToken token) {
    Asked kept = co_await askScoped(git, submodule.folder, submodule.gitOptions, std::move(files), keepable,
                                    timeout, token);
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
            co_return std::make_shared<const KeptAnswer>(failed(modules));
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

// The submodules git looks into from one checkout, with the work trees its config names as the
// look took them.
struct Visit {
    QStringList configured;
    Level level;
};

// What a look found of a submodule's configs: its kept answer still holding, else the files as
// read, which a question about them goes with.
struct SubmoduleLook {
    bool held = false;
    ConfigFiles files;
};

// The kept answers a look checks, as they were when it was asked for: the one about the folder's
// own config (null where none may hold for it), and the submodules' by git folder.
struct Hints {
    Kept own;
    QHash<QString, Kept> submodules;
};

// One look at a folder, everything an answer for it reads there: whether it is still the one
// vouched for, whether the kept answer about its own config holds (else its files as read),
// where git runs there, and every submodule it looks into, nested ones included, with what the
// submodule's configs hold.
struct FolderLook {
    bool stillVouched = true;
    bool ownHeld = false;
    ConfigFiles ownFiles;
    Located located;
    QHash<QString, Visit> visits;             // by the checkout's folder
    QHash<QString, SubmoduleLook> submodules; // by git folder

    void add(const FolderLook& more) {
        visits.insert(more.visits);
        submodules.insert(more.submodules);
    }

    // Whether the look has what git looks into from checkout, whose config names configured.
    bool covers(const Checkout& checkout, const QStringList& configured) const {
        const auto visit = visits.constFind(checkout.folder);
        return visit != visits.cend() && visit->configured == configured &&
               std::all_of(
                   visit->level.submodules.cbegin(), visit->level.submodules.cend(),
                   [this](const Checkout& submodule) { return submodules.contains(submodule.gitFolder); });
    }
};

// Blocking. The submodules git looks into from checkout, as git finds them, and theirs, each
// submodule's configs checked against its kept answer, or read; nested ones are looked for with
// the work trees its kept answer names, none where there is none. listed: checkout's submodule
// entries as git listed them, where its index did not read; read: its index as read in the same
// step.
void walk(FolderLook& look, const Checkout& from, const QStringList& configured,
          const QHash<QString, Kept>& hints, std::optional<QByteArrayList> listed = std::nullopt,
          const GitIndex::Entries* read = nullptr) {
    QList<std::pair<Checkout, QStringList>> pending = {{from, configured}};
    QSet<QString> queued;     // submodule folders
    QSet<QString> gitFolders; // looked at in this walk
    while (!pending.isEmpty()) {
        const auto [checkout, worktrees] = pending.takeFirst();
        Level level = submodulesOf(checkout, worktrees, std::exchange(listed, std::nullopt),
                                   std::exchange(read, nullptr));
        for (const Checkout& submodule : std::as_const(level.submodules)) {
            // Past the bound the answer refuses before it looks further.
            if (queued.contains(submodule.folder) || queued.size() > maximumSubmodules)
                continue;
            queued.insert(submodule.folder);
            const Kept hint = hints.value(submodule.gitFolder);
            if (!gitFolders.contains(submodule.gitFolder)) {
                gitFolders.insert(submodule.gitFolder);
                SubmoduleLook found;
                found.held = hint && hint->files.stillHeld();
                if (!found.held) {
                    found.files = configFilesOf(submodule.gitFolder);
                    found.files += ConfigFiles::read({submodule.folder + QStringLiteral("/.gitmodules")});
                }
                look.submodules.insert(submodule.gitFolder, found);
            }
            pending.append({submodule, look.submodules.value(submodule.gitFolder).held ? configuredIn(hint)
                                                                                       : QStringList()});
        }
        look.visits.insert(checkout.folder, Visit{worktrees, std::move(level)});
    }
}

// Whether the kept answers a look found holding are still those kept: one dropped or asked again
// since (another command found its configs changed) leaves the look behind.
bool stillKept(const FolderLook& look, const Hints& used, const Hints& now) {
    if (look.ownHeld && used.own != now.own)
        return false;
    for (auto it = look.submodules.cbegin(); it != look.submodules.cend(); ++it)
        if (it->held && used.submodules.value(it.key()) != now.submodules.value(it.key()))
            return false;
    return true;
}

// Blocking. vouch: what git named the folder, where the command runs as vouched; index: the
// index of the vouched git folder, and gitFileNames the git folder its .git names, as read in the
// same step right before, where vouch's stamp of the .git was taken.
FolderLook lookAt(const QString& folder, const QStringList& gitOptions,
                  const std::optional<FilterAnswers::Vouch>& vouch, const Hints& hints,
                  const GitIndex::Entries* index = nullptr, const QString& gitFileNames = {}) {
    FolderLook look;
    // Run on the folder as its own work tree, git finds what the .git names.
    const bool named = vouch && !gitFileNames.isEmpty() && gitOptions == GitClient::worktreeOptions(folder);
    if (vouch) {
        look.stillVouched = named || vouchStillHolds(folder, vouch->gitFile);
        look.ownHeld = hints.own && hints.own->files.stillHeld();
        if (!look.ownHeld)
            look.ownFiles = ConfigFiles::read({vouch->repository + QStringLiteral("/config"),
                                               vouch->gitFolder + QStringLiteral("/config.worktree")});
    }
    look.located = named ? Located{Checkout{folder, gitOptions, gitFileNames, {folder}, false}, {}}
                         : locate(folder, gitOptions);
    if (look.located.checkout) {
        const bool indexRead = index && vouch && look.located.checkout->gitFolder == vouch->gitFolder;
        walk(look, *look.located.checkout, look.ownHeld ? configuredIn(hints.own) : QStringList(),
             hints.submodules, std::nullopt, indexRead ? index : nullptr);
    }
    return look;
}

// What f gives, looked at aside: through look where the caller runs the answer's looks (and
// bounds them), else on the lane of folder's disk until token's cancel. Nothing when it got no
// answer.
template <class F>
QCoro::Task<UntilCancelled<std::invoke_result_t<F>>> lookAside(const FilterAnswers::LookAside& look,
                                                               QString folder, F f, CancelToken token) {
    if (!look)
        co_return co_await runAside(std::move(folder), std::move(f), std::move(token));
    if (token.isCancelled())
        co_return std::nullopt;
    // Written by the look, read once it has returned.
    const auto found = std::make_shared<std::optional<std::invoke_result_t<F>>>();
    if (!co_await look([found, f = std::move(f)] { found->emplace(f()); }))
        co_return std::nullopt;
    co_return std::move(*found);
}

} // namespace

struct FilterAnswers::Ahead::Look {
    QString folder;
    QStringList gitOptions;
    Hints hints;
    struct Taken {
        Vouch vouch;
        FolderLook look;
    };
    // Written by take() aside, read once its step has returned.
    std::shared_ptr<std::optional<Taken>> taken = std::make_shared<std::optional<Taken>>();
};

void FilterAnswers::Ahead::take(const Vouch& vouch, const GitIndex::Entries* index,
                                const QString& gitFileNames) const {
    if (m_look)
        *m_look->taken = Look::Taken{
            vouch, lookAt(m_look->folder, m_look->gitOptions, vouch, m_look->hints, index, gitFileNames)};
}

struct GitRunAnswer::Made {
    std::shared_ptr<FilterAnswers::Data> maker; // whose kept answers checked() starts from
    QString folder;
    QStringList gitOptions;
    std::optional<Vouch> vouch; // while the folder was still the one vouched for
    Kept own;                   // the kept answer about its own config it was made from
    FilterOverrides filters;
    bool differsByWorktree = false;
};

struct FilterAnswers::Data {
    QHash<QString, SharedTask<Kept>> byRepository; // the first answer for any of its worktrees
    QHash<QString, SharedTask<Kept>> byGitFolder;  // the answer for each worktree's own
    QHash<QString, SharedTask<Kept>> bySubmodule;  // by a submodule's git folder, asked or being asked
    QHash<QString, Kept> heldSubmodules;           // those of bySubmodule answered and kept, for the looks

    // Drops an answer that is not to be kept, or that a look found no longer holding.
    void drop(const Kept& kept, const Vouch& v) {
        const auto dropFrom = [&kept](QHash<QString, SharedTask<Kept>>& answers, const QString& key) {
            const Kept* found = answers.value(key).finishedValue();
            if (found && *found == kept)
                answers.remove(key);
        };
        dropFrom(byGitFolder, v.gitFolder);
        dropFrom(byRepository, v.repository);
    }
    void dropSubmodule(const QString& key, const Kept& kept) {
        const Kept* found = bySubmodule.value(key).finishedValue();
        if (found && *found == kept)
            bySubmodule.remove(key);
        if (heldSubmodules.value(key) == kept)
            heldSubmodules.remove(key);
    }

    // The answer kept for a vouched folder's worktree (ownFolders: its git folder's own), if any.
    std::pair<SharedTask<Kept>, bool> keptFor(const Vouch& v) const {
        SharedTask<Kept> task = byGitFolder.value(v.gitFolder);
        const bool ownFolders = task.isValid();
        if (!ownFolders)
            task = byRepository.value(v.repository);
        return {task, ownFolders};
    }

    // What a look for a command in a vouched folder checks: the answer kept for its worktree,
    // where it is ready and may hold for it (else madeFrom, where none is kept), and every kept
    // submodule answer.
    Hints hintsFor(const std::optional<Vouch>& vouch, const Kept& madeFrom) const {
        Hints hints{nullptr, heldSubmodules};
        if (!vouch)
            return hints;
        const auto [task, ownFolders] = keptFor(*vouch);
        if (!task.isValid()) {
            hints.own = madeFrom;
            return hints;
        }
        const Kept* kept = task.finishedValue();
        // An answer cut short can't tell whether it stands for another worktree's.
        if (kept && (*kept)->keepable &&
            (ownFolders || ((*kept)->settings && !(*kept)->settings->differsByWorktree)))
            hints.own = *kept;
        return hints;
    }

    static QCoro::Task<GitRunAnswer> make(std::shared_ptr<Data> data, GitClient git, QString folder,
                                          QStringList gitOptions, std::optional<Vouch> vouch,
                                          std::chrono::milliseconds timeout, CancelToken token,
                                          std::shared_ptr<Ahead::Look> ahead, Kept madeFrom, LookAside looks);
    static QCoro::Task<Kept> ownAnswer(std::shared_ptr<Data> data, GitClient git, QString folder,
                                       QStringList gitOptions, Vouch vouch, Kept hint, bool held,
                                       ConfigFiles files, std::chrono::milliseconds timeout,
                                       CancelToken token, LookAside looks);
    static QCoro::Task<Kept> submoduleAnswer(std::shared_ptr<Data> data, GitClient git, Checkout submodule,
                                             ConfigFiles files, std::chrono::milliseconds timeout,
                                             CancelToken token, LookAside looks);
    static QCoro::Task<KeptAnswer> withSubmodules(std::shared_ptr<Data> data, GitClient git,
                                                  std::shared_ptr<FolderLook> look, Hints hints, Kept own,
                                                  std::chrono::milliseconds timeout, CancelToken token,
                                                  LookAside looks);
};

FilterAnswers::FilterAnswers() : m_data(std::make_shared<Data>()) {}

const QString& GitRunAnswer::folder() const {
    return m_made->folder;
}

const QStringList& GitRunAnswer::gitOptions() const {
    return m_made->gitOptions;
}

const std::optional<GitRunAnswer::Vouch>& GitRunAnswer::vouch() const {
    return m_made->vouch;
}

const FilterOverrides& GitRunAnswer::filters() const {
    return m_made->filters;
}

bool GitRunAnswer::differsByWorktree() const {
    return m_made->differsByWorktree;
}

bool GitRunAnswer::isFor(const QString& folder, const QStringList& gitOptions) const {
    return m_made->folder == folder && m_made->gitOptions == gitOptions;
}

QCoro::Task<GitRunAnswer> GitRunAnswer::checked(GitClient git, std::chrono::milliseconds timeout,
                                                CancelToken token, LookAside look) const {
    return FilterAnswers::Data::make(m_made->maker, std::move(git), m_made->folder, m_made->gitOptions,
                                     m_made->vouch, timeout, std::move(token), nullptr, m_made->own,
                                     std::move(look));
}

// What the folder's own config says, for a command run in it as vouched for: the kept answer the
// look found holding (hint, held), else the one kept or being asked for its worktree, else git
// asked with the files the look read. Null where it is not to be shared after all (asked
// unkept); cancelled() where a look got no answer.
QCoro::Task<Kept> FilterAnswers::Data::ownAnswer(std::shared_ptr<Data> data, GitClient git, QString folder,
                                                 QStringList gitOptions, Vouch vouch, Kept hint, bool held,
                                                 ConfigFiles files, std::chrono::milliseconds timeout,
                                                 CancelToken token, LookAside looks) {
    if (hint && held)
        co_return hint;
    if (hint)
        data->drop(hint, vouch);
    // Each round either answers or drops an answer that no longer holds; a few suffice.
    for (int round = 0; round < 4; ++round) {
        // Found or started with nothing awaited between, so that the worktrees of one
        // repository checked side by side join one question.
        auto [task, ownFolders] = data->keptFor(vouch);
        bool started = false;
        if (!task.isValid()) {
            task = SharedTask<Kept>(askAboutFilters(git, folder, gitOptions, files, true, timeout, token));
            data->byGitFolder.insert(vouch.gitFolder, task);
            data->byRepository.insert(vouch.repository, task);
            started = ownFolders = true;
        }
        const Kept kept = co_await task.result();
        if (!kept->keepable)
            data->drop(kept, vouch);
        // Asked with what the look read in this very folder: its own answer.
        if (started)
            co_return kept;
        if (!kept->keepable)
            break;
        // An answer cut short can't tell whether it stands for another worktree's.
        if ((!kept->settings || kept->settings->differsByWorktree) && !ownFolders) {
            const SharedTask<Kept> own(askAboutFilters(git, folder, gitOptions, files, true, timeout, token));
            data->byGitFolder.insert(vouch.gitFolder, own);
            const Kept asked = co_await own.result();
            if (!asked->keepable)
                data->drop(asked, vouch);
            co_return asked;
        }
        // Asked by another command, from what its files held then: checked against the look, or
        // read once more.
        if (kept->files == files)
            co_return kept;
        const UntilCancelled<bool> holds =
            co_await lookAside(looks, folder, [files = kept->files] { return files.stillHeld(); }, token);
        if (!holds)
            co_return std::make_shared<const KeptAnswer>(cancelled());
        if (*holds)
            co_return kept;
        data->drop(kept, vouch);
    }
    co_return Kept();
}

// What a checked-out submodule's own config says, kept by its git folder while its config
// files hold the same. files: as the look read them.
QCoro::Task<Kept> FilterAnswers::Data::submoduleAnswer(std::shared_ptr<Data> data, GitClient git,
                                                       Checkout submodule, ConfigFiles files,
                                                       std::chrono::milliseconds timeout, CancelToken token,
                                                       LookAside looks) {
    const QString key = submodule.gitFolder;
    for (int round = 0; round < 2; ++round) {
        SharedTask<Kept> task = data->bySubmodule.value(key);
        const bool started = !task.isValid();
        if (started) {
            task = SharedTask<Kept>(askAboutSubmodule(git, submodule, files, true, timeout, token));
            data->bySubmodule.insert(key, task);
        }
        const Kept kept = co_await task.result();
        bool holds = kept->keepable;
        if (holds && !started && kept->files != files) {
            const UntilCancelled<bool> held = co_await lookAside(
                looks, submodule.folder, [files = kept->files] { return files.stillHeld(); }, token);
            if (!held)
                co_return std::make_shared<const KeptAnswer>(cancelled());
            holds = *held;
        }
        if (holds)
            data->heldSubmodules.insert(key, kept);
        else
            data->dropSubmodule(key, kept);
        if (started || holds)
            co_return kept;
    }
    co_return co_await askAboutSubmodule(git, submodule, files, false, timeout, token);
}

// The answers of own's repository and of every submodule git looks into from where the look found
// git runs, nested ones included, one after another; their pins together, each once. What the
// look did not find (git's answers name other work trees, an index git lists) is looked at in a
// step more.
QCoro::Task<KeptAnswer> FilterAnswers::Data::withSubmodules(std::shared_ptr<Data> data, GitClient git,
                                                            std::shared_ptr<FolderLook> look, Hints hints,
                                                            Kept own, std::chrono::milliseconds timeout,
                                                            CancelToken token, LookAside looks) {
    if (look->located.failure)
        co_return failed(*look->located.failure);
    if (!look->located.checkout)
        co_return KeptAnswer(*own);
    KeptAnswer all;
    all.settings = own->settings;
    GitParsing::IgnorePins& pins = all.settings->pins;
    pins.pairs = QStringList();
    QSet<QString> pinned;
    addPins(pins, pinned, own->settings->pins);
    // Each checkout with the work trees its own config names.
    QList<std::pair<Checkout, QStringList>> pending = {
        {*look->located.checkout, own->settings->worktrees.value_or(QStringList())}};
    QSet<QString> seen; // submodule folders
    while (!pending.isEmpty()) {
        const auto [checkout, configured] = pending.takeFirst();
        const auto lookFrom = [&](std::optional<QByteArray> listing) {
            return lookAside(
                looks, checkout.folder,
                [checkout, configured, hints = hints.submodules, listing] {
                    FolderLook more;
                    walk(more, checkout, configured, hints,
                         listing ? std::optional(GitParsing::stagedLinks(*listing)) : std::nullopt);
                    return more;
                },
                token);
        };
        if (!look->covers(checkout, configured)) {
            const UntilCancelled<FolderLook> more = co_await lookFrom(std::nullopt);
            if (!more)
                co_return cancelled();
            look->add(*more);
        }
        if (look->visits.value(checkout.folder).level.unlisted) {
            const CommandOutput listing = co_await git.run(
                checkout.folder,
                checkout.gitOptions +
                    QStringList{QStringLiteral("ls-files"), QStringLiteral("--stage"), QStringLiteral("-z")},
                timeout, token);
            if (!listing.usable())
                co_return failed(listing);
            const UntilCancelled<FolderLook> more = co_await lookFrom(listing.standardOutput);
            if (!more)
                co_return cancelled();
            look->add(*more);
        }
        const Level level = look->visits.value(checkout.folder).level;
        if (level.failure)
            co_return failed(*level.failure);
        for (const Checkout& submodule : level.submodules) {
            if (seen.contains(submodule.folder))
                continue;
            seen.insert(submodule.folder);
            // Only past the bound does a look leave one out.
            const auto looked = look->submodules.constFind(submodule.gitFolder);
            if (seen.size() > maximumSubmodules || looked == look->submodules.cend())
                co_return failed(QStringLiteral("This folder has more submodules than Tallix reads."));
            const SubmoduleLook found = *looked;
            const Kept hint = hints.submodules.value(submodule.gitFolder);
            if (hint && !found.held)
                data->dropSubmodule(submodule.gitFolder, hint);
            const Kept kept = hint && found.held ? hint
                                                 : co_await submoduleAnswer(data, git, submodule, found.files,
                                                                            timeout, token, looks);
            if (!kept->settings)
                co_return KeptAnswer(*kept);
            if (!kept->settings->worktrees)
                co_return failed(*settingsRefusal(*kept->settings));
            if (!addPins(pins, pinned, kept->settings->pins) ||
                !all.settings->filters.add(kept->settings->filters))
                co_return all;
            pending.append({submodule, *kept->settings->worktrees});
        }
    }
    co_return all;
}

QCoro::Task<GitRunAnswer> FilterAnswers::Data::make(std::shared_ptr<Data> data, GitClient git, QString folder,
                                                    QStringList gitOptions, std::optional<Vouch> vouch,
                                                    std::chrono::milliseconds timeout, CancelToken token,
                                                    std::shared_ptr<Ahead::Look> ahead, Kept madeFrom,
                                                    LookAside looks) {
    // A vouch says which config git reads only where the command runs in the folder as vouched.
    if (vouch && !asVouched(folder, gitOptions))
        vouch.reset();
    auto made = std::make_shared<GitRunAnswer::Made>();
    made->maker = data;
    made->folder = folder;
    made->gitOptions = gitOptions;
    const auto failing = [&made](KeptAnswer failure) {
        made->filters.failure = std::move(failure.failure);
        return GitRunAnswer(made);
    };
    // The look: made ahead for this very folder, with no git run since and the answers it found
    // holding still kept, or now.
    Hints hints = data->hintsFor(vouch, madeFrom);
    auto look = std::make_shared<FolderLook>();
    if (ahead && ahead->folder == folder && ahead->gitOptions == gitOptions && *ahead->taken &&
        vouch == (*ahead->taken)->vouch && stillKept((*ahead->taken)->look, ahead->hints, hints)) {
        hints = ahead->hints;
        *look = std::move((*ahead->taken)->look);
        ahead->taken->reset();
    } else {
        UntilCancelled<FolderLook> found = co_await lookAside(
            looks, folder,
            [folder, gitOptions, vouch, hints] { return lookAt(folder, gitOptions, vouch, hints); }, token);
        if (!found)
            co_return failing(cancelled());
        *look = std::move(*found);
    }
    if (vouch && !look->stillVouched)
        vouch.reset();
    made->vouch = vouch;

    // The question about the folder's own config is asked as the command runs, unless a folder
    // git vouched for shares it.
    Kept own;
    if (vouch)
        own = co_await ownAnswer(data, git, folder, gitOptions, *vouch, hints.own, look->ownHeld,
                                 look->ownFiles, timeout, token, looks);
    if (!own && token.isCancelled())
        co_return failing(cancelled());
    if (!own)
        own = co_await askAboutFilters(git, folder, gitOptions, {}, false, timeout, token);
    if (own->keepable)
        made->own = own;
    if (!own->settings)
        co_return failing(*own);
    made->differsByWorktree = own->settings->differsByWorktree;
    if (const std::optional<QString> refused = settingsRefusal(*own->settings))
        co_return failing(failed(*refused));
    const KeptAnswer all = co_await withSubmodules(data, git, look, hints, own, timeout, token, looks);
    if (!all.settings)
        co_return failing(all);
    if (const std::optional<QString> refused = settingsRefusal(*all.settings))
        co_return failing(failed(*refused));
    made->filters.overrides = all.settings->filters.overrides();
    if (!made->filters.overrides)
        co_return failing(failed(filterKeptOn));
    *made->filters.overrides += *all.settings->pins.pairs;
    co_return GitRunAnswer(made);
}

QCoro::Task<GitRunAnswer> FilterAnswers::answer(GitClient git, QString folder, QStringList gitOptions,
                                                std::optional<Vouch> vouch, std::chrono::milliseconds timeout,
                                                CancelToken token, Ahead ahead, LookAside look) const {
    return Data::make(m_data, std::move(git), std::move(folder), std::move(gitOptions), std::move(vouch),
                      timeout, std::move(token), std::move(ahead.m_look), nullptr, std::move(look));
}

QCoro::Task<CommandOutput> FilterAnswers::runOnFiles(GitClient git, QString folder, QStringList arguments,
                                                     std::chrono::milliseconds timeout, CancelToken token,
                                                     std::optional<Vouch> vouch, Ahead ahead) const {
    const std::shared_ptr<Data> data = m_data;
    const GitRunAnswer found =
        co_await Data::make(data, git, folder, gitOptionsOf(arguments), std::move(vouch), timeout, token,
                            std::move(ahead.m_look), nullptr, {});
    co_return co_await git.runOnFiles(found.filters(), std::move(folder), std::move(arguments), timeout,
                                      std::move(token));
}

FilterAnswers::Ahead FilterAnswers::lookAhead(const QString& folder, const QStringList& gitOptions,
                                              const QString& repository) const {
    if (!asVouched(folder, gitOptions))
        return {};
    // The one the answer would check rather than ask anew, for any worktree that reads no settings
    // of its own; which worktree the folder is, the step finds (an answer kept for that one alone
    // leaves the look behind).
    const Kept* kept = m_data->byRepository.value(repository).finishedValue();
    if (!kept || !(*kept)->keepable || !(*kept)->settings || (*kept)->settings->differsByWorktree)
        return {};
    Ahead ahead;
    ahead.m_look =
        std::make_shared<Ahead::Look>(Ahead::Look{folder, gitOptions, {*kept, m_data->heldSubmodules}});
    return ahead;
}

namespace {

QCoro::Task<Kept> alreadyKept(Kept kept) {
    co_return kept;
}

} // namespace

void FilterAnswers::ownChange(const QString& path, const QByteArray& before, const QByteArray& after) const {
    // One answer may be kept under several keys: each becomes one answer again. The answers
    // replaced stay held until all are, so that no other takes the place of one in memory.
    QHash<const KeptAnswer*, std::pair<Kept, SharedTask<Kept>>> changed;
    const auto carry = [&](QHash<QString, SharedTask<Kept>>& answers) {
        for (auto it = answers.begin(); it != answers.end(); ++it) {
            const Kept* found = it.value().finishedValue();
            if (!found || !*found || !(*found)->keepable)
                continue;
            const Kept kept = *found;
            auto done = changed.constFind(kept.get());
            if (done == changed.cend()) {
                std::optional<ConfigFiles> files = kept->files.afterChange(path, before, after);
                if (!files)
                    continue;
                auto carried = std::make_shared<KeptAnswer>(*kept);
                carried->files = std::move(*files);
                // Made whole here, with nothing to wait for.
                done = changed.insert(kept.get(), {kept, SharedTask<Kept>(alreadyKept(std::move(carried)))});
            }
            it.value() = done->second;
        }
    };
    carry(m_data->byRepository);
    carry(m_data->byGitFolder);
}

bool FilterAnswers::refusedForSettings(const QString& reason) {
    for (const QString* sentence : {&tooManySubmodules, &unnamedSubmodule, &tooManyFilters, &filterKeptOn,
                                    &tooManyWorktrees, &settingsTooLarge})
        if (reason == *sentence)
            return true;
    return false;
}

} // namespace tallix
