#pragma once
// One stage of a child-process pipeline: a program and its argument list, never a shell line.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallix {

struct ShellCommand {
    QString executable; // absolute path
    QStringList arguments;
    std::optional<QString> directory;               // none: Tallix's own working folder
    std::optional<QProcessEnvironment> environment; // none: Tallix's own environment
    // Written to the first stage, then closed; none: it reads /dev/null. Ignored on later stages.
    std::optional<QByteArray> standardInput;

    friend bool operator==(const ShellCommand&, const ShellCommand&) = default;
};

} // namespace tallix
