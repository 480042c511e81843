// The deletion of branches: a batch's branch rows, and a worktree row's branch after its folder,
// both through deleteBranches, their settings after.
#include "core/git/clearing/WorkDeleterInternal.h"
#include "core/git/clearing/WorkDeleterSteps.h"

#include "core/async/RunOnPool.h"
#include "core/git/WorkRules.h"
#include "core/git/clearing/GitStepLocks.h"
#include "core/git/clearing/LeftLocks.h"
#include "core/git/merging/MergeDetector.h"
#include "core/git/reading/ParsedAnswer.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace tallix::WorkDeleter {

namespace steps {

QCoro::Task<std::optional<DeletionPlan>> branchDeletionPlan(QString repository, QString branch, QString tip,
                                                            RepositoryReader::LookAside look,
                                                            std::optional<DeletionPlan> earlier) {
    co_return co_await RepositoryReader::lookWith(look, [repository, branch, tip, earlier] {
        DeletionPlan plan{
            GitStepLocks::refsDeletion(repository, {{branch, tip}}),
            SettingsRemoval::plan(repository, {branch}, earlier ? &earlier->settings : nullptr)};
        plan.locks.append(plan.settings.lock);
        return plan;
    });
}

QCoro::Task<BranchDeletion>
deleteBranch(const GitClient& git, const QString& repository, const QString& branch,
             const QString& expectedTip, const BeforeChange& beforeChange, DeletionRecord underWay,
             std::optional<NotedDeletion> noted, const RepositoryReader::LookAside& look,
             std::optional<DeletionPlan> planned, const BeforeChange& branchGone) {
    // A note no git follows goes from the record at once: it proves nothing its own.
    bool onDisk = noted.has_value();
    const auto unnoted = [&]() -> QCoro::Task<void> {
        if (onDisk) {
            underWay.step.reset();
            co_await saveUnderWay(beforeChange, underWay);
        }
    };
    const std::optional<DeletionPlan> plan =
        co_await branchDeletionPlan(repository, branch, expectedTip, look, std::move(planned));
    if (!plan) {
        co_await unnoted();
        co_return BranchDeletion{WorkRules::diskRefusal()};
    }
    // The record keeps the section the removal takes, as read with this plan: a setting written
    // since the row's first read goes on disk with it before anything goes.
    bool sameSettings = true;
    if (plan->settings.settings) {
        const std::optional<QList<BranchSetting>> now = plan->settings.settings->value(branch);
        sameSettings = now == underWay.settings;
        underWay.settings = now;
        underWay.settingsLeft = !now->isEmpty() || plan->settings.sectionOf(branch);
    }
    // The config's lock holds what the config's change writes, which any change of the config since
    // the note (the row before's settings gone) makes other: it is noted anew with the record saying
    // the branch went, right before that change, which is all that lock guards.
    const auto besideTheConfig = [&plan](const QList<StepNote::Lock>& locks) {
        QList<StepNote::Lock> others = locks;
        others.removeIf(
            [&plan](const StepNote::Lock& lock) { return lock.path == plan->settings.lock.path; });
        return others;
    };
    const bool notedBefore = noted && sameSettings &&
                             besideTheConfig(noted->step.locks) == besideTheConfig(plan->locks) &&
                             noted->time.left() == gitTimeout;
    StepNote step =
        notedBefore ? noted->step : StepNote::begin(QStringLiteral("delete"), branchesStepTime, plan->locks);
    step.locks = plan->locks;
    StepTime time = notedBefore ? noted->time : StepTime(branchesStepTime);
    const std::optional<std::optional<QString>> there = co_await RepositoryReader::lookWith(
        look, [paths = step.lockPaths()] { return LeftLocks::firstThere(paths); });
    if (!there || *there) {
        co_await unnoted();
        co_return BranchDeletion{there ? LeftLocks::busy(**there) : WorkRules::diskRefusal()};
    }
    if (!notedBefore) {
        underWay.step = step;
        if (std::optional<QString> unsaved = co_await saveUnderWay(beforeChange, underWay)) {
            co_await unnoted();
            co_return BranchDeletion{unsaved};
        }
        onDisk = true;
    }
    const BranchesEnded ended = co_await deleteBranches(git, repository, {{branch, expectedTip}}, time, look);
    if (!ended.ran)
        co_await unnoted();
    BranchDeletion result;
    result.locksLeft = ended.timedOut ? std::optional(step) : std::nullopt;
    const BranchEnd& end = ended.ends.first();
    if (!end.why.isEmpty())
        result.failure = end.why;
    result.changed = end.changed;
    result.unknown = end.kind == BranchEnd::Kind::unknown || end.kind == BranchEnd::Kind::unanswered;
    result.deleted = end.gone();
    // One gone as a worktree took it again keeps its settings for the branch it may be made as.
    if (end.kind == BranchEnd::Kind::deleted) {
        result.settingsRemoved = !underWay.settingsLeft;
        // Git's removal takes the section as it is when it runs: the record keeps it so.
        if (!result.settingsRemoved && !plan->settings.settings) {
            const std::optional<QHash<QString, QList<BranchSetting>>> now =
                co_await branchSettings(git, repository, {branch}, time.left());
            if (now)
                underWay.settings = now->value(branch);
            else
                result.settingsStay = QStringLiteral("Git couldn't read them again before removing them.");
        }
        // Once its settings went, only the record says the branch was deleted: it says so first.
        if (!result.settingsRemoved && !result.settingsStay) {
            underWay.underWay = true;
            underWay.branchGone = true;
            underWay.step = step;
            if (const BeforeChange& save = branchGone ? branchGone : beforeChange) {
                std::optional<QString> unsaved = co_await save(underWay);
                // That save may have waited for another row's: where the note's window no longer
                // holds the change's git, it is noted to last that long more.
                if (!unsaved && time.left() < gitTimeout && beforeChange) {
                    step.endsBy = StepNote::begin(step.name, branchesStepTime, {}).endsBy;
                    time = StepTime(branchesStepTime);
                    underWay.step = step;
                    unsaved = co_await beforeChange(underWay);
                }
                if (unsaved)
                    result.settingsStay = QStringLiteral("Tallix couldn't save its record of them first. ") +
                                          sentence(*unsaved);
            }
        }
        if (!result.settingsRemoved && !result.settingsStay) {
            const auto renote = [&](StepNote::Lock lock) -> QCoro::Task<bool> {
                const qsizetype at = step.locks.indexOf(plan->settings.lock);
                if (at < 0)
                    co_return false;
                StepNote renoted = step;
                renoted.locks[at] = std::move(lock);
                underWay.underWay = true;
                underWay.step = renoted;
                if (!beforeChange || co_await beforeChange(underWay))
                    co_return false;
                step = std::move(renoted);
                co_return true;
            };
            const SettingsRemoved removal = co_await removeSettings(git, plan->settings, time, look, renote);
            result.settingsRemoved = removal.removed.contains(branch);
            if (result.settingsRemoved && plan->settings.byTallix() && !removal.leftToGit)
                result.configChanged = plan->settings;
            if (!result.settingsRemoved)
                result.settingsStay = removal.failure;
            if (removal.locksMayStay)
                result.locksLeft = step;
        }
    }
    result.settings = underWay.settings;
    co_return result;
}

QCoro::Task<std::optional<QHash<QString, QString>>> branchTips(const GitClient& git,
                                                               const QString& repository) {
    CommandOutput listed = co_await git.run(repository,
                                            {QStringLiteral("for-each-ref"),
                                             QStringLiteral("--format=%(objectname) %(refname)%00%(symref)"),
                                             QStringLiteral("refs/heads/")},
                                            gitTimeout);
    if (!listed.usable())
        co_return std::nullopt;
    co_return co_await parsedAnswer(std::move(listed.standardOutput), [](const QByteArray& bytes) {
        QHash<QString, QString> tips;
        const QString prefix = QStringLiteral("refs/heads/");
        for (const QString& line : QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts)) {
            const qsizetype space = line.indexOf(u' ');
            const qsizetype end = line.indexOf(QChar(0));
            // A symbolic ref names another branch's tip: no branch of its own is there.
            if (space <= 0 || end < space || end + 1 < line.size())
                continue;
            const QString name = line.mid(space + 1, end - space - 1);
            if (name.startsWith(prefix))
                tips.insert(name.mid(prefix.size()), line.left(space));
        }
        return tips;
    });
}

} // namespace steps

