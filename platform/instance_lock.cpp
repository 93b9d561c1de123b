/*
 * Uses flock() on a lock file the object opens, and holds that lock until release() or
 * destruction, so only one copy runs per lock file. Apart from that, MarkWriter and WriterMarked
 * use an open-file-description lock on the first byte, which flock() never sees.
 */
#include "platform/instance_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace korvi::platform {

InstanceLock::Result InstanceLock::acquire(const std::filesystem::path& file, std::string* error)
{
    // flock() locks belong to an open file description, so a lock still held through this object's
    // old descriptor would block the new one. Releasing first also leaves fd_ at -1 on every
    // failure path.
    release();
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        if (error)
            *error = "cannot open " + file.string() + ": " + std::strerror(errno);
        return Result::Failed;
    }
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        const int err = errno;
        ::close(fd);
        // Another description already holds the lock; `error` is left untouched in this case.
        if (err == EWOULDBLOCK)
            return Result::HeldElsewhere;
        if (error)
            *error = "cannot lock " + file.string() + ": " + std::strerror(err);
        return Result::Failed;
    }
    fd_ = fd;
    return Result::Acquired;
}

namespace {

// The writer's mark: a lock of the file's first byte owned by an open file description,
// which the system keeps apart from flock() and drops when the description closes.
struct flock MarkRange(short type)
{
    // Zeroing the whole struct leaves l_pid at 0, which the open-file-description commands
    // require.
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    return range;
}

} // namespace

int InstanceLock::MarkWriter(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    struct flock range = MarkRange(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool InstanceLock::WriterMarked(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct flock range = MarkRange(F_WRLCK);
    // GETLK sets l_type to F_UNLCK when nothing would block a write lock on that byte; a missing
    // file or a failed query counts as unmarked.
    const bool marked = ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
    ::close(fd);
    return marked;
}

void InstanceLock::release()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace korvi::platform
