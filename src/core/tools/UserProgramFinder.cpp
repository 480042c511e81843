#include "core/tools/UserProgramFinder.h"

#include "core/async/RunOnPool.h"
#include "core/files/OutsideFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <array>

#include <sys/stat.h>
#include <unistd.h>

namespace tallix::UserProgramFinder {

namespace {

constexpr qint64 kMaxNpmrcBytes = 64 * 1024;
constexpr qint64 kMaxNvmAliasBytes = 4 * 1024;
// nvm aliases may name other aliases ("default" -> "lts/*" -> "lts/iron" -> "v20.18.0").
constexpr int kMaxNvmAliasHops = 8;

QString home(const QProcessEnvironment& environment) {
    return environment.value(QStringLiteral("HOME"));
}

// HOME when it can anchor our folders: set and absolute.
std::optional<QString> usableHome(const QProcessEnvironment& environment) {
    const QString folder = home(environment);
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return std::nullopt;
    return QDir::cleanPath(folder);
}

// npm's "${NAME}" replacement; "${NAME?}" tolerates an unset variable. An unset variable
// without "?" makes npm reject the entry, so it yields nothing here.
std::optional<QString> expandVariables(const QString& text, const QProcessEnvironment& environment) {
    static const QRegularExpression pattern(QStringLiteral(R"((\\*)\$\{([^${}?]+)(\?)?\})"));
    QString result;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        result += text.mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        const QString escapes = match.captured(1);
        if (escapes.size() % 2 == 1) {
            // An odd number of backslashes escapes the reference.
            result += escapes.left(escapes.size() / 2) + match.captured(0).mid(escapes.size());
            continue;
        }
        result += escapes.left(escapes.size() / 2);
        const QString name = match.captured(2);
        if (!environment.contains(name)) {
            if (match.captured(3).isEmpty())
                return std::nullopt;
            continue;
        }
        result += environment.value(name);
    }
    result += text.mid(last);
    return result;
}

QString unquoted(QString value) {
    value = value.trimmed();
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        return value.mid(1, value.size() - 2);
    if (value.size() >= 2 && value.startsWith(u'\'') && value.endsWith(u'\''))
        return value.mid(1, value.size() - 2);
    // An unquoted value ends at a comment sign.
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            ++i;
            continue;
        }
        if (value[i] == u';' || value[i] == u'#')
            return value.left(i).trimmed();
    }
    return value;
}

using NodeVersion = std::array<int, 3>;

// "v20.11.0" as nvm names its version folders; nothing for any other name.
std::optional<NodeVersion> parseVersionFolder(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral(R"(^v(\d{1,9})\.(\d{1,9})\.(\d{1,9})$)"));
    const auto match = pattern.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    return NodeVersion{match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()};
}

struct InstalledVersion {
    NodeVersion version;
    QString folder;
};

// Newest first.
QList<InstalledVersion> installedNodeVersions(const QString& nvmDirectory) {
    QList<InstalledVersion> installed;
    const QDir versions(nvmDirectory + QStringLiteral("/versions/node"));
    for (const QString& name : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (const auto version = parseVersionFolder(name))
            installed.append({*version, versions.filePath(name)});
    }
    std::sort(installed.begin(), installed.end(),
              [](const InstalledVersion& a, const InstalledVersion& b) { return a.version > b.version; });
    return installed;
}

// The newest installed version that a full or partial version ("v20", "20.11", "v20.11.0")
// names; "node" and "stable" name the newest of all.
std::optional<QString> matchInstalled(const QString& spec, const QList<InstalledVersion>& installed) {
    if (installed.isEmpty())
        return std::nullopt;
    if (spec == QStringLiteral("node") || spec == QStringLiteral("stable"))
        return installed.constFirst().folder;
    static const QRegularExpression pattern(
        QStringLiteral(R"(^v?(\d{1,9})(?:\.(\d{1,9}))?(?:\.(\d{1,9}))?$)"));
    const auto match = pattern.match(spec);
    if (!match.hasMatch())
        return std::nullopt;
    for (const InstalledVersion& candidate : installed) {
        bool matches = true;
        for (int i = 0; i < 3 && matches; ++i) {
            if (match.hasCaptured(i + 1))
                matches = candidate.version[i] == match.captured(i + 1).toInt();
        }
        if (matches)
            return candidate.folder;
    }
    return std::nullopt;
}

// Alias names are file names below alias/ ("default", "lts/iron", "lts/*"); nothing that
// could climb out of that folder.
bool isAliasName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral(R"(^[A-Za-z0-9_.*+-]+(/[A-Za-z0-9_.*+-]+)*$)"));
    if (!pattern.match(name).hasMatch())
        return false;
    const QStringList parts = name.split(u'/');
    return !parts.contains(QStringLiteral(".")) && !parts.contains(QStringLiteral(".."));
}

std::optional<QString> readAlias(const QString& nvmDirectory, const QString& name) {
    if (!isAliasName(name))
        return std::nullopt;
    const auto bytes = OutsideFile::read(nvmDirectory + QStringLiteral("/alias/") + name, kMaxNvmAliasBytes);
    if (!bytes)
        return std::nullopt;
    const QString text = QString::fromUtf8(*bytes);
    return text.section(u'\n', 0, 0).trimmed();
}