namespace detail {

QCoro::Task<std::optional<QHash<QString, QList<BranchSetting>>>>
branchSettings(const GitClient& git, const QString& repository, QStringList branches,
               std::chrono::milliseconds timeout) {
    QHash<QString, QList<BranchSetting>> settings;
    if (branches.isEmpty())
        co_return settings;
    CommandOutput listed =
        co_await git.run(repository,
                         {QStringLiteral("config"), QStringLiteral("--local"), QStringLiteral("-z"),
                          QStringLiteral("--get-regexp"), QStringLiteral("^branch\\.")},
                         timeout);
    // None set: git says so with status 1 and nothing else.
    if (listed.status == 1 && !listed.timedOut && !listed.refusal && listed.standardOutput.isEmpty())
        co_return settings;
    if (!listed.usable())
        co_return std::nullopt;
    co_return co_await parsedAnswer(
        std::move(listed.standardOutput),
        [wanted = QSet<QString>(branches.cbegin(), branches.cend())](const QByteArray& bytes) {
            QHash<QString, QList<BranchSetting>> found;
            for (const QByteArray& entry : bytes.split('\0')) {
                if (entry.isEmpty())
                    continue;
                // branch.<name>.<key>, then its value after a line break where it has one: the
                // name may hold dots and line breaks, the key neither.
                const qsizetype lineBreak = entry.indexOf('\n');
                const QString key = QString::fromUtf8(lineBreak < 0 ? entry : entry.left(lineBreak));
                const qsizetype dot = key.lastIndexOf(u'.');
                if (dot <= 7)
                    continue;
                const QString name = key.mid(7, dot - 7);
                if (!wanted.contains(name))
                    continue;
                found[name].append({key.mid(dot + 1), lineBreak < 0 ? std::nullopt
                                                                    : std::optional(QString::fromUtf8(
                                                                          entry.mid(lineBreak + 1)))});
            }
            return found;
        });
}

} // namespace detail

