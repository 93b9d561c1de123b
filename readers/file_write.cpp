/*
 * Writes bytes into files on disk in two ways: overwriting the start of an existing regular file
 * in place, or building a complete new file beside the target and renaming it over the target.
 * Both use WriteAll, which repeats positioned writes until every byte is out, and both fsync
 * before reporting success. ReplaceFile copies the rest of the content from a source range in 1
 * MiB chunks, so a large source is never held in memory at once.
 */
#include "readers/file_write.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korvi {

namespace {

constexpr std::uint64_t kCopyChunk = 1 << 20;

// Loops because pwrite may write fewer bytes than asked. An interrupted call is retried, while an
// error or a zero-byte write returns false. Writing at explicit offsets leaves the descriptor's
// file position unused.
bool WriteAll(int fd, const std::uint8_t* data, std::uint64_t length, std::uint64_t offset)
{
    std::uint64_t done = 0;
    while (done < length) {
        ssize_t n = ::pwrite(fd, data + done, static_cast<std::size_t>(length - done),
                             static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::uint64_t>(n);
    }
    return true;
}

} // namespace

bool OverwriteFileStart(const std::filesystem::path& path, ByteView bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    // The file must be regular and at least as long as the bytes, so the write never grows it; a
    // 100-byte file refuses 128 bytes.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<std::uint64_t>(st.st_size) >= bytes.size() &&
              WriteAll(fd, bytes.data(), bytes.size(), 0);
    // fsync and close run even after a failed write, so the descriptor is always closed, and ok
    // stays false once any step fails.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok;
}

bool ReplaceFile(const std::filesystem::path& target, ByteView head, SourceRange rest,
                 std::optional<unsigned> mode)
{
    // A reversed range, or one past the source's end, is refused before any temporary file exists.
    if (rest.source && (rest.from > rest.to || rest.to > rest.source->size()))
        return false;

    std::filesystem::path folder = target.parent_path();
    // The hidden temporary file sits in the target's folder so the final rename stays on one file
    // system; mkstemp turns the six X's into a unique suffix.
    std::string tmpl = (folder / ("." + target.filename().string() + ".korvi-XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return false;

    struct stat old {};
    bool exists = ::stat(target.c_str(), &old) == 0;
    // An explicit mode wins, then the existing target's bits, then 0644 for a new file.
    unsigned perms = mode ? *mode : exists ? (old.st_mode & 07777) : 0644;

    bool ok = WriteAll(fd, head.data(), head.size(), 0);
    std::uint64_t written = head.size();
    if (ok && rest.source) {
        for (std::uint64_t at = rest.from; ok && at < rest.to;) {
            std::uint64_t n = std::min(kCopyChunk, rest.to - at);
            std::vector<std::uint8_t> chunk = rest.source->read(at, n);
            // A short read from the source fails the copy; written is the output offset, starting
            // just after head.
            ok = chunk.size() == n && WriteAll(fd, chunk.data(), n, written);
            written += n;
            at += n;
        }
    }
    if (ok && exists) {
        // Keep the owner where we may (only root may give a file away); ignore refusals.
        [[maybe_unused]] int ignored = ::fchown(fd, old.st_uid, old.st_gid);
    }
    ok = ok && ::fchmod(fd, static_cast<mode_t>(perms)) == 0;
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // Only a fully written, synced temporary replaces the target; on any failure it is unlinked
    // and the target is left as it was.
    ok = ok && ::rename(tmpl.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tmpl.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace korvi
