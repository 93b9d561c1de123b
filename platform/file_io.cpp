/*
 * Wraps pread and pwrite in loops that retry after EINTR and continue after short transfers, and
 * creates files exclusively.
 */
#include "platform/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace korvi::platform {

std::uint64_t ReadAt(int fd, void* out, std::uint64_t length, std::uint64_t offset)
{
    auto* p = static_cast<std::uint8_t*>(out);
    std::uint64_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd, p + done, static_cast<std::size_t>(length - done),
                            static_cast<off_t>(offset + done));
        // A signal that arrives before any byte is read gives EINTR, and the read is simply
        // retried.
        if (n < 0 && errno == EINTR)
            continue;
        // A zero return means the end of the file; the short count returned tells the caller so.
        if (n <= 0)
            break;
        done += static_cast<std::uint64_t>(n);
    }
    return done;
}

bool WriteAt(int fd, const void* data, std::uint64_t length, std::uint64_t offset)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint64_t done = 0;
    while (done < length) {
        ssize_t n = ::pwrite(fd, p + done, static_cast<std::size_t>(length - done),
                             static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write would loop forever, so it is taken as failure.
        if (n <= 0)
            return false;
        done += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool CreateNewFile(const std::filesystem::path& path, unsigned mode)
{
    // O_EXCL makes the existence check and the creation one step, so an existing file or link is
    // never opened.
    int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace korvi::platform