namespace steps {

QCoro::Task<SettingsRemoved> removeSettings(const GitClient& git, SettingsRemoval::Plan plan,
                                            const StepTime& time, const RepositoryReader::LookAside& look,
                                            const Renote& renote) {
    SettingsRemoved result;
    if (plan.branches.isEmpty())
        co_return result;
    if (plan.byTallix()) {
        const std::optional<std::optional<BranchSections::Refusal>> refused =
            co_await RepositoryReader::lookWith(
                look, [plan] { return SettingsRemoval::replace(plan.repository, plan); });
        // A change its disk gave no answer to may be under way still, or have left its lock.
        if (!refused) {
            result.locksMayStay = true;
            co_return result;
        }
        if (!*refused) {
            result.removed = QSet<QString>(plan.branches.cbegin(), plan.branches.cend());
            co_return result;
        }
        if (!(*refused)->leftToGit) {
            result.failure = (*refused)->why;
            co_return result;
        }
        // No lock of Tallix's can hold its content from the start there: git's own removal, whose
        // lock the note names before it runs, as it does wherever Tallix can't write as git does.
        const std::optional<std::optional<SettingsRemoval::Plan>> byGit =
            co_await RepositoryReader::lookWith(look, [plan] { return SettingsRemoval::byGit(plan); });
        if (!byGit) {
            result.failure = WorkRules::diskRefusal();
            co_return result;
        }
        if (!*byGit) {
            result.failure = QStringLiteral("%1 changed since Tallix read it, so Tallix left it as it was.")
                                 .arg(SettingsRemoval::configOf(plan.repository));
            co_return result;
        }
        if (!renote || !co_await renote((*byGit)->lock)) {
            result.failure = QStringLiteral("Tallix couldn't save its record of them first.");
            co_return result;
        }
        plan = **byGit;
        result.leftToGit = true;
    }
    const QString doing = QStringLiteral("remove its settings");
    for (const QString& branch : std::as_const(plan.branches)) {
        const std::chrono::milliseconds left = time.left();
        if (left.count() == 0) {
            result.failure = result.failure.value_or(QStringLiteral("Git took too long to ") + doing + u'.');
            break;
        }
        const CommandOutput removed =
            co_await git.run(plan.repository,
                             {QStringLiteral("config"), QStringLiteral("--local"),
                              QStringLiteral("--remove-section"), QStringLiteral("branch.") + branch},
                             left);
        if (removed.timedOut) {
            result.locksMayStay = true;
            break;
        }
        if (removed.usable() ||
            (!removed.refusal && removed.errorText().contains(QStringLiteral("no such section"))))
            result.removed.insert(branch);
        else if (!result.failure)
            result.failure = failureText(removed, doing);
    }
    co_return result;
}

QList<BranchSetting> keptWith(const std::optional<QList<BranchSetting>>& kept,
                              const QList<BranchSetting>& now) {
    QSet<QString> keysNow;
    for (const BranchSetting& setting : now)
        keysNow.insert(setting.key.toLower());
    const auto valuesNow = [&now](const QString& key, QList<BranchSetting>& into) {
        for (const BranchSetting& setting : now)
            if (setting.key.toLower() == key)
                into.append(setting);
    };
    QList<BranchSetting> section;
    QSet<QString> placed;
    for (const BranchSetting& setting : kept.value_or(QList<BranchSetting>())) {
        const QString key = setting.key.toLower();
        if (!keysNow.contains(key)) {
            section.append(setting);
        } else if (!placed.contains(key)) {
            placed.insert(key);
            valuesNow(key, section);
        }
    }
    for (const BranchSetting& setting : now)
        if (!placed.contains(setting.key.toLower()))
            section.append(setting);
    return section;
}

} // namespace steps

