#pragma once
// Turns the folders agents worked in (and folders the user added) into the repositories
// they belong to, without running git: normalises paths, keeps out of the user's
// Documents, Desktop and Download folders unless the user added them, and finds a
// repository's common git directory by walking up and following .git pointer files.
#include "core/git/LocatedRepository.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallix {

class RepositoryLocator {
  public:
    struct Located {
        QList<LocatedRepository> repositories; // sorted by common directory
        QStringList notChecked;                // folders it may not read, sorted
    };

    // Most folders examined walking up from a folder (the folder and 63 ancestors).
    static constexpr int maximumDepth = 64;

    // Folders are taken as given; protected ones equal to home or "/" are left out
    // (the XDG convention for a folder the user has turned off).
    RepositoryLocator(QString home, QStringList allowedFolders, QStringList protectedFolders);
    // The user's home and XDG Documents, Desktop and Download folders.
    static RepositoryLocator forCurrentUser(QStringList allowedFolders);

    const QString& home() const { return m_home; }
    const QStringList& allowedFolders() const { return m_allowedFolders; }
    const QStringList& protectedFolders() const { return m_protectedFolders; }

    // Without one trailing "/" (a lone "/" stays). Nothing else is cleaned up.
    static QString normalized(const QString& path);
    // path equals folder or starts with folder followed by "/".
    static bool isAtOrInside(const QString& path, const QString& folder);
    // The folder holding path: "/" for an entry at the top, empty for a path without "/".
    static QString parentFolder(const QString& path);

    bool isProtected(const QString& normalizedPath) const;
    bool isAllowed(const QString& normalizedPath) const;
    // Linux has no file provider that hides a folder's content: always false.
    static bool isManagedByICloud(const QString& path);

    // The common git directory of the repository holding folder, or nothing.
    static std::optional<QString> commonDirectory(const QString& folder);

    // The git directory a ".git" pointer file names, relative targets resolved against the
    // file's folder; nothing when it cannot be read or has no "gitdir:".
    static std::optional<QString> pointedGitDirectory(const QString& gitFile);

    Located locate(const QStringList& folders) const;
    // What several locates found, as one: each repository and folder once, sorted as locate sorts.
    static Located together(const QList<Located>& parts);

  private:
    QString m_home;
    QStringList m_allowedFolders;
    QStringList m_protectedFolders;
};

} // namespace tallix
