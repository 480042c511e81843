#include "core/git/reading/ConfigFiles.h"

#include "core/files/FileStamp.h"
#include "core/files/OutsideFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>

#include <algorithm>

namespace tallix {

namespace {

constexpr int maximumConfigFiles = 32;
constexpr qint64 maximumConfigFileBytes = 1024 * 1024;
constexpr qint64 maximumConfigSetBytes = 4 * 1024 * 1024;

// Git's own character classes (ASCII alone, and no vertical tab or form feed as space).
bool isConfigSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isConfigAlpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isConfigKeyChar(int c) {
    return isConfigAlpha(c) || (c >= '0' && c <= '9') || c == '-';
}
char asciiLower(int c) {
    return char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

// A config file as git's parser takes it in, one character at a time: "\r\n" reads as "\n",
// and the end of the file as one more "\n" after which eof() holds.
class ConfigStream {
  public:
    explicit ConfigStream(const QByteArray& bytes) : m_bytes(bytes) {}

    // Skips a whole UTF-8 byte order mark; false on a part of one, which git refuses.
    bool skipMark() {
        static const QByteArray mark = "\xEF\xBB\xBF";
        if (m_bytes.startsWith(mark)) {
            m_at = mark.size();
            return true;
        }
        return m_bytes.isEmpty() || m_bytes.front() != mark.front();
    }
    int next() {
        if (m_at >= m_bytes.size()) {
            m_eof = true;
            return '\n';
        }
        int c = uchar(m_bytes[m_at++]);
        if (c == '\r' && m_at < m_bytes.size() && m_bytes[m_at] == '\n') {
            ++m_at;
            c = '\n';
        }
        return c;
    }
    bool eof() const { return m_eof; }

  private:
    const QByteArray& m_bytes;
    qsizetype m_at = 0;
    bool m_eof = false;
};

// After "[": the section's name, lower-cased, and "." and its subsection as written.
std::optional<QByteArray> sectionName(ConfigStream& in) {
    QByteArray name;
    for (;;) {
        int c = in.next();
        if (in.eof())
            return std::nullopt;
        if (c == ']')
            return name.isEmpty() ? std::nullopt : std::optional(name);
        if (isConfigSpace(c)) {
            do {
                if (c == '\n')
                    return std::nullopt;
                c = in.next();
            } while (isConfigSpace(c));
            if (c != '"')
                return std::nullopt;
            name += '.';
            for (;;) {
                c = in.next();
                if (c == '\n')
                    return std::nullopt;
                if (c == '"')
                    break;
                if (c == '\\') {
                    c = in.next();
                    if (c == '\n')
                        return std::nullopt;
                }
                name += char(c);
            }
            return in.next() == ']' ? std::optional(name) : std::nullopt;
        }
        if (!isConfigKeyChar(c) && c != '.')
            return std::nullopt;
        name += asciiLower(c);
    }
}

// After "=": the value, with unquoted whitespace between its parts as git 2.39 reads it (each
// a space) and as later versions do (kept).
std::optional<std::pair<QByteArray, QByteArray>> configValue(ConfigStream& in) {
    bool quoted = false;
    bool comment = false;
    QByteArray spaces; // unquoted, after something: kept only where more follows
    QByteArray folded;
    QByteArray kept;
    for (;;) {
        int c = in.next();
        if (c == '\n') {
            if (quoted)
                return std::nullopt;
            return std::pair{folded, kept};
        }
        if (comment)
            continue;
        if (isConfigSpace(c) && !quoted) {
            if (!kept.isEmpty())
                spaces += char(c);
            continue;
        }
        if (!quoted && (c == ';' || c == '#')) {
            comment = true;
            continue;
        }
        folded += QByteArray(spaces.size(), ' ');
        kept += spaces;
        spaces.clear();
        if (c == '\\') {
            c = in.next();
            switch (c) {
            case '\n':
                continue;
            case 't':
                c = '\t';
                break;
            case 'b':
                c = '\b';
                break;
            case 'n':
                c = '\n';
                break;
            case '\\':
            case '"':
                break;
            default:
                return std::nullopt;
            }
        } else if (c == '"') {
            quoted = !quoted;
            continue;
        }
        folded += char(c);
        kept += char(c);
    }
}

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
    ConfigStream in(bytes);
    if (!in.skipMark())
        return std::nullopt;
    QByteArrayList paths;
    QByteArray section;
    bool comment = false;
    for (;;) {
        int c = in.next();
        if (c == '\n') {
            if (in.eof())
                return paths;
            comment = false;
            continue;
        }
        if (comment || isConfigSpace(c))
            continue;
        if (c == '#' || c == ';') {
            comment = true;
            continue;
        }
        if (c == '[') {
            const std::optional<QByteArray> name = sectionName(in);
            if (!name)
                return std::nullopt;
            section = *name;
            continue;
        }
        if (!isConfigAlpha(c))
            return std::nullopt;
        QByteArray key(1, asciiLower(c));
        for (;;) {
            c = in.next();
            if (in.eof() || !isConfigKeyChar(c))
                break;
            key += asciiLower(c);
        }
        while (c == ' ' || c == '\t')
            c = in.next();
        if (c == '\n')
            continue; // set without "=": no path, and git reads no file for it
        if (c != '=')
            return std::nullopt;
        const std::optional<std::pair<QByteArray, QByteArray>> read = configValue(in);
        if (!read)
            return std::nullopt;
        // Every condition counts: one false today may come true.
        if (key != "path" || (section != "include" && !section.startsWith("includeif.")))
            continue;
        paths.append(read->first);
        if (read->second != read->first)
            paths.append(read->second);
    }
}

ConfigFiles::File ConfigFiles::look(const QString& path, qint64 maximumBytes, QByteArray* bytes) {
    if (!FileStamp::of(path, true).exists)
        return {path, File::Kind::missing, {}};
    std::optional<QByteArray> read = OutsideFile::read(path, maximumBytes, OutsideFile::Links::follow);
    if (!read)
        return {path, File::Kind::unreadable, {}};
    File file{path, File::Kind::read, QCryptographicHash::hash(*read, QCryptographicHash::Sha256)};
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

ConfigFiles& ConfigFiles::operator+=(const ConfigFiles& other) {
    m_files += other.m_files;
    return *this;
}

} // namespace tallix