using steps::AskedBranch;
using steps::branchChanged;
using steps::BranchEnd;
using steps::BranchesEnded;
using steps::branchesStepTime;
using steps::StepTime;

namespace {

const QString cannotSaveBefore =
    QStringLiteral("Tallix couldn't save its record before clearing it, so it was left alone. ");

// A batch's branch rows on their way: each row's record and, once it has one, its end.
struct Rows {
    QList<WorkItem> items;
    QList<DeletionRecord> records;
    QList<std::optional<QString>> reasons;      // why each row stays; none while it goes
    QList<BranchEnd::Kind> kinds;               // how each row's deletion ended, once it did
    std::optional<qsizetype> noteHolder;        // the row whose record holds the step's note
    QList<std::optional<QString>> settingsStay; // why a gone branch's settings stay

    Rows(QList<WorkItem> rows, const QString& repository, const QDateTime& now)
        : items(std::move(rows)), reasons(items.size()), kinds(items.size(), BranchEnd::Kind::stayed),
          settingsStay(items.size()) {
        records.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            records.append(steps::recordOf(items[i], repository, now));
            records.last().branchWasDeleted = true;
            const WorkItem& item = items[i];
            if (!item.branch || !item.tip || !MergeDetector::isObjectName(*item.tip) || item.worktreePath)
                reasons[i] = branchChanged;
        }
    }

    QList<qsizetype> going() const {
        QList<qsizetype> left;
        for (qsizetype i = 0; i < items.size(); ++i)
            if (!reasons[i])
                left.append(i);
        return left;
    }
    void refuseAll(const QString& reason) {
        for (std::optional<QString>& why : reasons)
            if (!why)
                why = reason;
    }
};

