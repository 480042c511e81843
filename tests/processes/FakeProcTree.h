#pragma once
// A folder laid out like /proc, for scans whose every answer the test decides.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <unistd.h>

namespace tallix::test {

struct FakeProcess {
    QString cwd; // target of the cwd link; a folder under the tree's work folder unless absolute
    std::optional<QString> exe;
    std::optional<QByteArray> stat;
    std::optional<QByteArray> status;
    std::optional<QByteArray> statm;
    std::optional<QByteArray> comm;
    QStringList descriptors; // targets of fd/0, fd/1, ...
};

// A process that leads its own group and, unless another is given, its own session.
inline QByteArray statLine(qint32 id, const char* name, qint32 parent, quint64 startTicks,
                           std::optional<qint32> session = std::nullopt) {
    return QStringLiteral("%1 (%2) S %3 %1 %5 0 -1 4194560 1 0 0 0 0 0 0 0 20 0 1 0 %4 1000 10 0\n")
        .arg(id)
        .arg(QString::fromUtf8(name))
        .arg(parent)
        .arg(startTicks)
        .arg(session.value_or(id))
        .toUtf8();
}

// A link holding exactly target (Qt may make a relative target absolute).
inline bool makeLink(const QString& target, const QString& link) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

class FakeProcTree {
  public:
    FakeProcTree() {
        EXPECT_TRUE(m_dir.isValid());
        QDir().mkpath(root());
        QDir().mkpath(work());
    }

    QString root() const { return m_dir.path() + QStringLiteral("/proc"); }
    // Where the fake processes' folders live.
    QString work() const { return m_dir.path() + QStringLiteral("/work"); }

    void write(const QString& relative, const QByteArray& content) {
        const QString path = root() + u'/' + relative;
        QDir().mkpath(path.section(u'/', 0, -2));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(content);
    }

    void add(qint32 id, const FakeProcess& process) {
        const QString folder = root() + u'/' + QString::number(id);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString cwd = process.cwd.startsWith(u'/') ? process.cwd : work() + u'/' + process.cwd;
        if (!process.cwd.startsWith(u'/'))
            QDir().mkpath(cwd);
        ASSERT_TRUE(makeLink(cwd, folder + QStringLiteral("/cwd")));
        if (process.exe)
            ASSERT_TRUE(makeLink(*process.exe, folder + QStringLiteral("/exe")));
        const auto put = [&](const char* name, const std::optional<QByteArray>& content) {
            if (content)
                write(QString::number(id) + u'/' + QLatin1String(name), *content);
        };
        put("stat", process.stat);
        put("status", process.status);
        put("statm", process.statm);
        put("comm", process.comm);
        if (!process.descriptors.isEmpty()) {
            QDir().mkpath(folder + QStringLiteral("/fd"));
            for (int fd = 0; fd < process.descriptors.size(); ++fd)
                ASSERT_TRUE(makeLink(process.descriptors[fd], folder + QStringLiteral("/fd/%1").arg(fd)));
        }
    }

  private:
    QTemporaryDir m_dir;
};

} // namespace tallix::test
