/*
 * Moves a regular file to a name that must be free, trying three ways in order. First comes
 * renameat2 with RENAME_NOREPLACE. When the file system lacks that flag, a hard link followed by
 * unlinking the source is used. Across file systems, an exclusive copy is made and the source is
 * then removed. Each step refuses an existing destination rather than replacing it.
 */
#include "platform/file_move.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace korvi::platform {

namespace fs = std::filesystem;

namespace {

bool fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool MoveFileNoReplace(const fs::path& from, const fs::path& to, std::string* error)
{
    struct stat st {};
    // lstat refuses a symbolic link as the source, even one pointing at a regular file.
    if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(error, from.string() + " is not a file");
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    const int why = errno;
    if (why == EEXIST)
        return fail(error, to.string() + " exists already");
    // Only a cross-device move (EXDEV) or an unsupported flag or call (EINVAL, ENOSYS) leads on to
    // the fallbacks.
    if (why != EXDEV && why != EINVAL && why != ENOSYS)
        return fail(error, std::strerror(why));

    std::error_code ec;
    // A hard link cannot cross file systems either, so EXDEV goes straight to the copy.
    if (why != EXDEV) {
        // The file system cannot rename without replacing: a hard link never replaces.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return true;
        }
        if (errno == EEXIST)
            return fail(error, to.string() + " exists already");
        // EPERM and EOPNOTSUPP mean the file system makes no hard links, so the copy is tried
        // instead.
        if (errno != EXDEV && errno != EPERM && errno != EOPNOTSUPP)
            return fail(error, std::strerror(errno));
    }
    // Another file system: copy_file without options creates `to` exclusively.
    if (!fs::copy_file(from, to, fs::copy_options::none, ec)) {
        const std::string message = ec.message();
        // When the copy failed because `to` exists, that file is not ours and is left alone.
        if (ec != std::errc::file_exists)
            fs::remove(to, ec);
        return fail(error, message);
    }
    // If the source cannot be removed, the copy goes so that the file still exists only at `from`.
    if (!fs::remove(from, ec)) {
        fs::remove(to, ec);
        return fail(error, "cannot remove " + from.string());
    }
    return true;
}

} // namespace korvi::platform
