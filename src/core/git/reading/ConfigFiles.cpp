#include "core/git/reading/ConfigFiles.h"

#include "core/files/FileStamp.h"
#include "core/files/OutsideFile.h"
#include "core/git/reading/GitConfigSyntax.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>

#include <algorithm>

namespace tallix {

namespace {

constexpr int maximumConfigFiles = 32;
constexpr qint64 maximumConfigFileBytes = 1024 * 1024;
constexpr qint64 maximumConfigSetBytes = 4 * 1024 * 1024;

// Where git reads an include's value from the file at `from`: a relative path from that
// file's folder, "~/" from HOME. Nothing where Tallix can't tell as git would ("~user/",
// "%(prefix)/", a name that is no text).
std::optional<QString> includedFrom(const QString& from, QByteArray path) {
    if (path.startsWith("%(prefix)/"))
        return std::nullopt;
    if (path.startsWith('~')) {
        if (path.size() > 1 && path[1] != '/')
            return std::nullopt;
        if (!qEnvironmentVariableIsSet("HOME"))
            return std::nullopt;
        path = qgetenv("HOME") + path.mid(1);
    }
    const QString text = QFile::decodeName(path);
    if (QFile::encodeName(text) != path)
        return std::nullopt;
    if (path.startsWith('/'))
        return text;
    return from.left(from.lastIndexOf(u'/') + 1) + text;
}

} // namespace

std::optional<QByteArrayList> ConfigFiles::includePaths(const QByteArray& bytes) {
    QByteArrayList paths;
    const bool read = GitConfigSyntax::walk(bytes, [&paths](GitConfigSyntax::Setting&& setting) {
        // Set without "=": no path, and git reads no file for it. Every condition counts: one
        // false today may come true.
        if (!setting.value || setting.key != "path" ||
            (setting.section != "include" && !setting.section.startsWith("includeif.")))
            return;
        paths.append(setting.value->folded);
        if (setting.value->kept != setting.value->folded)
            paths.append(setting.value->kept);
    });
    if (!read)
        return std::nullopt;
    return paths;
}

ConfigFiles::File ConfigFiles::look(const QString& path, qint64 maximumBytes, QByteArray* bytes) {
    if (!FileStamp::of(path, true).exists)
        return {path, File::Kind::missing, {}};
    std::optional<QByteArray> read = OutsideFile::read(path, maximumBytes, OutsideFile::Links::follow);
    if (!read)
        return {path, File::Kind::unreadable, {}};
    File file{path, File::Kind::read, digestOf(*read)};
    if (bytes)
        *bytes = std::move(*read);
    return file;
}

ConfigFiles ConfigFiles::read(const QStringList& roots) {
    ConfigFiles files;
    QStringList pending = roots;
    QSet<QString> seen;
    qint64 total = 0;
    while (!pending.isEmpty()) {
        const QString path = pending.takeFirst();
        if (seen.contains(path))
            continue;
        seen.insert(path);
        if (files.m_files.size() >= maximumConfigFiles) {
            files.m_files.append({path, File::Kind::unreadable, {}});
            break;
        }
        QByteArray bytes;
        File file = look(path, std::min(maximumConfigFileBytes, maximumConfigSetBytes - total), &bytes);
        total += bytes.size();
        if (file.kind == File::Kind::read) {
            const std::optional<QByteArrayList> included = includePaths(bytes);
            if (!included)
                file.kind = File::Kind::unreadable;
            for (const QByteArray& value : included.value_or(QByteArrayList())) {
                const std::optional<QString> named = includedFrom(path, value);
                if (!named) {
                    files.m_files.append({QFile::decodeName(value), File::Kind::unreadable, {}});
                    continue;
                }
                pending.append(*named);
            }
        }
        files.m_files.append(std::move(file));
    }
    return files;
}

ConfigFiles ConfigFiles::unreadable(const QString& path) {
    ConfigFiles files;
    files.m_files.append({path, File::Kind::unreadable, {}});
    return files;
}

bool ConfigFiles::readable() const {
    return std::none_of(m_files.cbegin(), m_files.cend(),
                        [](const File& file) { return file.kind == File::Kind::unreadable; });
}

bool ConfigFiles::stillHeld() const {
    return std::all_of(m_files.cbegin(), m_files.cend(), [](const File& then) {
        return then.kind != File::Kind::unreadable && look(then.path, maximumConfigFileBytes) == then;
    });
}

QStringList ConfigFiles::paths() const {
    QStringList list;
    for (const File& file : m_files)
        list.append(file.path);
    return list;
}

std::optional<ConfigFiles> ConfigFiles::afterChange(const QString& path, const QByteArray& before,
                                                    const QByteArray& after) const {
    const File was{path, File::Kind::read, before};
    if (!m_files.contains(was))
        return std::nullopt;
    ConfigFiles changed = *this;
    for (File& file : changed.m_files)
        if (file == was)
            file.digest = after;
    return changed;
}

QByteArray ConfigFiles::digestOf(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

ConfigFiles& ConfigFiles::operator+=(const ConfigFiles& other) {
    m_files += other.m_files;
    return *this;
}

} // namespace tallix
