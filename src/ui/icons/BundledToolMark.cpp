#include "ui/icons/BundledToolMark.h"
#include "core/files/OutsideFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace tallix {

const QString BundledToolMark::resourceFolder = QStringLiteral(":/ToolMarks");

BundledToolMark::BundledToolMark(std::function<QProcessEnvironment()> environment, QString resources)
    : m_environment(std::move(environment)), m_resources(std::move(resources)) {}

BundledToolMark& BundledToolMark::shared() {
    static BundledToolMark marks;
    return marks;
}

std::optional<QString> BundledToolMark::fileName(const AIToolID& id) {
    if (id == AIToolID::claude() || id == AIToolID::cursor() || id == AIToolID::grok())
        return id.rawValue + QStringLiteral(".png");
    return std::nullopt;
}

QStringList BundledToolMark::searchDirectories(const QProcessEnvironment& environment,
                                               const QString& resources) {
    QStringList folders;
    const QString custom = environment.value(QStringLiteral("TALLIX_TOOL_MARKS_DIR"));
    if (!custom.isEmpty())
        folders.append(custom);
    if (!resources.isEmpty())
        folders.append(resources);
    return folders;
}

std::optional<QImage> BundledToolMark::image(const AIToolID& id) {
    {
        QMutexLocker locker(&m_lock);
        const auto found = m_cache.constFind(id.rawValue);
        if (found != m_cache.cend())
            return *found;
    }
    // Loaded outside the lock: two first requests may both load; either result is the same.
    std::optional<QImage> loaded = load(id);
    QMutexLocker locker(&m_lock);
    m_cache.insert(id.rawValue, loaded);
    return loaded;
}

std::optional<QImage> BundledToolMark::load(const AIToolID& id) const {
    const auto name = fileName(id);
    if (!name)
        return std::nullopt;
    for (const QString& folder : searchDirectories(m_environment(), m_resources)) {
        const QString path = QDir(folder).filePath(*name);
        const bool isResource = path.startsWith(QLatin1Char(':'));
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            continue;
        // The first folder holding the file decides, even when its picture does not load.
        std::optional<QByteArray> bytes;
        if (isResource) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                bytes = file.read(maxFileBytes + 1);
        } else {
            // The folder is the user's to name, but what sits in it is read as outside input.
            bytes = OutsideFile::read(path, maxFileBytes);
        }
        if (!bytes || bytes->size() > maxFileBytes)
            return std::nullopt;
        QImage picture = QImage::fromData(*bytes);
        if (picture.isNull())
            return std::nullopt;
        return picture;
    }
    return std::nullopt;
}

} // namespace tallix