// The step's note: the locks the transaction and the settings' removal may take. A lock there
// already (a git at work, or one that ended holding it) fails what it concerns, as git would.
struct Prepared {
    QSet<QString> busy;            // branches whose ref lock is there
    std::optional<QString> shared; // a lock every branch's deletion needs
    QList<StepNote::Lock> locks;
    SettingsRemoval::Plan settings; // of the branches whose ref lock is free
};

// Blocking.
Prepared prepared(const QString& repository, const QList<std::pair<QString, QString>>& asked) {
    Prepared found;
    QList<std::pair<QString, QString>> free;
    for (const auto& [branch, tip] : asked) {
        if (LeftLocks::firstThere({GitStepLocks::branchRefLock(repository, branch)}))
            found.busy.insert(branch);
        else
            free.append({branch, tip});
    }
    QStringList branches;
    for (const auto& [branch, tip] : std::as_const(free))
        branches.append(branch);
    found.settings = SettingsRemoval::plan(repository, branches);
    found.locks = GitStepLocks::refsDeletion(repository, free) << found.settings.lock;
    QStringList shared;
    for (const StepNote::Lock& lock : std::as_const(found.locks))
        if (!lock.path.startsWith(repository + QStringLiteral("/refs/")))
            shared.append(lock.path);
    found.shared = LeftLocks::firstThere(shared);
    return found;
}

// The step as the batch notes it: its note, and how the settings go.
struct Step {
    StepNote note;
    SettingsRemoval::Plan settings;
};

// The step's note, once every lock its gits may take is free; none when no row is left to go.
QCoro::Task<std::optional<Step>> noteStep(Rows& rows, const QString& repository,
                                          const RepositoryReader::LookAside& look) {
    QList<std::pair<QString, QString>> asked;
    for (const qsizetype i : rows.going())
        asked.append({*rows.items[i].branch, *rows.items[i].tip});
    if (asked.isEmpty())
        co_return std::nullopt;
    const std::optional<Prepared> found = co_await RepositoryReader::lookWith(
        look, [repository, asked] { return prepared(repository, asked); });
    if (!found) {
        rows.refuseAll(WorkRules::diskRefusal());
        co_return std::nullopt;
    }
    for (const qsizetype i : rows.going()) {
        const QString& branch = *rows.items[i].branch;
        if (found->shared)
            rows.reasons[i] = LeftLocks::busy(*found->shared);
        else if (found->busy.contains(branch))
            rows.reasons[i] = LeftLocks::busy(GitStepLocks::branchRefLock(repository, branch));
        else if (!rows.noteHolder)
            rows.noteHolder = i;
    }
    if (!rows.noteHolder)
        co_return std::nullopt;
    co_return Step{StepNote::begin(QStringLiteral("delete"), branchesStepTime, found->locks),
                   found->settings};
}

// Each record keeps its branch's whole section of the config, from the read its removal is planned
// with, or else as git lists it, before anything changes: git that can't read the config deletes
// no branch either.
QCoro::Task<bool> keepSettings(Rows& rows, const GitClient& git, const QString& repository,
                               const SettingsRemoval::Plan& plan, const StepTime& time) {
    QStringList branches;
    for (const qsizetype i : rows.going())
        branches.append(*rows.items[i].branch);
    std::optional<QHash<QString, QList<BranchSetting>>> settings = plan.settings;
    if (!settings)
        settings = co_await steps::branchSettings(git, repository, branches, time.left());
    if (!settings) {
        rows.refuseAll(QStringLiteral("Git couldn't read the branch's settings, so it was left alone."));
        co_return false;
    }
    for (const qsizetype i : rows.going()) {
        DeletionRecord& record = rows.records[i];
        record.settings = settings->value(*rows.items[i].branch);
        // An empty section goes too, as git's own branch deletion takes it.
        record.settingsLeft = !record.settings->isEmpty() || plan.sectionOf(*rows.items[i].branch);
    }
    co_return true;
}

