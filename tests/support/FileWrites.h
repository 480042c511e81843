#pragma once
// Counts the whole writes of a file (a rename onto its name, or a write in place closed), from the
// kernel's notes on its folder, which queue until read: what ran before a take() is all counted.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

namespace tallix::test {

class FileWrites {
  public:
    explicit FileWrites(const QString& file) : m_name(QFile::encodeName(QFileInfo(file).fileName())) {
        QDir().mkpath(QFileInfo(file).path());
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(file).path()).constData(),
                              IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~FileWrites() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileWrites(const FileWrites&) = delete;
    FileWrites& operator=(const FileWrites&) = delete;

    // The writes since the last call; -1 when the kernel can't tell.
    qint64 take() {
        if (m_fd < 0)
            return -1;
        qint64 count = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t got; (got = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_Q_OVERFLOW)
                    return -1;
                if (event->len > 0 && m_name == event->name)
                    ++count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        return count;
    }

  private:
    QByteArray m_name;
    int m_fd = -1;
};

} // namespace tallix::test
