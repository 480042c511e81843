#pragma once
// The one way Tallix writes outside text (folders, branch names) into a command line a
// user may copy into a shell.
#include <QString>

namespace tallix::ShellQuoting {

// Unchanged when non-empty and made only of letters, marks, digits (any script) and
// / . _ - + = : @ %, and not starting with "=" (zsh expands a leading "=word");
// otherwise single-quoted, with each ' written as '\''.
QString quoted(const QString& word);

} // namespace tallix::ShellQuoting
