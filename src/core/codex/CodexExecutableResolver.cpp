#include "core/codex/CodexExecutableResolver.h"

#include "core/files/OutsideFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix::CodexExecutableResolver {

namespace {

constexpr qint64 kMaxNpmrcBytes = 64 * 1024;

QString home(const QProcessEnvironment& environment) {
    return environment.value(QStringLiteral("HOME"));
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
    const QString homeFolder = home(environment);
    if (homeFolder.isEmpty() || !QDir::isAbsolutePath(homeFolder))
        return std::nullopt;
    const auto npmrc = OutsideFile::read(homeFolder + QStringLiteral("/.npmrc"), kMaxNpmrcBytes);
    if (!npmrc)
        return std::nullopt;
    return npmrcPrefix(*npmrc, environment);
}

QStringList candidates(const QProcessEnvironment& environment) {
    QStringList list;
    const auto add = [&list](const QString& folder) {
        list.append(QDir::cleanPath(folder + QStringLiteral("/codex")));
    };

    if (environment.contains(QStringLiteral("PATH"))) {
        const QStringList entries = environment.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts);
        for (const QString& entry : entries) {
            // A relative entry would depend on whatever folder Tallix happens to run in.
            if (QDir::isAbsolutePath(entry))
                add(entry);
        }
    }
    const QString homeFolder = home(environment);
    if (!homeFolder.isEmpty() && QDir::isAbsolutePath(homeFolder))
        add(homeFolder + QStringLiteral("/.local/bin"));
    add(QStringLiteral("/usr/local/bin"));
    add(QStringLiteral("/usr/bin"));
    if (const auto prefix = npmGlobalPrefix(environment))
        add(*prefix + QStringLiteral("/bin"));
    return list;
}

std::optional<QString> resolve(const QProcessEnvironment& environment,
                               const std::function<bool(const QString&)>& isExecutable) {
    for (const QString& candidate : candidates(environment)) {
        if (isExecutable(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace tallix::CodexExecutableResolver
