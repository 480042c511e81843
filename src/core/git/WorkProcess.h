#pragma once
// A running process and the folder it works in, as the process scanner reads it.
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tallix {

struct WorkProcess {
    qint32 id = 0; // the process id; identifies the record
    QString name;
    QString folder; // its current working folder
    quint64 memoryBytes = 0;
    std::optional<QDateTime> startedAt; // none when it could not be read
    QList<int> ports;                   // TCP ports it listens on; empty when none or not asked
    std::optional<QString> executablePath;

    friend bool operator==(const WorkProcess&, const WorkProcess&) = default;
};

} // namespace tallix
