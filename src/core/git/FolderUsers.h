#pragma once
// Which running programs are working in a folder: those whose working folder, or a file
// or folder they hold open, is at or inside it. Such a program writes through what it
// holds even after the folder was moved, so a folder they use is not one to delete.
//
// Reads /proc; blocking: call it on the pool.
#include <QList>
#include <QString>

#include <optional>

namespace tallix::FolderUsers {

struct User {
    qint32 id = 0;
    QString name; // the program's short name, as the system keeps it

    friend bool operator==(const User&, const User&) = default;
};

// Only the first this many process ids of the listing are examined.
inline constexpr int maximumProcesses = 32768;
// Only the first this many descriptors of a process are looked at.
inline constexpr int maximumDescriptors = 65536;

// The processes using folder (this program itself never counts), in the listing's order;
// nothing when the folder or the process list cannot be read, or holds more processes than
// the bound (then some could not be looked at). A process this user may not look into
// (another user's) is passed over.
std::optional<QList<User>> find(const QString& folder);

// The distinct names for a failure text: "node", "node, zsh", "a, b, c and 2 more".
QString describe(const QList<User>& users);

} // namespace tallix::FolderUsers
