#include "core/git/reading/GitAttributes.h"

#include <cstring>

namespace tallix::GitAttributes {

namespace {

// git's attr.c drops lines this long (since 2.39.1): older ones read them.
constexpr qsizetype longestLine = 2048;
const char* const blank = " \t\r\n";

enum Match { matched = 0, noMatch = 1, abortAll = -1, abortToStarStar = -2, unknown = 2 };

bool isBlank(char c) {
    return c != '\0' && std::strchr(blank, c) != nullptr;
}

bool validName(const QByteArray& name) {
    if (name.isEmpty() || name.front() == '-')
        return false;
    for (const char c : name)
        if (!(c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
              (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

// git's dowild, over NUL-terminated bytes.
int dowild(const uchar* p, const uchar* text, bool pathname) {
    const uchar* pattern = p;
    for (uchar pc; (pc = *p) != '\0'; text++, p++) {
        uchar tc = *text;
        if (tc == '\0' && pc != '*')
            return abortAll;
        switch (pc) {
        case '\\':
            pc = *++p;
            [[fallthrough]];
        default:
            if (tc != pc)
                return noMatch;
            continue;
        case '?':
            if (pathname && tc == '/')
                return noMatch;
            continue;
        case '*': {
            bool matchSlash;
            if (*++p == '*') {
                const uchar* before = p - 2;
                while (*++p == '*') {
                }
                if ((before < pattern || *before == '/') &&
                    (*p == '\0' || *p == '/' || (p[0] == '\\' && p[1] == '/'))) {
                    if (p[0] == '/') {
                        const int rest = dowild(p + 1, text, pathname);
                        if (rest == matched || rest == unknown)
                            return rest;
                    }
                    matchSlash = true;
                } else {
                    matchSlash = false;
                }
            } else {
                matchSlash = !pathname;
            }
            if (*p == '\0') {
                if (!matchSlash && std::strchr(reinterpret_cast<const char*>(text), '/'))
                    return noMatch;
                return matched;
            }
            if (!matchSlash && *p == '/') {
                const char* slash = std::strchr(reinterpret_cast<const char*>(text), '/');
                if (!slash)
                    return noMatch;
                text = reinterpret_cast<const uchar*>(slash);
                break;
            }
            while (true) {
                if (tc == '\0')
                    break;
                const int found = dowild(p, text, pathname);
                if (found == unknown)
                    return unknown;
                if (found != noMatch) {
                    if (!matchSlash || found != abortToStarStar)
                        return found;
                } else if (!matchSlash && tc == '/') {
                    return abortToStarStar;
                }
                tc = *++text;
            }
            return abortAll;
        }
        case '[': {
            pc = *++p;
            if (pc == '^')
                pc = '!';
            const bool negated = pc == '!';
            if (negated)
                pc = *++p;
            uchar previous = 0;
            bool inClass = false;
            do {
                if (!pc)
                    return abortAll;
                if (pc == '\\') {
                    pc = *++p;
                    if (!pc)
                        return abortAll;
                    if (tc == pc)
                        inClass = true;
                } else if (pc == '-' && previous && p[1] && p[1] != ']') {
                    pc = *++p;
                    if (pc == '\\') {
                        pc = *++p;
                        if (!pc)
                            return abortAll;
                    }
                    if (tc <= pc && tc >= previous)
                        inClass = true;
                    pc = 0;
                } else if (pc == '[' && p[1] == ':') {
                    return unknown;
                } else if (tc == pc) {
                    inClass = true;
                }
                previous = pc;
            } while ((pc = *++p) != ']');
            if (inClass == negated || (pathname && tc == '/'))
                return noMatch;
            continue;
        }
        }
    }
    return *text ? noMatch : matched;
}

// attr.c's path_matches for a file (never a folder).
std::optional<bool> matches(const QByteArray& rawPattern, const QByteArray& path, const QByteArray& base) {
    QByteArray pattern = rawPattern;
    if (pattern.endsWith('/'))
        return false; // only folders
    // git stacks a folder's own file only for the paths inside it.
    if (!base.isEmpty() && !path.startsWith(base + '/'))
        return false;
    if (!pattern.contains('/')) {
        const qsizetype slash = path.lastIndexOf('/');
        return wildmatch(pattern, path.mid(slash + 1), false);
    }
    if (pattern.startsWith('/'))
        pattern.remove(0, 1);
    QByteArray name = base.isEmpty() ? path : path.mid(base.size() + 1);
    // dir.c's match_pathname compares the part before the first wildcard apart, so that
    // wildmatch sees what follows as a pattern of its own ("d**/x" reads its "**/" as a
    // folder's).
    qsizetype prefix = 0;
    while (prefix < pattern.size() && !std::strchr("*?[\\", pattern[prefix]))
        ++prefix;
    if (prefix > 0) {
        if (!name.startsWith(pattern.left(prefix)))
            return false;
        pattern.remove(0, prefix);
        name.remove(0, prefix);
        if (pattern.isEmpty() && name.isEmpty())
            return true;
    }
    return wildmatch(pattern, name, true);
}

using Values = QHash<QByteArray, State>;
using Macros = QHash<QByteArray, const File::Line*>;

// attr.c's fill_one: the states of a line, last first, each only where nothing higher set it,
// a macro set to true bringing its own.
void fill(Values& values, const File::Line& line, const Macros& macros, int depth = 0) {
    for (qsizetype i = line.states.size(); i > 0; --i) {
        const auto& [name, state] = line.states[i - 1];
        if (values.contains(name))
            continue;
        values.insert(name, state);
        if (state.kind == State::Kind::set && depth < 64)
            if (const File::Line* macro = macros.value(name))
                fill(values, *macro, macros, depth + 1);
    }
}

const File& builtIn() {
    static const File file = parse("[attr]binary -diff -merge -text\n", true);
    return file;
}

} // namespace

std::optional<bool> wildmatch(const QByteArray& pattern, const QByteArray& text, bool pathname) {
    if (pattern.contains('\0') || text.contains('\0'))
        return std::nullopt;
    const int found = dowild(reinterpret_cast<const uchar*>(pattern.constData()),
                             reinterpret_cast<const uchar*>(text.constData()), pathname);
    if (found == unknown)
        return std::nullopt;
    return found == matched;
}

File parse(const QByteArray& bytes, bool macrosAllowed) {
    File file;
    if (bytes.contains('\0')) {
        file.unsure = true;
        return file;
    }
    QByteArrayList lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.first().startsWith("\xEF\xBB\xBF"))
        lines.first().remove(0, 3);
    for (QByteArray line : std::as_const(lines)) {
        if (line.endsWith('\r'))
            line.chop(1);
        qsizetype at = 0;
        while (at < line.size() && isBlank(line[at]))
            ++at;
        if (at == line.size() || line[at] == '#')
            continue;
        if (line.size() >= longestLine || line[at] == '"') {
            file.unsure = true;
            continue;
        }
        qsizetype end = at;
        while (end < line.size() && !isBlank(line[end]))
            ++end;
        File::Line parsed;
        QByteArray name = line.mid(at, end - at);
        if (name.startsWith("[attr]") && name.size() > 6) {
            if (!macrosAllowed)
                continue;
            parsed.isMacro = true;
            name = name.mid(6);
            if (!validName(name))
                continue;
        } else if (name.startsWith('!')) {
            continue; // negative patterns are ignored
        }
        parsed.pattern = name;
        bool valid = true;
        for (qsizetype next = end; next < line.size();) {
            while (next < line.size() && isBlank(line[next]))
                ++next;
            if (next == line.size())
                break;
            qsizetype wordEnd = next;
            while (wordEnd < line.size() && !isBlank(line[wordEnd]))
                ++wordEnd;
            const QByteArray word = line.mid(next, wordEnd - next);
            next = wordEnd;
            const qsizetype equals = word.indexOf('=');
            QByteArray attribute = equals < 0 ? word : word.left(equals);
            State state;
            if (attribute.startsWith('-') || attribute.startsWith('!')) {
                state.kind = attribute.front() == '-' ? State::Kind::unset : State::Kind::unspecified;
                attribute.remove(0, 1);
            } else if (equals < 0) {
                state.kind = State::Kind::set;
            } else {
                state = {State::Kind::value, word.mid(equals + 1)};
            }
            if (!validName(attribute)) {
                valid = false;
                break;
            }
            parsed.states.append({attribute, state});
        }
        if (valid)
            file.lines.append(std::move(parsed));
    }
    return file;
}

std::optional<QHash<QByteArray, State>> of(const QByteArray& path, const QList<Source>& sources) {
    QList<Source> stack{{&builtIn(), {}}};
    stack += sources;
    Macros macros;
    for (qsizetype s = stack.size(); s > 0; --s) {
        const File& file = *stack[s - 1].file;
        if (file.unsure)
            return std::nullopt;
        for (qsizetype i = file.lines.size(); i > 0; --i)
            if (file.lines[i - 1].isMacro && !macros.contains(file.lines[i - 1].pattern))
                macros.insert(file.lines[i - 1].pattern, &file.lines[i - 1]);
    }
    Values values;
    for (qsizetype s = stack.size(); s > 0; --s) {
        const Source& source = stack[s - 1];
        for (qsizetype i = source.file->lines.size(); i > 0; --i) {
            const File::Line& line = source.file->lines[i - 1];
            if (line.isMacro)
                continue;
            const std::optional<bool> match = matches(line.pattern, path, source.base);
            if (!match)
                return std::nullopt;
            if (*match)
                fill(values, line, macros);
        }
    }
    return values;
}

} // namespace tallix::GitAttributes
