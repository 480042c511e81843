#pragma once
// A file git has seen, made to look changed to it without changing what it holds.
#include <QDateTime>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace tallix::test {

// Another modification time, the same size: git's status reads the file again (and runs any
// filter its attributes name on it) and would rewrite its index.
inline void makeGitReadAgain(const QString& path,
                             const QDateTime& when = QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC)) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime)) << path.toStdString();
}

} // namespace tallix::test
