#pragma once
// Git's attributes files read as git reads them, and the attributes they give a path: the
// patterns matched as git's wildmatch does (case kept: Tallix's git runs with
// core.ignoreCase off), macros expanded, the lines weighed in git's order. What Tallix does
// not read exactly as git (a quoted pattern, a line git may drop as too long, a bracket class
// by name, a NUL) leaves the file unsure: no attribute it could give is told.
#include <QByteArray>
#include <QHash>
#include <QList>

#include <optional>
#include <utility>

namespace tallix::GitAttributes {

struct State {
    enum class Kind { set, unset, unspecified, value };
    Kind kind = Kind::unspecified;
    QByteArray value; // for Kind::value

    friend bool operator==(const State&, const State&) = default;
};

struct File {
    struct Line {
        QByteArray pattern; // the macro's name for a macro
        bool isMacro = false;
        QList<std::pair<QByteArray, State>> states;
    };
    QList<Line> lines;
    bool unsure = false;
};

// An attributes file's bytes; macros are kept only where allowed (not in a folder's own
// .gitattributes below the top), as git drops them there.
File parse(const QByteArray& bytes, bool macrosAllowed);

// One file of the stack with the folder its patterns are relative to ("" for the top, no
// trailing slash).
struct Source {
    const File* file = nullptr;
    QByteArray base;
};

// The attributes of path (relative to the top, a file's) from sources in git's order, lowest
// first: the built-in macros come before them. None when an unsure file could give one.
std::optional<QHash<QByteArray, State>> of(const QByteArray& path, const QList<Source>& sources);

// git's wildmatch: 1 a match, 0 none, nothing where Tallix can't tell (a class by name).
std::optional<bool> wildmatch(const QByteArray& pattern, const QByteArray& text, bool pathname);

} // namespace tallix::GitAttributes
