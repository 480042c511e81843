#pragma once
// One entry of the board's project filter.
#include <QHashFunctions>
#include <QString>

namespace tallix {

struct ProjectChoice {
    QString id;   // the project key, or the repository id of a repository without a project
    QString name; // the project name, or the repository name

    friend bool operator==(const ProjectChoice&, const ProjectChoice&) = default;
};

inline size_t qHash(const ProjectChoice& choice, size_t seed = 0) {
    return qHashMulti(seed, choice.id, choice.name);
}

} // namespace tallix
