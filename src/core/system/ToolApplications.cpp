#include "core/system/ToolApplications.h"
#include "core/files/OutsideFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tallix::ToolApplications {

namespace {

// Desktop files are a few kilobytes; anything far larger is not one.
constexpr qint64 maxDesktopFileBytes = 64 * 1024;

QStringList absoluteFolders(const QString& list) {
    QStringList folders;
    for (const QString& entry : list.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // A relative entry would resolve against our own working folder.
        if (QDir::isAbsolutePath(entry))
            folders.append(QDir::cleanPath(entry));
    }
    return folders;
}

std::optional<QString> resolveProgram(const QString& program, const QStringList& executableFolders) {
    if (program.isEmpty())
        return std::nullopt;
    if (QDir::isAbsolutePath(program)) {
        const QFileInfo info(program);
        if (info.isFile() && info.isExecutable())
            return program;
        return std::nullopt;
    }
    if (program.contains(QLatin1Char('/')) || executableFolders.isEmpty())
        return std::nullopt;
    const QString found = QStandardPaths::findExecutable(program, executableFolders);
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

// The string-level escapes of desktop-entry values.
QString unescapeValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out.append(QLatin1Char(' '));
            break;
        case 'n':
            out.append(QLatin1Char('\n'));
            break;
        case 't':
            out.append(QLatin1Char('\t'));
            break;
        case 'r':
            out.append(QLatin1Char('\r'));
            break;
        case '\\':
            out.append(QLatin1Char('\\'));
            break;
        default:
            out.append(c);
            out.append(next);
        }
    }
    return out;
}

bool isFieldCode(const QString& argument) {
    static const QStringList codes = {QStringLiteral("%f"), QStringLiteral("%F"), QStringLiteral("%u"),
                                      QStringLiteral("%U"), QStringLiteral("%i"), QStringLiteral("%c"),
                                      QStringLiteral("%k"), QStringLiteral("%d"), QStringLiteral("%D"),
                                      QStringLiteral("%n"), QStringLiteral("%N"), QStringLiteral("%v"),
                                      QStringLiteral("%m")};
    return codes.contains(argument);
}

// We start the application without files or URLs, so every field code expands to nothing.
QString withoutFieldCodes(const QString& argument) {
    QString out;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        const QChar c = argument.at(i);
        if (c == QLatin1Char('%') && i + 1 < argument.size()) {
            const QChar next = argument.at(++i);
            if (next == QLatin1Char('%'))
                out.append(next);
            continue;
        }
        out.append(c);
    }
    return out;
}

std::optional<QByteArray> readDesktopFile(const QString& path) {
    // Links are followed on purpose: packaged applications (Flatpak, Snap) export their
    // desktop files as links. The target must still be a small regular file.
    return OutsideFile::read(path, maxDesktopFileBytes, OutsideFile::Links::follow);
}

} // namespace

SearchPaths SearchPaths::fromEnvironment(const QProcessEnvironment& environment) {
    SearchPaths paths;
    const QString home = environment.value(QStringLiteral("HOME"), QDir::homePath());
    QString dataHome = environment.value(QStringLiteral("XDG_DATA_HOME"));
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = home + QStringLiteral("/.local/share");
    QString dataDirs = environment.value(QStringLiteral("XDG_DATA_DIRS"));
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& folder : QStringList{QDir::cleanPath(dataHome)} + absoluteFolders(dataDirs)) {
        const QString applications = folder + QStringLiteral("/applications");
        if (!paths.applicationFolders.contains(applications))
            paths.applicationFolders.append(applications);
    }
    paths.executableFolders = absoluteFolders(environment.value(QStringLiteral("PATH")));
    return paths;
}

