#pragma once
// A file descriptor of our own, closed when it goes.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace tallix {

class OwnedFd {
  public:
    explicit OwnedFd(int fd) : m_fd(fd) {}
    ~OwnedFd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    OwnedFd(OwnedFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // What is left to read, to its end or until at least bound bytes are in; nothing with
    // errno set when a read fails.
    std::optional<std::string> readAll(std::size_t bound = std::string().max_size()) const {
        std::string text;
        std::array<char, 16384> buffer;
        while (text.size() < bound) {
            const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return std::nullopt;
            if (n == 0)
                break;
            text.append(buffer.data(), std::size_t(n));
        }
        return text;
    }
    // Closes the one held and takes fd.
    void reset(int fd) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

  private:
    int m_fd;
};

} // namespace tallix
