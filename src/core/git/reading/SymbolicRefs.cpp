#include "core/git/reading/SymbolicRefs.h"

#include "core/files/OutsideFile.h"
#include "core/git/reading/WorktreeRecords.h"

#include <QFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace tallix::SymbolicRefs {

namespace {

const QString branchPrefix = QStringLiteral("refs/heads/");

// A name git would follow: no component git refuses (empty, from a dot, a lock's), so no name
// leads out of the refs folder.
bool followable(const QString& refname) {
    if (!refname.startsWith(QStringLiteral("refs/")))
        return false;
    for (const QString& part : refname.split(u'/')) {
        if (part.isEmpty() || part.startsWith(u'.') || part.endsWith(QStringLiteral(".lock")))
            return false;
        for (const QChar c : part)
            if (c.unicode() < 0x20 || c == u'\x7f' || c == u':' || c == u'\\')
                return false;
    }
    return true;
}

std::optional<QString> linkTarget(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info{};
    if (::lstat(name.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return std::nullopt;
    QByteArray target(qsizetype(4096), '\0');
    const ssize_t n = ::readlink(name.constData(), target.data(), size_t(target.size()));
    if (n <= 0 || n >= target.size())
        return std::nullopt;
    target.truncate(n);
    return QFile::decodeName(target);
}

// What a ref file at path names when symbolic: a link to a name under refs/ (git's old symbolic
// refs), else the bytes of the file the path leads to, links followed, as git reads them.
std::optional<QString> symbolicAt(const QString& path) {
    if (const std::optional<QString> linked = linkTarget(path); linked && followable(*linked))
        return linked;
    const std::optional<QByteArray> bytes =
        OutsideFile::read(path, WorktreeRecords::maximumFileBytes, OutsideFile::Links::follow);
    return bytes ? referent(*bytes) : std::nullopt;
}

QStringList along(const QString& commonDirectory, std::optional<QString> next) {
    QStringList branches;
    for (int depth = 0; next && depth <= depthLimit; ++depth) {
        if (!next->startsWith(branchPrefix) || !followable(*next))
            break;
        const QString branch = next->mid(branchPrefix.size());
        if (branches.contains(branch))
            break;
        branches.append(branch);
        next = target(commonDirectory, *next);
    }
    return branches;
}

} // namespace

std::optional<QString> referent(const QByteArray& bytes) {
    if (!bytes.startsWith("ref:"))
        return std::nullopt;
    const QByteArray name = bytes.mid(4).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(name);
}

std::optional<QString> target(const QString& commonDirectory, const QString& refname) {
    if (!followable(refname))
        return std::nullopt;
    return symbolicAt(commonDirectory + u'/' + refname);
}

QStringList branchesAlong(const QString& commonDirectory, const QString& first) {
    return along(commonDirectory, first);
}

QStringList branchesOfHead(const QString& commonDirectory, const QString& headFile) {
    return along(commonDirectory, symbolicAt(headFile));
}

} // namespace tallix::SymbolicRefs
