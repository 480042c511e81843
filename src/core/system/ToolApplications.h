#pragma once
// The AI tools' desktop applications on Linux, keyed by the bundle identifiers of the tool
// table. An application counts as installed when one of its desktop files is in an XDG
// applications folder, or else one of its executables is on PATH.
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace tallix {

// Where an installed application was found and the command that starts it.
struct ApplicationLocation {
    QString bundleIdentifier;
    std::optional<QString> desktopFilePath;
    QStringList command; // program, then arguments

    friend bool operator==(const ApplicationLocation&, const ApplicationLocation&) = default;
};

struct ToolApplication {
    QString bundleIdentifier;
    QStringList desktopFileIds;
    // Only programs that open a window: the tools' command-line programs are never listed,
    // since starting them without a terminal would show nothing.
    QStringList executables;
};

namespace ToolApplications {

struct SearchPaths {
    QStringList applicationFolders; // each an ".../applications" folder, in XDG order
    QStringList executableFolders;  // PATH

    static SearchPaths fromEnvironment(const QProcessEnvironment& environment);
};

// The terminal that "Open in Terminal" starts, under the bundle identifier the Parts name.
inline const QString terminal = QStringLiteral("com.apple.Terminal");

const QList<ToolApplication>& table();
std::optional<ToolApplication> application(const QString& bundleIdentifier);

// The first desktop file (by id order, then folder order), else the first executable.
std::optional<ApplicationLocation> locate(const QString& bundleIdentifier, const SearchPaths& paths);
// The same over the process environment.
std::optional<ApplicationLocation> locate(const QString& bundleIdentifier);

// The command of a desktop file's text: its [Desktop Entry] Exec line with the field codes
// dropped. Nothing for a hidden entry, a non-application, a TryExec or program not found, or
// an Exec line that does not parse.
std::optional<QStringList> desktopEntryCommand(const QByteArray& contents,
                                               const QStringList& executableFolders);

// Splits an Exec value into arguments under the desktop-entry quoting rules.
std::optional<QStringList> splitExec(const QString& exec);

} // namespace ToolApplications

} // namespace tallix
