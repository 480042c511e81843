#pragma once
// Where a folder sits in git, read from the files alone: the working copy's top folder, the
// repository's common git directory, whether it is a linked worktree, and HEAD.
#include <QString>

#include <optional>

namespace tallix {

struct GitPlace {
    QString root;            // the folder holding the ".git" entry
    QString commonDirectory; // as RepositoryLocator::commonDirectory gives it
    bool isLinkedWorktree = false;
    std::optional<QString> branch;     // the branch HEAD names
    std::optional<QString> detachedAt; // 7 characters of a bare commit id in HEAD

    friend bool operator==(const GitPlace&, const GitPlace&) = default;

    // The place of the working copy holding folder; nothing outside a repository, or when
    // the nearest ".git" is neither a folder nor a readable pointer file.
    static std::optional<GitPlace> containing(const QString& folder);

    // HEAD's text as (branch, detached commit).
    static std::pair<std::optional<QString>, std::optional<QString>> parseHead(const QString& text);

    // The repository's name from its common git directory: ".../shop/.git" and ".../shop.git"
    // both give "shop".
    static QString repositoryName(const QString& commonDirectory);
};

} // namespace tallix
