#pragma once
// The running program as an installed app. A packaged Tallix is a folder "Tallix.app" holding
// bin/tallix and Info.json (identifier, version, build, executable and, optionally, the
// update manifest addresses); run from anywhere else it is a development run, which the
// build's own settings describe instead.
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tallix {

struct ApplicationBundle {
    static inline const QString bundleIdentifier = QStringLiteral("com.kestovar.tallix");
    static inline const QString infoFileName = QStringLiteral("Info.json");
    // Info.json's keys, named as on the other platforms Tallix ships on.
    static inline const QString identifierKey = QStringLiteral("CFBundleIdentifier");
    static inline const QString versionKey = QStringLiteral("CFBundleShortVersionString");
    static inline const QString buildKey = QStringLiteral("CFBundleVersion");
    static inline const QString executableKey = QStringLiteral("CFBundleExecutable");
    static inline const QString manifestURLsKey = QStringLiteral("UpdateManifestURLs");
    static inline const QString manifestURLKey = QStringLiteral("UpdateManifestURL");

    // The bundle folder: "…/Tallix.app" when packaged, the executable's folder otherwise.
    QString path;
    // Info.json's properties; empty when it is missing or not a JSON object.
    QJsonObject info;
    // The release notes of this build, read as a whole.
    QString releaseNotesFile = QStringLiteral(":/ReleaseNotes.json");

    // The bundle of the running executable: the folder above its "bin" folder when that
    // folder's extension is "app"; otherwise a development run at the executable's folder
    // with the build's own properties.
    static ApplicationBundle main();
    // The bundle folder at path with its Info.json (a regular file, not a link, at most 64 KiB).
    static ApplicationBundle at(const QString& path);
    // The properties this build was configured with.
    static QJsonObject builtInInfo();

    // The property's text, when it is one.
    std::optional<QString> string(const QString& key) const;
    // CFBundleVersion as a whole number (an optional sign allowed), when it is one.
    std::optional<qint64> buildNumber() const;
    // The executable named by the properties, when it is a plain file name in "bin".
    std::optional<QString> executablePath() const;

    // Where install.sh puts Tallix.app: ~/.local/opt.
    static QString installFolder();
    // The helper that swaps a new build in (tallix-swap in "bin").
    QString exchangeToolPath() const;

    // The last path component ends in ".app" (and is more than that).
    static bool hasApplicationExtension(const QString& path);
    bool isPackaged() const { return hasApplicationExtension(path); }
};

} // namespace tallix
