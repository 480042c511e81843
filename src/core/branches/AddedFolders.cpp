#include "core/branches/AddedFolders.h"

#include "core/settings/SettingsFile.h"

#include <QSettings>

namespace tallix::AddedFolders {

QStringList fromValue(const QVariant& value) {
    QStringList folders;
    if (value.typeId() == QMetaType::QString) {
        if (!value.toString().isEmpty())
            folders.append(value.toString());
        return folders;
    }
    if (value.typeId() != QMetaType::QStringList && value.typeId() != QMetaType::QVariantList)
        return folders;
    for (const QVariant& element : value.toList()) {
        if (element.typeId() == QMetaType::QString && !element.toString().isEmpty())
            folders.append(element.toString());
    }
    return folders;
}

QStringList read(const QSettings& defaults) {
    return fromValue(defaults.value(QLatin1String(key)));
}

Appended append(QSettings& defaults, const QString& path) {
    QStringList folders = read(defaults);
    if (folders.contains(path))
        return {};
    folders.append(path);
    defaults.setValue(QLatin1String(key), folders);
    // Written now, through the checked writer: a failure leaves the old file whole.
    return {true, SettingsFile::save(defaults)};
}

} // namespace tallix::AddedFolders
