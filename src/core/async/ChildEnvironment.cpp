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

QHash<QByteArray, Setting>& settings() {
    static QHash<QByteArray, Setting> table;
    return table;
}

} // namespace

void setForTallixOnly(const QByteArray& name, const QByteArray& value) {
    const QMutexLocker locker(&settingsLock);
    auto known = settings().find(name);
    if (known == settings().end()) {
        const char* found = std::getenv(name.constData());
        known = settings().insert(name, {found ? std::optional(QByteArray(found)) : std::nullopt, {}});
    }
    known->set = value;
    ::setenv(name.constData(), value.constData(), 1);
}

void restore(const QByteArray& name) {
    const QMutexLocker locker(&settingsLock);
    const auto known = settings().constFind(name);
    if (known == settings().constEnd())
        return;
    if (known->found)
        ::setenv(name.constData(), known->found->constData(), 1);
    else
        ::unsetenv(name.constData());
    settings().erase(known);
}

QProcessEnvironment forChild(QProcessEnvironment environment) {
    const QMutexLocker locker(&settingsLock);
    for (auto setting = settings().cbegin(); setting != settings().cend(); ++setting) {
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
