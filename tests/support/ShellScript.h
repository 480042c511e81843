#pragma once
// Stand-in programs for tests: a shell script the test writes and may run.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace tallix::test {

// Writes "#!/bin/sh" and body to path, runnable by its owner; false when it could not.
inline bool writeShellScript(const QString& path, const QByteArray& body) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\n" + body);
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace tallix::test
