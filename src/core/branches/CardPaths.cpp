#include "core/branches/CardPaths.h"

namespace tallix::CardPaths {

QString homeAbbreviated(const QString& path, const QString& home) {
    if (home.isEmpty())
        return path;
    const QString prefix = home.endsWith(u'/') ? home : home + u'/';
    if (path == home || path.startsWith(prefix))
        return u'~' + path.mid(home.size());
    return path;
}

QString repositoryFolder(const QString& repositoryID) {
    static const QString suffix = QStringLiteral("/.git");
    return repositoryID.endsWith(suffix) ? repositoryID.chopped(suffix.size()) : repositoryID;
}

} // namespace tallix::CardPaths
