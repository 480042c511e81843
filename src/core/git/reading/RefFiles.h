#pragma once
// A ref's object name as git's files hold it, read with no git run: its loose file, else its line
// in packed-refs. For a look that must come right before a step, with nothing between.
#include <QString>

#include <optional>

namespace tallix::RefFiles {

struct Value {
    bool known = false;                // false: the files can't tell (unreadable, symbolic, reftable)
    std::optional<QString> objectName; // none: no such ref
    friend bool operator==(const Value&, const Value&) = default;
};

// refname: a full name ("refs/heads/x") git would take. Blocking: a small read, and packed-refs.
Value of(const QString& commonDirectory, const QString& refname);

} // namespace tallix::RefFiles
