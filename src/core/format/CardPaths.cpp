#include "core/format/CardPaths.h"

namespace tallix::CardPaths {

QString homeAbbreviated(const QString& path, const QString& home) {
    if (home.isEmpty())
        return path;
    // A home given with a trailing "/" would otherwise eat the "/" after the "~".
    QString bare = home;
    while (bare.size() > 1 && bare.endsWith(u'/'))
        bare.chop(1);
    if (path == home || path == bare)
        return QStringLiteral("~");
    const QString prefix = bare.endsWith(u'/') ? bare : bare + u'/';
    if (path.startsWith(prefix))
        return u'~' + path.mid(prefix.size() - 1);
    return path;
}

QString repositoryFolder(const QString& repositoryID) {
    static const QString suffix = QStringLiteral("/.git");
    return repositoryID.endsWith(suffix) ? repositoryID.chopped(suffix.size()) : repositoryID;
}

} // namespace tallix::CardPaths
