#pragma once
// What a write of a file of Tallix's own leaves beside it when it is cut short before its
// rename (a kill, a power cut): the temporary file WholeFile::write made, `.<name>.<id>`.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace tallix::test {

// An id as WholeFile::write names its temporary files with.
inline const QString cutShortID = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// The name a cut-short write of the file named fileName leaves beside it.
inline QString cutShortName(const QString& fileName, const QString& id = cutShortID) {
    return u'.' + fileName + u'.' + id;
}

// Leaves one beside file, holding the start of what was being written; its path, or nothing
// when it could not be made.
inline QString leaveCutShortWrite(const QString& file, const QString& id = cutShortID) {
    const QFileInfo info(file);
    const QString path = info.path() + u'/' + cutShortName(info.fileName(), id);
    QFile written(path);
    const QByteArray bytes("cut sh");
    if (!written.open(QIODevice::WriteOnly) || written.write(bytes) != bytes.size())
        return {};
    return path;
}

} // namespace tallix::test
