#include "core/git/clearing/SettingsRemoval.h"

#include "core/files/OutsideFile.h"
#include "core/git/clearing/GitStepLocks.h"

#include <QSet>

namespace tallix::SettingsRemoval {

QString configOf(const QString& repository) {
    return repository + QStringLiteral("/config");
}

namespace {

QHash<QString, QList<BranchSetting>> settingsOf(const QHash<QString, QList<BranchSections::Entry>>& entries) {
    QHash<QString, QList<BranchSetting>> settings;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        QList<BranchSetting>& of = settings[it.key()];
        for (const BranchSections::Entry& entry : it.value())
            of.append({entry.key, entry.value});
    }
    return settings;
}

// The plan for those branches from the config's bytes (none: unread): Tallix's own change where
// BranchSections reads them exactly as git does and, as it may (writable), keeps the file's owner;
// else git's, with the sections git's removal finds, where they can be told.
Plan planFrom(const QString& repository, const QStringList& branches, const std::optional<QByteArray>& config,
              bool writable, const QString& draft) {
    Plan plan;
    plan.repository = repository;
    plan.branches = branches;
    const QString path = configOf(repository);
    const QSet<QString> wanted(branches.cbegin(), branches.cend());
    const std::optional<BranchSections::Read> read =
        config ? BranchSections::read(*config, wanted) : std::nullopt;
    if (read) {
        plan.sectioned = read->sectioned;
        plan.settings = settingsOf(read->entries);
    }
    if (read && writable) {
        plan.expected = *config;
        plan.bytes = read->bytes;
        plan.lock = StepNote::Lock::sections(path + QStringLiteral(".lock"), path,
                                             BranchSections::digest(read->bytes), branches, draft);
        return plan;
    }
    const std::optional<BranchSections::Sections> found =
        config ? BranchSections::sections(*config, wanted) : std::nullopt;
    if (!found) {
        plan.lock = GitStepLocks::settingsRemoval(repository, branches);
        return plan;
    }
    plan.sectioned = found->branches;
    if (!plan.settings && found->entries)
        plan.settings = settingsOf(*found->entries);
    QStringList lines;
    for (const QByteArray& line : found->lines)
        lines.append(QString::fromUtf8(line));
    plan.lock = StepNote::Lock::lines(path + QStringLiteral(".lock"), StepNote::Lock::Holds::linesRemoved,
                                      path, lines);
    return plan;
}

} // namespace

Plan plan(const QString& repository, const QStringList& branches, const Plan* earlier) {
    // As git reads its own config, never through a link: a link there is git's to follow.
    std::optional<QByteArray> config = OutsideFile::read(configOf(repository), BranchSections::maximumBytes);
    const bool writable = BranchSections::keepsOwner(configOf(repository));
    // The same bytes read the same: a config of thousands of sections is not read again.
    if (earlier && earlier->byTallix() && writable && earlier->repository == repository &&
        earlier->branches == branches && config == earlier->expected)
        return *earlier;
    return planFrom(repository, branches, config, writable,
                    BranchSections::draftOf(configOf(repository) + QStringLiteral(".lock")));
}

Plan narrowed(const Plan& plan, const QStringList& branches) {
    if (!plan.byTallix()) {
        Plan git = plan;
        git.branches = branches;
        return git;
    }
    return planFrom(plan.repository, branches, plan.expected, true, plan.lock.draft);
}

std::optional<Plan> byGit(const Plan& plan) {
    if (!plan.byTallix())
        return plan;
    const std::optional<QByteArray> config =
        OutsideFile::read(configOf(plan.repository), BranchSections::maximumBytes);
    if (config != plan.expected)
        return std::nullopt;
    Plan git = planFrom(plan.repository, plan.branches, config, false, {});
    git.lock.tookOver = true;
    // git runs only for a branch with a section.
    git.branches.removeIf([&git](const QString& branch) { return !git.sectionOf(branch); });
    return git;
}

std::optional<BranchSections::Refusal> replace(const QString& repository, const Plan& plan) {
    if (!plan.expected)
        return BranchSections::Refusal{QStringLiteral("Tallix doesn't change this config itself."), false};
    return BranchSections::replace(configOf(repository), *plan.expected, plan.bytes, plan.lock.draft);
}

} // namespace tallix::SettingsRemoval
