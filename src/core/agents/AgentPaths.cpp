#include "core/agents/AgentPaths.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace tallix::AgentPaths {

bool isSingleComponent(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(QChar(0));
}

QString lastComponent(const QString& path) {
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    const QString trimmed = path.left(end);
    if (trimmed == u"/")
        return trimmed;
    return trimmed.section(u'/', -1);
}

Listing list(const QString& folder) {
    Listing listing;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        listing.status =
            errno == ENOENT || errno == ENOTDIR ? Listing::Status::missing : Listing::Status::unreadable;
        return listing;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            // A listing cut short is no listing: what is missing from it would count as gone.
            listing.status = errno == 0 ? Listing::Status::listed : Listing::Status::unreadable;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        listing.names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    if (listing.status != Listing::Status::listed)
        listing.names.clear();
    return listing;
}

} // namespace tallix::AgentPaths
