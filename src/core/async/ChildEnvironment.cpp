#include "core/async/ChildEnvironment.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cstdlib>
#include <optional>

namespace tallix::ChildEnvironment {

namespace {

struct Setting {
    std::optional<QByteArray> found; // as Tallix found it
    QByteArray set;
};

QMutex settingsLock;

// The settings Tallix's environment still holds: one changed since is no longer Tallix's alone.
QHash<QByteArray, Setting>& settings() {
    static QHash<QByteArray, Setting> table;
    table.removeIf([](const QHash<QByteArray, Setting>::iterator setting) {
        const char* now = std::getenv(setting.key().constData());
        return !now || setting->set != now;
    });
    return table;
}

} // namespace

void setForTallixOnly(const QByteArray& name, const QByteArray& value) {
    const QMutexLocker locker(&settingsLock);
    QHash<QByteArray, Setting>& table = settings();
    auto known = table.find(name);
    if (known == table.end()) {
        const char* found = std::getenv(name.constData());
        known = table.insert(name, {found ? std::optional(QByteArray(found)) : std::nullopt, {}});
    }
    known->set = value;
    ::setenv(name.constData(), value.constData(), 1);
}

QProcessEnvironment forChild(QProcessEnvironment environment) {
    const QMutexLocker locker(&settingsLock);
    const QHash<QByteArray, Setting>& table = settings();
    for (auto setting = table.cbegin(); setting != table.cend(); ++setting) {
        const QString name = QString::fromLocal8Bit(setting.key());
        // A value the caller chose for this child is its own.
        if (!environment.contains(name) || environment.value(name) != QString::fromLocal8Bit(setting->set))
            continue;
        if (setting->found)
            environment.insert(name, QString::fromLocal8Bit(*setting->found));
        else
            environment.remove(name);
    }
    return environment;
}

void applyTo(QProcess& process) {
    {
        const QMutexLocker locker(&settingsLock);
        if (settings().isEmpty())
            return;
    }
    const QProcessEnvironment given = process.processEnvironment();
    process.setProcessEnvironment(
        forChild(given.inheritsFromParent() ? QProcessEnvironment::systemEnvironment() : given));
}

} // namespace tallix::ChildEnvironment
