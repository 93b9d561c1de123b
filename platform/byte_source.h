#pragma once
// Random access to the bytes of a file or of a memory block, for readers that take
// only what they need (a header, a frame header, one value) instead of whole files.
// Reads are clamped to the bytes really present: a read that starts past the end
// gives nothing, one that runs past it gives the part that is there.

#include "platform/byte_view.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace korvi::platform {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Up to `length` bytes at `offset`; fewer (or none) where the data ends or a read
    // fails.
    virtual std::vector<std::uint8_t> read(std::uint64_t offset, std::uint64_t length) const = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(ByteView bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::vector<std::uint8_t> read(std::uint64_t offset, std::uint64_t length) const override
    {
        return bytes_.mid(offset, length).toVector();
    }

private:
    ByteView bytes_;
};

// A file opened for reading. Small reads go through a 4 KiB window so that a walk
// over many small headers costs few system calls; large reads go straight to the file.
class FileSource final : public ByteSource {
public:
    FileSource() = default;
    explicit FileSource(const std::filesystem::path& path) { open(path); }
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // Opens a regular file (symbolic links are followed); false when it cannot be read.
    // A source that opens one file after another keeps its window's memory.
    bool open(const char* path);
    bool open(const std::filesystem::path& path) { return open(path.c_str()); }
    // A text path is used as it is, without being taken apart into a path first.
    bool open(const std::string& path) { return open(path.c_str()); }
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    std::uint64_t size() const override { return size_; }
    std::vector<std::uint8_t> read(std::uint64_t offset, std::uint64_t length) const override;

private:
    std::uint64_t readRaw(std::uint64_t offset, std::uint8_t* out, std::uint64_t length) const;

    int fd_ = -1;
    std::uint64_t size_ = 0;
    // Allocated on the first small read and never cleared: only the bytes read are used.
    mutable std::unique_ptr<std::uint8_t[]> window_;
    mutable std::uint64_t windowSize_ = 0;
    mutable std::uint64_t windowOffset_ = 0;
};

} // namespace korvi::platform