// The records of the rows that go, saved under way in one write (one of them with the step's
// note: the log grows with the rows, not with rows times the batch). Gives their ids.
QCoro::Task<std::optional<QList<QUuid>>> saveUnderWay(Rows& rows, const StepNote& step,
                                                      const BeforeChanges& beforeChanges) {
    QList<QUuid> begun;
    if (!beforeChanges)
        co_return begun;
    QList<DeletionRecord> underWay;
    for (const qsizetype i : rows.going()) {
        underWay.append(rows.records[i]);
        underWay.last().underWay = true;
        if (i == *rows.noteHolder)
            underWay.last().step = step;
    }
    if (const std::optional<QString> unsaved = co_await beforeChanges(underWay)) {
        rows.refuseAll(cannotSaveBefore + sentence(*unsaved));
        co_return std::nullopt;
    }
    for (const DeletionRecord& record : std::as_const(underWay))
        begun.append(record.id);
    co_return begun;
}

// Before git's removal: each record of branches sectioned with the section as the config holds it
// now (as Tallix reads it where it can, else as git lists it), those that changed saved again
// under way. Why they can't be removed, where the read or the save failed.
QCoro::Task<std::optional<QString>> keptAsNow(Rows& rows, const GitClient& git,
                                              const SettingsRemoval::Plan& plan, const QStringList& branches,
                                              const StepNote& note, const BeforeChanges& beforeChanges,
                                              const StepTime& time, const RepositoryReader::LookAside& look) {
    const std::optional<SettingsRemoval::Plan> again =
        co_await RepositoryReader::lookWith(look, [repository = plan.repository, branches] {
            return SettingsRemoval::plan(repository, branches);
        });
    if (!again)
        co_return WorkRules::diskRefusal();
    std::optional<QHash<QString, QList<BranchSetting>>> now = again->settings;
    if (!now)
        now = co_await steps::branchSettings(git, plan.repository, branches, time.left());
    if (!now)
        co_return QStringLiteral("Git couldn't read them again before removing them.");
    QList<DeletionRecord> changed;
    for (qsizetype i = 0; i < rows.items.size(); ++i) {
        DeletionRecord& record = rows.records[i];
        if (rows.reasons[i] || !branches.contains(*rows.items[i].branch))
            continue;
        const QList<BranchSetting> section = now->value(*rows.items[i].branch);
        if (record.settings == section)
            continue;
        record.settings = section;
        changed.append(record);
        changed.last().underWay = true;
        if (i == *rows.noteHolder)
            changed.last().step = note;
    }
    if (!changed.isEmpty() && beforeChanges)
        if (const std::optional<QString> unsaved = co_await beforeChanges(changed))
            co_return QStringLiteral("Tallix couldn't save its records of them first. ") + sentence(*unsaved);
    co_return std::nullopt;
}

