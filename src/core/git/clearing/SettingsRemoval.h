#pragma once
// The removal of deleted branches' settings (their `[branch "<name>"]` sections of the
// repository's own config), as git's own branch deletion drops them: one change of the config for
// all of them, by Tallix under git's lock (BranchSections), where it reads the config exactly as
// git does and can keep the file's owner; else git's own removal, branch by branch, as where the
// config's file system makes no hard links (byGit). Planned before it is noted (StepNote), so the
// note names the very lock, draft and bytes the removal then writes.
#include "core/git/clearing/BranchSections.h"
#include "core/git/clearing/DeletionRecord.h"
#include "core/git/clearing/StepNote.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallix::SettingsRemoval {

struct Plan {
    QString repository;
    QStringList branches;
    // The config's lock as the removal takes it, for the step's note.
    StepNote::Lock lock;
    // Where Tallix changes the config itself: the config as read, and what replaces it.
    std::optional<QByteArray> expected;
    QByteArray bytes;
    // What each branch has in the config, where read (else git is asked): its whole section.
    std::optional<QHash<QString, QList<BranchSetting>>> settings;
    // The branches the removal finds a section of, one without entries too; nothing where that
    // can't be told.
    std::optional<QSet<QString>> sectioned;

    bool byTallix() const { return expected.has_value(); }
    // Whether the config may hold a section of the branch for the removal to take.
    bool sectionOf(const QString& branch) const { return !sectioned || sectioned->contains(branch); }
};

// The repository's own config, whose sections the removal takes out.
QString configOf(const QString& repository);

// The plan for the branches in the repository's config now. Blocking: one bounded read.
// earlier: a plan of Tallix's for the same branches, taken as it is while the config still holds
// the bytes it was made from.
Plan plan(const QString& repository, const QStringList& branches, const Plan* earlier = nullptr);

// The plan for fewer of its branches (those proven gone), from the bytes it read: nothing new is
// read. A plan of git's stays git's.
Plan narrowed(const Plan& plan, const QStringList& branches);

// The plan of git's own removal of the same branches' sections, for a Tallix plan that can't be
// carried out on the config's file system (BranchSections::Refusal::leftToGit), while the config
// still holds the bytes the plan read, so the records keep what git's removal takes. Nothing where
// the config changed since. Its lock is noted as git's taking over (StepNote::Lock::tookOver).
// Blocking: one bounded read.
std::optional<Plan> byGit(const Plan& plan);

// Tallix's one change of the config, as planned; why it was not made (the config left as it was).
// Blocking.
std::optional<BranchSections::Refusal> replace(const QString& repository, const Plan& plan);

} // namespace tallix::SettingsRemoval
