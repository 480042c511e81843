#include "core/git/ProjectIdentity.h"

namespace tallix {

std::optional<ProjectIdentity> ProjectIdentity::fromRemote(const QString& remote) {
    const QString text = remote.trimmed();
    if (text.isEmpty())
        return std::nullopt;

    QString host, path;
    const qsizetype scheme = text.indexOf(QStringLiteral("://"));
    const qsizetype colon = text.indexOf(u':');
    if (scheme >= 0) {
        const QString rest = text.mid(scheme + 3);
        const qsizetype slash = rest.indexOf(u'/');
        host = slash < 0 ? rest : rest.left(slash);
        path = slash < 0 ? QString() : rest.mid(slash);
    } else if (text.startsWith(u'/') || text.startsWith(u'.')) {
        path = text;
    } else if (colon >= 0 && !text.left(colon).contains(u'/')) {
        host = text.left(colon);
        path = u'/' + text.mid(colon + 1);
    } else {
        path = text;
    }

    if (const qsizetype at = host.lastIndexOf(u'@'); at >= 0)
        host = host.mid(at + 1);
    if (const qsizetype port = host.lastIndexOf(u':'); port >= 0)
        host = host.left(port);

    const auto dropTrailingSlashes = [](QString& p) {
        while (p.endsWith(u'/'))
            p.chop(1);
    };
    dropTrailingSlashes(path);
    if (path.endsWith(QStringLiteral(".git"), Qt::CaseInsensitive))
        path.chop(4);
    dropTrailingSlashes(path);

    const QString name = path.section(u'/', -1, -1, QString::SectionSkipEmpty);
    if (name.isEmpty())
        return std::nullopt;
    return ProjectIdentity{host.isEmpty() ? path : (host + path).toLower(), name};
}

} // namespace tallix
