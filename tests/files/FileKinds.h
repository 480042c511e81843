#pragma once
// Files for the file tests: one written or read in a line, a folder's names, and a folder holding
// each kind of entry a reader must tell apart.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tallix::test {

inline void write(const QString& path, const QByteArray& bytes,
                  QIODevice::OpenMode mode = QIODevice::WriteOnly) {
    QFile file(path);
    ASSERT_TRUE(file.open(mode));
    file.write(bytes);
}

inline QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every name in folder, hidden ones too.
inline QStringList names(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A ten-byte regular file "0123456789", a link to it and a FIFO, in a folder of their own.
struct FileKinds {
    QTemporaryDir dir;
    QString plain = dir.filePath(QStringLiteral("plain"));
    QString link = dir.filePath(QStringLiteral("link"));
    QString fifo = dir.filePath(QStringLiteral("fifo"));
    QString missing = dir.filePath(QStringLiteral("missing"));

    // Under ASSERT_NO_FATAL_FAILURE.
    void make() {
        ASSERT_TRUE(dir.isValid());
        write(plain, "0123456789");
        ASSERT_TRUE(QFile::link(plain, link));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    }
};

} // namespace tallix::test
