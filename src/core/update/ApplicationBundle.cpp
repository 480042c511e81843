#include "core/update/ApplicationBundle.h"

#include "core/files/OutsideFile.h"
#include "core/update/FolderExchange.h"
#include "core/update/UpdateText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

namespace tallix {

namespace {
constexpr qint64 maximumInfoBytes = 64 * 1024;
}

ApplicationBundle ApplicationBundle::main() {
    const QString executableFolder = QCoreApplication::applicationDirPath();
    const QFileInfo folder(executableFolder);
    if (folder.fileName() == QStringLiteral("bin")) {
        const QString parent = QFileInfo(folder.absolutePath()).absoluteFilePath();
        if (hasApplicationExtension(parent))
            return at(parent);
    }
    return ApplicationBundle{executableFolder, builtInInfo()};
}

ApplicationBundle ApplicationBundle::at(const QString& path) {
    ApplicationBundle bundle{QDir::cleanPath(path), {}};
    const std::optional<QByteArray> bytes =
        OutsideFile::read(QDir(bundle.path).filePath(infoFileName), maximumInfoBytes);
    if (!bytes)
        return bundle;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error == QJsonParseError::NoError && document.isObject())
        bundle.info = document.object();
    return bundle;
}

QJsonObject ApplicationBundle::builtInInfo() {
    return QJsonObject{{identifierKey, bundleIdentifier},
                       {versionKey, QStringLiteral(TALLIX_VERSION)},
                       {buildKey, QStringLiteral(TALLIX_BUILD_NUMBER)},
                       {executableKey, QStringLiteral("tallix")}};
}

std::optional<QString> ApplicationBundle::string(const QString& key) const {
    const QJsonValue value = info.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> ApplicationBundle::buildNumber() const {
    const std::optional<QString> text = string(buildKey);
    return text ? UpdateText::wholeNumber(*text) : std::nullopt;
}

std::optional<QString> ApplicationBundle::executablePath() const {
    const std::optional<QString> name = string(executableKey);
    // A name with a slash (or "..") would point out of the bundle.
    if (!name || name->isEmpty() || name->contains(QLatin1Char('/')) || *name == QStringLiteral(".") ||
        *name == QStringLiteral(".."))
        return std::nullopt;
    return QDir(path).filePath(QStringLiteral("bin/") + *name);
}

QString ApplicationBundle::installFolder() {
    return QDir(QDir::homePath()).filePath(QStringLiteral(".local/opt"));
}

QString ApplicationBundle::exchangeToolPath() const {
    return QDir(path).filePath(QStringLiteral("bin/") + QLatin1String(FolderExchange::toolName));
}

bool ApplicationBundle::hasApplicationExtension(const QString& path) {
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && name.mid(dot + 1) == QStringLiteral("app");
}

} // namespace tallix