// The settings of the branches proven gone go in one change of the config, as git's own branch
// deletion drops them; those whose removal did not end keep settingsLeft, for the next start.
// First the records of the branches gone say so (branchGone), in one write with the holder's note
// of the change, narrowed where fewer went than it planned for. Whether a lock of it may be left.
QCoro::Task<bool> forgetSettings(Rows& rows, const GitClient& git, Step& step,
                                 const BeforeChanges& beforeChanges, const StepTime& time,
                                 const RepositoryReader::LookAside& look) {
    QStringList gone, withSettings;
    for (qsizetype i = 0; i < rows.items.size(); ++i) {
        if (rows.reasons[i] || rows.kinds[i] != BranchEnd::Kind::deleted)
            continue;
        gone.append(*rows.items[i].branch);
        if (rows.records[i].settingsLeft)
            withSettings.append(*rows.items[i].branch);
    }
    if (withSettings.isEmpty())
        co_return false;
    // Tallix's change takes the sections of every branch gone (the same bytes as of those with
    // one); git runs only for a branch with a section.
    const QStringList removing = step.settings.byTallix() ? gone : withSettings;
    SettingsRemoval::Plan plan = step.settings;
    // The holder's record notes the settings' lock as the removal takes it now, before it runs.
    const auto renote = [&](StepNote::Lock lock) -> QCoro::Task<bool> {
        const qsizetype at = step.note.locks.indexOf(plan.lock);
        if (!beforeChanges || at < 0)
            co_return false;
        StepNote renoted = step.note;
        renoted.locks[at] = std::move(lock);
        DeletionRecord holder = rows.records[*rows.noteHolder];
        holder.underWay = true;
        holder.step = renoted;
        if (co_await beforeChanges({holder}))
            co_return false;
        step.note = std::move(renoted);
        co_return true;
    };
    StepNote noted = step.note;
    if (removing != plan.branches) {
        SettingsRemoval::Plan fewer = co_await runOnPool(
            [planned = step.settings, removing] { return SettingsRemoval::narrowed(planned, removing); });
        if (fewer.byTallix() && fewer.lock != plan.lock) {
            const qsizetype at = noted.locks.indexOf(plan.lock);
            if (at < 0)
                co_return false;
            noted.locks[at] = fewer.lock;
        }
        plan = std::move(fewer);
    }
    // Once their settings went, only the records say the branches were deleted: they say so first,
    // in one write, the holder's with the note as the removal takes its lock.
    if (beforeChanges) {
        QList<DeletionRecord> said;
        for (qsizetype i = 0; i < rows.items.size(); ++i) {
            const bool deleted = !rows.reasons[i] && rows.kinds[i] == BranchEnd::Kind::deleted;
            rows.records[i].branchGone = deleted;
            if (!deleted && i != *rows.noteHolder)
                continue;
            said.append(rows.records[i]);
            said.last().underWay = true;
            if (i == *rows.noteHolder)
                said.last().step = noted;
        }
        if (const std::optional<QString> unsaved = co_await beforeChanges(said)) {
            for (qsizetype i = 0; i < rows.items.size(); ++i)
                if (withSettings.contains(*rows.items[i].branch))
                    rows.settingsStay[i] =
                        QStringLiteral("Tallix couldn't save its records of them first. ") +
                        sentence(*unsaved);
            co_return false;
        }
    }
    step.note = std::move(noted);
    // Git's removal takes the sections as they are when it runs: the records keep them so, saved
    // again where one changed since they were read.
    if (!plan.byTallix()) {
        const std::optional<QString> unread =
            co_await keptAsNow(rows, git, plan, withSettings, step.note, beforeChanges, time, look);
        if (unread) {
            for (qsizetype i = 0; i < rows.items.size(); ++i)
                if (withSettings.contains(*rows.items[i].branch))
                    rows.settingsStay[i] = unread;
            co_return false;
        }
    }
    const steps::SettingsRemoved removal = co_await steps::removeSettings(git, plan, time, look, renote);
    for (qsizetype i = 0; i < rows.items.size(); ++i) {
        if (!rows.records[i].branch || !removing.contains(*rows.records[i].branch))
            continue;
        if (removal.removed.contains(*rows.records[i].branch))
            rows.records[i].settingsLeft = false;
        else if (rows.records[i].settingsLeft)
            rows.settingsStay[i] = removal.failure;
    }
    co_return removal.locksMayStay;
}

