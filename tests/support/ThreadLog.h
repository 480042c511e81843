#pragma once
// What happened, in order, written from any thread and read from the test's.
#include <QString>
#include <QStringList>

#include <mutex>

namespace tallix::test {

struct ThreadLog {
    std::mutex mutex;
    QStringList entries;

    void add(const QString& entry) {
        std::lock_guard lock(mutex);
        entries.append(entry);
    }
    QStringList read() {
        std::lock_guard lock(mutex);
        return entries;
    }
};

} // namespace tallix::test
