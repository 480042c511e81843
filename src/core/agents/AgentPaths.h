#pragma once
// Path rules and folder listing shared by the agent sources that read other tools' folders.
#include <QString>
#include <QStringList>

namespace tallix::AgentPaths {

// Whether text written by another tool may name one entry inside a folder: not empty,
// not "." or "..", and free of "/" and NUL. Session ids become file names.
bool isSingleComponent(const QString& name);

// The last component of a folder path, trailing slashes aside ("/" stays "/"); empty for
// an empty path.
QString lastComponent(const QString& path);

struct Listing {
    enum class Status {
        listed,
        missing,    // no such folder (or a file stands on its path)
        unreadable, // the folder is there but could not be listed
    };
    Status status = Status::missing;
    QStringList names; // in the order the file system gives, hidden ones included
};

// The folder's entries other than "." and "..". Blocks: call it on the thread pool.
Listing list(const QString& folder);

} // namespace tallix::AgentPaths