BranchesDeletion outcomes(const Rows& rows, BranchesDeletion result) {
    result.outcomes.clear();
    for (qsizetype i = 0; i < rows.items.size(); ++i) {
        const QString name = rows.items[i].displayName();
        // Ended, the record says what it removed.
        DeletionRecord record = rows.records[i];
        record.branchGone = false;
        if (!rows.reasons[i] && rows.settingsStay[i])
            result.outcomes.append(
                DeletionOutcome::failed(name, steps::settingsStay(*rows.settingsStay[i]), std::move(record)));
        else if (!rows.reasons[i])
            result.outcomes.append(DeletionOutcome::deleted(std::move(record)));
        else if (rows.kinds[i] == BranchEnd::Kind::heldGone)
            result.outcomes.append(DeletionOutcome::failed(name, *rows.reasons[i], std::move(record)));
        else if (rows.kinds[i] == BranchEnd::Kind::unknown || rows.kinds[i] == BranchEnd::Kind::unanswered)
            result.outcomes.append(DeletionOutcome::leftForNextStart(name, *rows.reasons[i]));
        else
            result.outcomes.append(DeletionOutcome::failed(name, *rows.reasons[i], std::nullopt));
    }
    return result;
}

} // namespace

QCoro::Task<BranchesDeletion> performBranches(GitClient git, QList<WorkItem> items, QString repository,
                                              QDateTime now, BeforeChanges beforeChanges,
                                              RepositoryReader::LookAside look,
                                              std::optional<QUuid> clearing) {
    BranchesDeletion result;
    Rows rows(std::move(items), repository, now);
    for (DeletionRecord& record : rows.records)
        record.clearing = clearing;
    const auto settingsFrom = std::chrono::steady_clock::now();
    std::optional<Step> step = co_await noteStep(rows, repository, look);
    if (!step)
        co_return outcomes(rows, std::move(result));
    const StepTime time(branchesStepTime);
    if (!co_await keepSettings(rows, git, repository, step->settings, time))
        co_return outcomes(rows, std::move(result));
    result.fixedCost += std::chrono::steady_clock::now() - settingsFrom;
    const std::optional<QList<QUuid>> begun = co_await saveUnderWay(rows, step->note, beforeChanges);
    if (!begun)
        co_return outcomes(rows, std::move(result));
    result.begun = *begun;

    QList<qsizetype> going = rows.going();
    QList<AskedBranch> asked;
    for (const qsizetype i : std::as_const(going))
        asked.append({*rows.items[i].branch, *rows.items[i].tip});
    const BranchesEnded ended = co_await steps::deleteBranches(git, repository, asked, time, look);
    for (qsizetype k = 0; k < going.size(); ++k) {
        const qsizetype i = going[k];
        rows.kinds[i] = ended.ends[k].kind;
        if (!ended.ends[k].why.isEmpty())
            rows.reasons[i] = ended.ends[k].why;
        if (beforeChanges && ended.ends[k].kind == BranchEnd::Kind::unknown)
            result.leftUnderWay.append(rows.records[i].id);
        if (beforeChanges && ended.ends[k].kind == BranchEnd::Kind::unanswered) {
            result.leftUnderWay.append(rows.records[i].id);
            result.leftInFlight.append(rows.records[i].id);
        }
        // One gone as a worktree took it again keeps its settings for the branch it may be made as.
        if (ended.ends[k].kind == BranchEnd::Kind::heldGone)
            rows.records[i].settingsLeft = false;
    }
    // One change of the config for the batch, whatever its size: a cost of the batch, not its rows'.
    const auto forgetFrom = std::chrono::steady_clock::now();
    const bool locksMayStay =
        co_await forgetSettings(rows, git, *step, beforeChanges, time, look) || ended.timedOut;
    result.fixedCost += std::chrono::steady_clock::now() - forgetFrom;
    // A git Tallix ended at its time-out may have left its locks: the note stays, in the holder's
    // record (kept under way where its branch stayed), for the next start to settle.
    const qsizetype holder = *rows.noteHolder;
    if (locksMayStay && beforeChanges && rows.kinds[holder] != BranchEnd::Kind::unknown &&
        rows.kinds[holder] != BranchEnd::Kind::unanswered) {
        rows.records[holder].step = step->note;
        if (rows.reasons[holder] && rows.kinds[holder] != BranchEnd::Kind::heldGone) {
            result.keptUnderWay = rows.records[holder];
            result.keptUnderWay->underWay = true;
        }
    }
    co_return outcomes(rows, std::move(result));
}

} // namespace tallix::WorkDeleter
