/*
 * FileSource serves reads of a regular file, clamped to the size taken at open. Reads of up to
 * 4096 bytes come from a cached window, refilled at the requested offset whenever the range is not
 * wholly inside it. Larger reads go straight to the file into a vector cut to the bytes actually
 * read.
 */
#include "platform/byte_source.h"

#include "platform/file_io.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvi::platform {

namespace {
constexpr std::uint64_t kWindowSize = 4096;
} // namespace

FileSource::~FileSource()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileSource::open(const char* path)
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Zeroing windowSize_ makes the next small read miss, so bytes cached from a previously opened
    // file are never served.
    windowSize_ = 0;
    windowOffset_ = 0;
    size_ = 0;
    // O_NONBLOCK keeps opening a FIFO from blocking; the S_ISREG check below then rejects it.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
    return true;
}

std::uint64_t FileSource::readRaw(std::uint64_t offset, std::uint8_t* out,
                                  std::uint64_t length) const
{
    return platform::ReadAt(fd_, out, length, offset);
}

std::vector<std::uint8_t> FileSource::read(std::uint64_t offset, std::uint64_t length) const
{
    if (fd_ < 0 || offset >= size_)
        return {};
    length = std::min(length, size_ - offset);
    if (length == 0)
        return {};

    if (length <= kWindowSize) {
        // Example: window at 100 holding 4096 bytes, read of 300 at 4000: start 3900, only 196
        // left, so refill at 4000.
        bool inWindow = offset >= windowOffset_ && offset - windowOffset_ <= windowSize_ &&
                        length <= windowSize_ - (offset - windowOffset_);
        if (!inWindow) {
            // Not zero-filled: only the bytes read are ever used.
            if (!window_)
                window_.reset(new std::uint8_t[kWindowSize]);
            std::uint64_t want = std::min(kWindowSize, size_ - offset);
            windowSize_ = readRaw(offset, window_.get(), want);
            windowOffset_ = offset;
        }
        // After a refill the window starts at `offset`; otherwise it holds the range.
        std::uint64_t start = offset - windowOffset_;
        // A short readRaw leaves fewer bytes than asked.
        std::uint64_t n = std::min<std::uint64_t>(length, windowSize_ - start);
        const std::uint8_t* first = window_.get() + start;
        return {first, first + n};
    }

    std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
    out.resize(static_cast<std::size_t>(readRaw(offset, out.data(), length)));
    return out;
}

} // namespace korvi::platform