std::optional<QString> nvmDirectory(const QProcessEnvironment& environment) {
    const QString configured = environment.value(QStringLiteral("NVM_DIR"));
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    if (const auto homeFolder = usableHome(environment))
        return *homeFolder + QStringLiteral("/.nvm");
    return std::nullopt;
}

} // namespace

bool isExecutableFile(const QString& path) {
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat info{};
    if (::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return ::access(native.constData(), X_OK) == 0;
}

std::optional<QString> npmrcPrefix(const QByteArray& npmrc, const QProcessEnvironment& environment) {
    std::optional<QString> prefix;
    const QStringList lines =
        QString::fromUtf8(npmrc).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        // Entries after a section header belong to that section, not to npm's top level.
        if (line.startsWith(u'['))
            break;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        if (line.left(equals).trimmed() != QStringLiteral("prefix"))
            continue;
        prefix = unquoted(line.mid(equals + 1)); // the last entry wins, as in npm
    }
    if (!prefix || prefix->isEmpty())
        return std::nullopt;
    auto expanded = expandVariables(*prefix, environment);
    if (!expanded || expanded->isEmpty())
        return std::nullopt;
    QString path = *expanded;
    const QString homeFolder = home(environment);
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/"))) {
        if (homeFolder.isEmpty())
            return std::nullopt;
        path = homeFolder + path.mid(1);
    }
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    return QDir::cleanPath(path);
}

std::optional<QString> npmGlobalPrefix(const QProcessEnvironment& environment) {
    for (const QString& key : environment.keys()) {
        if (key.compare(QStringLiteral("npm_config_prefix"), Qt::CaseInsensitive) != 0)
            continue;
        QString value = environment.value(key);
        if (value.startsWith(QStringLiteral("~/")) && !home(environment).isEmpty())
            value = home(environment) + value.mid(1);
        if (QDir::isAbsolutePath(value))
            return QDir::cleanPath(value);
    }
    const auto homeFolder = usableHome(environment);
    if (!homeFolder)
        return std::nullopt;
    const auto npmrc = OutsideFile::read(*homeFolder + QStringLiteral("/.npmrc"), kMaxNpmrcBytes);
    if (!npmrc)
        return std::nullopt;
    return npmrcPrefix(*npmrc, environment);
}

std::optional<QString> nvmDefaultBinFolder(const QProcessEnvironment& environment) {
    const auto directory = nvmDirectory(environment);
    if (!directory)
        return std::nullopt;
    const QList<InstalledVersion> installed = installedNodeVersions(*directory);
    if (installed.isEmpty())
        return std::nullopt;
    std::optional<QString> spec = readAlias(*directory, QStringLiteral("default"));
    for (int hop = 0; spec && hop < kMaxNvmAliasHops; ++hop) {
        if (const auto folder = matchInstalled(*spec, installed))
            return *folder + QStringLiteral("/bin");
        spec = readAlias(*directory, *spec);
    }
    // No default, or one naming nothing installed (such as "system"): the newest version.
    return installed.constFirst().folder + QStringLiteral("/bin");
}

QStringList installFolders(const QProcessEnvironment& environment) {
    QStringList folders;
    const auto homeFolder = usableHome(environment);
    const auto underHome = [&](const char* relative) {
        if (homeFolder)
            folders.append(*homeFolder + QLatin1Char('/') + QLatin1String(relative));
    };
    underHome(".local/bin");
    folders.append(QStringLiteral("/usr/local/bin"));
    folders.append(QStringLiteral("/usr/bin"));
    if (const auto prefix = npmGlobalPrefix(environment))
        folders.append(*prefix + QStringLiteral("/bin"));
    underHome(".npm-global/bin");
    underHome(".volta/bin");
    underHome(".bun/bin");
    underHome(".local/share/pnpm");
    if (const auto nvm = nvmDefaultBinFolder(environment))
        folders.append(*nvm);
    underHome(".local/share/fnm/aliases/default/bin");
    return folders;
}

QStringList pathFolders(const QProcessEnvironment& environment) {
    QStringList folders;
    const QStringList entries = environment.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        if (QDir::isAbsolutePath(entry))
            folders.append(QDir::cleanPath(entry));
    }
    return folders;
}

QStringList candidates(const QString& program, const QProcessEnvironment& environment,
                       const QStringList& firstFolders) {
    QStringList list;
    for (const QString& folder : firstFolders + installFolders(environment) + pathFolders(environment))
        list.append(QDir::cleanPath(folder + QLatin1Char('/') + program));
    return list;
}

std::optional<QString> find(const QString& program, const QProcessEnvironment& environment,
                            const QStringList& firstFolders,
                            const std::function<bool(const QString&)>& isExecutable) {
    for (const QString& candidate : candidates(program, environment, firstFolders)) {
        if (isExecutable(candidate))
            return candidate;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> findOnPool(QString program, QProcessEnvironment environment,
                                               QStringList firstFolders) {
    co_return co_await runOnPool(
        [program = std::move(program), environment = std::move(environment),
         firstFolders = std::move(firstFolders)] { return find(program, environment, firstFolders); });
}

} // namespace tallix::UserProgramFinder
