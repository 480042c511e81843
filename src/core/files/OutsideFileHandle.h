#pragma once
// An outside file held open so that parts of it can be read: the end of a growing log,
// or windows searched from the end backwards. Opened as OutsideFile::read opens (regular
// files only, never blocking on a FIFO or device, links refused unless asked), and every
// read comes from that one open file, so a file replaced meanwhile is never mixed with it.
#include "core/files/OutsideFile.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tallix {

class OutsideFileHandle {
  public:
    // What identifies the file's content as it was at open.
    struct Status {
        qint64 size = 0;
        qint64 modifiedNs = 0; // modification time, nanoseconds since 1970
        quint64 device = 0;
        quint64 inode = 0;

        friend bool operator==(const Status&, const Status&) = default;
    };

    static std::optional<OutsideFileHandle> open(const QString& path,
                                                 OutsideFile::Links links = OutsideFile::Links::refuse);
    // A folder held open (links followed), for openIn.
    static std::optional<OutsideFileHandle> openFolder(const QString& path);
    // The file `name` (one path component) in the folder, opened as open() does; each
    // open spares the walk down the folder's path, which counts in a folder of many files.
    static std::optional<OutsideFileHandle> openIn(const OutsideFileHandle& folder, const char* name,
                                                   OutsideFile::Links links = OutsideFile::Links::refuse);

    OutsideFileHandle(OutsideFileHandle&& other) noexcept;
    OutsideFileHandle& operator=(OutsideFileHandle&& other) noexcept;
    OutsideFileHandle(const OutsideFileHandle&) = delete;
    OutsideFileHandle& operator=(const OutsideFileHandle&) = delete;
    ~OutsideFileHandle();

    // As at open; the file may have grown since.
    const Status& status() const { return m_status; }

    // At most maxBytes from offset, fewer where the file ends; nullopt when it cannot be read.
    std::optional<QByteArray> read(qint64 offset, qint64 maxBytes) const;

  private:
    OutsideFileHandle(int fd, Status status) : m_fd(fd), m_status(status) {}
    static std::optional<OutsideFileHandle> opened(int fd, bool folder);

    int m_fd = -1;
    Status m_status;
};

} // namespace tallix
