#include "core/git/reading/GitConfigSyntax.h"

#include <string>
#include <utility>

namespace tallix::GitConfigSyntax {

namespace {

// The config as git's reader takes it, a character at a time: "\r\n" is one '\n', and the end
// of the file reads as a last '\n' (and again at every later call).
class Source {
  public:
    explicit Source(QByteArrayView bytes) : m_bytes(bytes) {}

    int next() {
        if (m_at >= m_bytes.size()) {
            m_ended = true;
            return '\n';
        }
        int c = uchar(m_bytes[m_at++]);
        if (c == '\r' && m_at < m_bytes.size() && m_bytes[m_at] == '\n') {
            ++m_at;
            c = '\n';
        }
        return c;
    }
    bool ended() const { return m_ended; }

  private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    bool m_ended = false;
};

// A value after '=', up to its line's end (or its continued lines'); nothing where git stops.
// Its bytes are gathered in buffers kept for the thread: a config of thousands of sections has
// thousands of values, each longer than a string holds without one.
std::optional<Value> parseValue(Source& source) {
    thread_local std::string folded;
    thread_local std::string apart;  // as kept, once it differs from folded
    thread_local std::string spaces; // unquoted, after something: kept only where more follows
    folded.clear();
    apart.clear();
    spaces.clear();
    bool differs = false;
    bool quoted = false;
    bool comment = false;
    const auto append = [&](char c) {
        folded.push_back(c);
        if (differs)
            apart.push_back(c);
    };
    for (;;) {
        int c = source.next();
        if (c == '\n') {
            if (quoted)
                return std::nullopt;
            const QByteArray value(folded.data(), qsizetype(folded.size()));
            return Value{value, differs ? QByteArray(apart.data(), qsizetype(apart.size())) : value};
        }
        if (comment)
            continue;
        if (isSpace(c) && !quoted) {
            if (!folded.empty())
                spaces.push_back(char(c));
            continue;
        }
        if (!quoted && (c == ';' || c == '#')) {
            comment = true;
            continue;
        }
        if (!spaces.empty()) {
            if (!differs && spaces.find_first_not_of(' ') != std::string::npos) {
                differs = true;
                apart = folded;
            }
            folded.append(spaces.size(), ' ');
            if (differs)
                apart += spaces;
            spaces.clear();
        }
        if (c == '\\') {
            c = source.next();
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
        append(char(c));
    }
}

// A key, its first letter read as first, and its value, if it has '='.
bool parseSetting(Source& source, char first, Setting& setting) {
    int c = 0;
    thread_local std::string key;
    key.assign(1, first);
    for (;;) {
        c = source.next();
        if (source.ended() || !isKeyChar(c))
            break;
        key.push_back(lower(c));
    }
    setting.key = QByteArray(key.data(), qsizetype(key.size()));
    while (c == ' ' || c == '\t')
        c = source.next();
    if (c == '\n')
        return true;
    if (c != '=')
        return false;
    setting.value = parseValue(source);
    return setting.value.has_value();
}

// `[base "subsection"]` past the base: the subsection kept as written but for its backslashes.
bool parseSubsection(Source& source, std::string& section, int c) {
    do {
        if (c == '\n')
            return false;
        c = source.next();
    } while (isSpace(c));
    if (c != '"')
        return false;
    section.push_back('.');
    for (;;) {
        c = source.next();
        if (c == '\n')
            return false;
        if (c == '"')
            break;
        if (c == '\\') {
            c = source.next();
            if (c == '\n')
                return false;
        }
        section.push_back(char(c));
    }
    return source.next() == ']';
}

// A section's header past its '[': `[base]`, `[base "subsection"]`, or the old `[base.sub]`,
// which git reads in lower case whole.
bool parseHeader(Source& source, std::string& section) {
    for (;;) {
        const int c = source.next();
        if (source.ended())
            return false;
        if (c == ']')
            return !section.empty();
        if (isSpace(c))
            return parseSubsection(source, section, c);
        if (!isKeyChar(c) && c != '.')
            return false;
        section.push_back(lower(c));
    }
}

} // namespace

bool walk(QByteArrayView config, const std::function<void(Setting&& setting)>& each) {
    static constexpr uchar byteOrderMark[] = {0xef, 0xbb, 0xbf};
    Source source(config);
    QByteArray section;
    int markAt = 0; // of the byte order mark git skips at the start; -1 once past it
    bool comment = false;
    for (;;) {
        const int c = source.next();
        if (markAt >= 0 && markAt < 3) {
            if (c == byteOrderMark[markAt]) {
                ++markAt;
                continue;
            }
            if (markAt > 0)
                return false;
            markAt = -1;
        }
        if (c == '\n') {
            if (source.ended())
                return true;
            comment = false;
            continue;
        }
        if (comment || isSpace(c))
            continue;
        if (c == '#' || c == ';') {
            comment = true;
            continue;
        }
        if (c == '[') {
            std::string name;
            if (!parseHeader(source, name))
                return false;
            section = QByteArray::fromStdString(name);
            continue;
        }
        if (!isAlpha(c))
            return false;
        Setting setting{section, {}, std::nullopt};
        if (!parseSetting(source, lower(c), setting))
            return false;
        each(std::move(setting));
    }
}

} // namespace tallix::GitConfigSyntax
