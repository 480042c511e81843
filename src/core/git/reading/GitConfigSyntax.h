#pragma once
// A config file read as git 2.39's own reader reads it, a character at a time, with git's character
// classes: the one reader behind what Tallix reads of configs itself (the files a config includes,
// a branch's settings). No I/O.
#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <optional>

namespace tallix::GitConfigSyntax {

// Git's own classes, which differ from C's: no form feed or vertical tab is a space, and no byte
// past ASCII is a letter.
inline bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
inline bool isAlpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool isKeyChar(int c) {
    return isAlpha(c) || (c >= '0' && c <= '9') || c == '-';
}
inline char lower(int c) {
    return char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

// A value after '=': git 2.39 reads the unquoted spaces between its words each as a space
// (folded), later versions keep them as written (kept); the two differ only where a tab or a
// carriage return stands there.
struct Value {
    QByteArray folded;
    QByteArray kept;
};

// One setting: its section as git names it (the base in lower case, then '.' and the subsection
// as written but for its backslashes), its key in lower case, its value (nothing for a key with
// no '=', which git reads as true).
struct Setting {
    QByteArray section;
    QByteArray key;
    std::optional<Value> value;
};

// Gives every setting of config in the file's order to each, as git's reader takes them in
// ("\r\n" as one line end, a whole byte order mark at the start skipped); false where git stops
// reading (and then each has been given those before).
bool walk(QByteArrayView config, const std::function<void(Setting&& setting)>& each);

} // namespace tallix::GitConfigSyntax
