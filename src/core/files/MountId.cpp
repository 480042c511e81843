#include "core/files/MountId.h"

#include "core/files/OwnedFd.h"

#include <array>
#include <charconv>
#include <string>
#include <string_view>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix::MountId {

namespace {

// The mount is the kernel's own knowledge: nothing to ask a filesystem that may not answer.
std::optional<quint64> mountFromStatx(int fd) {
    struct statx info{};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_MNT_ID, &info) == 0 &&
        (info.stx_mask & STATX_MNT_ID) != 0)
        return info.stx_mnt_id;
    return std::nullopt;
}

std::optional<quint64> mountFromFileHandle(int fd) {
    struct {
        file_handle handle;
        unsigned char bytes[MAX_HANDLE_SZ];
    } handle{};
    handle.handle.handle_bytes = MAX_HANDLE_SZ;
    int mount = -1;
    if (::name_to_handle_at(fd, "", &handle.handle, &mount, AT_EMPTY_PATH) == 0 && mount >= 0)
        return quint64(mount);
    return std::nullopt;
}

// Kernels since 3.15 write "mnt_id:" for every descriptor, file handles or not.
std::optional<quint64> mountFromDescriptorInfo(int fd) {
    const std::string path = "/proc/self/fdinfo/" + std::to_string(fd);
    const OwnedFd info(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!info.valid())
        return std::nullopt;
    // A few short lines; mnt_id comes third.
    std::array<char, 512> buffer;
    std::size_t size = 0;
    while (size < buffer.size()) {
        const ssize_t n = ::read(info.get(), buffer.data() + size, buffer.size() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        size += std::size_t(n);
    }
    const std::string_view text(buffer.data(), size);
    constexpr std::string_view key = "\nmnt_id:";
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::size_t digit = at + key.size();
    while (digit < text.size() && (text[digit] == ' ' || text[digit] == '\t'))
        ++digit;
    quint64 value = 0;
    const auto [end, error] = std::from_chars(text.data() + digit, text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() + digit || end == text.data() + text.size() ||
        *end != '\n')
        return std::nullopt;
    return value;
}

} // namespace

std::optional<quint64> of(int fd, Way way) {
    switch (way) {
    case Way::statx:
        return mountFromStatx(fd);
    case Way::fileHandle:
        return mountFromFileHandle(fd);
    case Way::descriptorInfo:
        return mountFromDescriptorInfo(fd);
    case Way::any:
        break;
    }
    if (const std::optional<quint64> mount = mountFromStatx(fd))
        return mount;
    if (const std::optional<quint64> mount = mountFromFileHandle(fd))
        return mount;
    return mountFromDescriptorInfo(fd);
}

} // namespace tallix::MountId
