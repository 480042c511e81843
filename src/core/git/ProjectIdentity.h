#pragma once
// The project a repository belongs to, read from its origin remote, so clones of one
// project are grouped together.
#include <QHashFunctions>
#include <QString>

#include <optional>

namespace tallix {

struct ProjectIdentity {
    QString key;  // lower-cased host and path, or a local remote's path as written
    QString name; // the remote's last path component without ".git", case kept

    // Scheme ("https://u@host:443/Team/App.git"), scp ("git@host:Team/App.git") and local
    // ("/srv/git/App.git") forms; nothing for an empty remote or one without a path.
    static std::optional<ProjectIdentity> fromRemote(const QString& remote);

    friend bool operator==(const ProjectIdentity&, const ProjectIdentity&) = default;
};

inline size_t qHash(const ProjectIdentity& identity, size_t seed = 0) {
    return qHashMulti(seed, identity.key, identity.name);
}

} // namespace tallix
