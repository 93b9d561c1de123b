/*
 * Writes files in two ways. OverwriteFileStart patches the first bytes of an existing regular file
 * in place and flushes them. ReplaceFile streams a head and then a byte range of a source, in
 * chunks, into an AtomicFile and commits it only after every byte has been written.
 */
#include "platform/file_write.h"

#include "platform/atomic_file.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korvi::platform {

namespace {

// 1 MiB per read bounds the memory a copy holds at once.
constexpr std::uint64_t kCopyChunk = 1 << 20;

} // namespace

bool OverwriteFileStart(const std::filesystem::path& path, ByteView bytes)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO, which the S_ISREG check then refuses.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    // The file must already be at least as long as the bytes, so it is never extended.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<std::uint64_t>(st.st_size) >= bytes.size() &&
              platform::WriteAt(fd, bytes.data(), bytes.size(), 0);
    // fsync and close run even after a failed write, so the descriptor is always closed, and any
    // failure makes the result false.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok;
}

bool ReplaceFile(const std::filesystem::path& target, ByteView head, SourceRange rest,
                 std::optional<unsigned> mode, std::string* error)
{
    // Checked only when a source is given; for example, from 10 to 5, or a `to` past the source's
    // size, is refused before anything is written.
    if (rest.source && (rest.from > rest.to || rest.to > rest.source->size())) {
        if (error)
            *error = "the part to copy lies outside the source file";
        return false;
    }
    platform::AtomicFile file(target);
    bool ok = file.write(head.data(), head.size());
    if (ok && rest.source) {
        for (std::uint64_t at = rest.from; ok && at < rest.to;) {
            std::uint64_t n = std::min(kCopyChunk, rest.to - at);
            std::vector<std::uint8_t> chunk = rest.source->read(at, n);
            // The read error is recorded here so that the generic message further down does not
            // replace it.
            if (chunk.size() != n && error)
                *error = "the source could not be read";
            ok = chunk.size() == n && file.write(chunk.data(), chunk.size());
            // For a range from 0 to 2.5 MiB the chunks are 1, 1 and 0.5 MiB.
            at += n;
        }
    }
    ok = ok && file.commit(mode);
    // Fills the error only when it is still empty, keeping the more specific read failure.
    if (!ok && error && error->empty())
        *error = file.error().empty() ? "the file could not be written" : file.error();
    return ok;
}

} // namespace korvi::platform
