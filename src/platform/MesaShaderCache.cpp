#include "platform/MesaShaderCache.h"

#include "core/async/ChildEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <sys/statvfs.h>

namespace tallix::MesaShaderCache {

namespace {

std::optional<QByteArray> setVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return QByteArray(value);
}

bool isSet(const Variable& variable, const char* name) {
    const std::optional<QByteArray> value = variable(name);
    return value && !value->isEmpty();
}

// The free room of the disk that holds path, or of its nearest folder that is there.
std::optional<quint64> freeBytesAt(QString path) {
    for (;;) {
        struct statvfs disk{};
        if (::statvfs(QFile::encodeName(path).constData(), &disk) == 0)
            return quint64(disk.f_bavail) * disk.f_frsize;
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return std::nullopt;
        path = parent;
    }
}

} // namespace

QString folder(const Variable& variable) {
    const QString name = QStringLiteral("/mesa_shader_cache");
    for (const char* root : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR", "XDG_CACHE_HOME"})
        if (isSet(variable, root))
            return QFile::decodeName(*variable(root)) + name;
    const std::optional<QByteArray> home = variable("HOME");
    return (home && !home->isEmpty() ? QFile::decodeName(*home) : QDir::homePath()) +
           QStringLiteral("/.cache") + name;
}

QList<std::pair<QByteArray, QByteArray>> settingsFor(std::optional<quint64> freeBytes,
                                                     const Variable& variable) {
    if (isSet(variable, "MESA_SHADER_CACHE_DISABLE") || isSet(variable, "MESA_GLSL_CACHE_DISABLE"))
        return {};
    if (!freeBytes || *freeBytes >= leastFreeBytes)
        return {};
    return {{QByteArrayLiteral("MESA_SHADER_CACHE_DISABLE"), QByteArrayLiteral("true")}};
}

void decideForThisRun() {
    const QString cache = folder(setVariable);
    // Mesa's own: the programs Tallix starts are not told the cache is off.
    for (const auto& [name, value] : settingsFor(freeBytesAt(cache), setVariable))
        ChildEnvironment::setForTallixOnly(name, value);
}

} // namespace tallix::MesaShaderCache