const QList<ToolApplication>& table() {
    static const QList<ToolApplication> applications = {
        {QStringLiteral("com.openai.codex"),
         {QStringLiteral("com.openai.codex.desktop"), QStringLiteral("codex.desktop")},
         {}},
        {QStringLiteral("com.openai.chat"),
         {QStringLiteral("com.openai.chat.desktop"), QStringLiteral("chatgpt.desktop")},
         {}},
        {QStringLiteral("com.anthropic.claudefordesktop"),
         {QStringLiteral("com.anthropic.claudefordesktop.desktop"), QStringLiteral("claude-desktop.desktop")},
         {QStringLiteral("claude-desktop")}},
        {QStringLiteral("com.google.Gemini"), {QStringLiteral("com.google.Gemini.desktop")}, {}},
        {QStringLiteral("com.todesktop.230313mzl4w4u92"),
         {QStringLiteral("cursor.desktop"), QStringLiteral("co.anysphere.cursor.desktop"),
          QStringLiteral("com.todesktop.230313mzl4w4u92.desktop")},
         {QStringLiteral("cursor")}},
        {QStringLiteral("ai.x.grok"), {QStringLiteral("ai.x.grok.desktop")}, {}},
        // Open in Terminal: Debian's chosen terminal, then the ones desktops ship. No desktop
        // files, so the alternative always comes first.
        {terminal,
         {},
         {QStringLiteral("x-terminal-emulator"), QStringLiteral("gnome-terminal"), QStringLiteral("konsole"),
          QStringLiteral("xfce4-terminal"), QStringLiteral("mate-terminal"), QStringLiteral("lxterminal"),
          QStringLiteral("tilix"), QStringLiteral("terminator"), QStringLiteral("alacritty"),
          QStringLiteral("kitty"), QStringLiteral("foot"), QStringLiteral("xterm")}},
    };
    return applications;
}

std::optional<ToolApplication> application(const QString& bundleIdentifier) {
    for (const ToolApplication& app : table()) {
        if (app.bundleIdentifier == bundleIdentifier)
            return app;
    }
    return std::nullopt;
}

std::optional<QStringList> splitExec(const QString& exec) {
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                       QStringLiteral("\"`$\\").contains(exec.at(i + 1))) {
                current.append(exec.at(++i));
            } else {
                current.append(c);
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inArgument = true;
        } else {
            current.append(c);
            inArgument = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArgument)
        arguments.append(current);
    if (arguments.isEmpty())
        return std::nullopt;
    return arguments;
}

std::optional<QStringList> desktopEntryCommand(const QByteArray& contents,
                                               const QStringList& executableFolders) {
    QString type, exec, tryExec;
    bool hidden = false;
    bool inEntry = false;
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (inEntry)
                break; // only the main group counts
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Type"))
            type = value;
        else if (key == QLatin1String("Exec"))
            exec = unescapeValue(value);
        else if (key == QLatin1String("TryExec"))
            tryExec = unescapeValue(value);
        else if (key == QLatin1String("Hidden"))
            hidden = value == QLatin1String("true");
    }
    if (hidden || type != QLatin1String("Application") || exec.isEmpty())
        return std::nullopt;
    if (!tryExec.isEmpty() && !resolveProgram(tryExec, executableFolders))
        return std::nullopt;
    const auto split = splitExec(exec);
    if (!split)
        return std::nullopt;
    QStringList command;
    for (const QString& argument : *split) {
        if (!isFieldCode(argument))
            command.append(withoutFieldCodes(argument));
    }
    if (command.isEmpty())
        return std::nullopt;
    const auto program = resolveProgram(command.first(), executableFolders);
    if (!program)
        return std::nullopt;
    command.first() = *program;
    return command;
}

std::optional<ApplicationLocation> locate(const QString& bundleIdentifier, const SearchPaths& paths) {
    const auto app = application(bundleIdentifier);
    if (!app)
        return std::nullopt;
    for (const QString& desktopId : app->desktopFileIds) {
        for (const QString& folder : paths.applicationFolders) {
            const QString path = folder + QLatin1Char('/') + desktopId;
            if (!QFileInfo::exists(path))
                continue;
            // The first folder holding the id decides, as in XDG: a hidden entry in the
            // user's folder masks the system one.
            const auto contents = readDesktopFile(path);
            if (!contents)
                break;
            if (auto command = desktopEntryCommand(*contents, paths.executableFolders))
                return ApplicationLocation{bundleIdentifier, path, *command};
            break;
        }
    }
    for (const QString& executable : app->executables) {
        if (auto program = resolveProgram(executable, paths.executableFolders))
            return ApplicationLocation{bundleIdentifier, std::nullopt, {*program}};
    }
    return std::nullopt;
}

std::optional<ApplicationLocation> locate(const QString& bundleIdentifier) {
    return locate(bundleIdentifier, SearchPaths::fromEnvironment(QProcessEnvironment::systemEnvironment()));
}

} // namespace tallix::ToolApplications
