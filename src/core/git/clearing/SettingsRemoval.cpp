#include "core/git/clearing/SettingsRemoval.h"

#include "core/files/OutsideFile.h"
#include "core/git/clearing/GitStepLocks.h"

#include <QSet>

namespace tallix::SettingsRemoval {

QString configOf(const QString& repository) {
    return repository + QStringLiteral("/config");
}

namespace {

// What BranchSections read, as the plan for those branches; git's plan where it read nothing.
Plan planFrom(const QString& repository, const QStringList& branches,
              const std::optional<QByteArray>& config) {
    Plan plan;
    plan.repository = repository;
    plan.branches = branches;
    const QString path = configOf(repository);
    const std::optional<BranchSections::Read> read =
        config ? BranchSections::read(*config, QSet<QString>(branches.cbegin(), branches.cend()))
               : std::nullopt;
    if (!read) {
        plan.lock = GitStepLocks::settingsRemoval(repository, branches);
        return plan;
    }
    plan.expected = *config;
    plan.bytes = read->bytes;
    plan.lock = StepNote::Lock::sections(path + QStringLiteral(".lock"), path,
                                         BranchSections::digest(read->bytes), branches);
    plan.settings.emplace();
    for (auto it = read->entries.cbegin(); it != read->entries.cend(); ++it) {
        QList<BranchSetting>& settings = (*plan.settings)[it.key()];
        for (const BranchSections::Entry& entry : it.value())
            settings.append({entry.key, entry.value});
    }
    return plan;
}

} // namespace

Plan plan(const QString& repository, const QStringList& branches, const Plan* earlier) {
    // As git reads its own config, never through a link: a link there is git's to follow.
    std::optional<QByteArray> config = OutsideFile::read(configOf(repository), BranchSections::maximumBytes);
    // The same bytes read the same: a config of thousands of sections is not read again.
    if (earlier && earlier->byTallix() && earlier->repository == repository &&
        earlier->branches == branches && config == earlier->expected)
        return *earlier;
    return planFrom(repository, branches, config);
}

Plan narrowed(const Plan& plan, const QStringList& branches) {
    if (!plan.byTallix()) {
        Plan git = plan;
        git.branches = branches;
        return git;
    }
    return planFrom(plan.repository, branches, plan.expected);
}

std::optional<QString> replace(const QString& repository, const Plan& plan) {
    if (!plan.expected)
        return QStringLiteral("Tallix doesn't change this config itself.");
    return BranchSections::replace(configOf(repository), *plan.expected, plan.bytes);
}

} // namespace tallix::SettingsRemoval
