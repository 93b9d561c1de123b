#include "platform/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvi::platform {

namespace {

bool fail(std::string* error, const std::string& what)
{
    if (error)
        *error = what + ": " + std::strerror(errno);
    return false;
}

} // namespace

bool WriteFileAtomic(const std::filesystem::path& target, std::string_view data, std::string* error)
{
    std::string tmpl = target.string() + ".XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return fail(error, "cannot create a temporary file beside " + target.string());

    // Keep the permissions of the file being replaced; a new file gets the usual 0644.
    struct stat st {};
    mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);

    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int saved = errno;
            ::close(fd);
            ::unlink(tmpl.c_str());
            errno = saved;
            return fail(error, "cannot write " + tmpl);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    int saved = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && saved == 0)
        saved = errno;
    if (saved != 0) {
        ::unlink(tmpl.c_str());
        errno = saved;
        return fail(error, "cannot flush " + tmpl);
    }
    if (::rename(tmpl.c_str(), target.c_str()) != 0) {
        int saved = errno;
        ::unlink(tmpl.c_str());
        errno = saved;
        return fail(error, "cannot replace " + target.string());
    }
    return true;
}

} // namespace korvi::platform
