#pragma once
// Plain POSIX file access with the retries every caller needs: whole reads and writes
// at an offset that go on after a signal interrupts them, and creating a file that must
// not exist yet.

#include <cstdint>
#include <filesystem>

namespace korvi::platform {

// Reads up to `length` bytes at `offset` into `out`; returns how many were read, fewer
// only at the end of the file or on an error.
std::uint64_t ReadAt(int fd, void* out, std::uint64_t length, std::uint64_t offset);

// Writes all `length` bytes at `offset`. False (errno set) when any could not be written.
bool WriteAt(int fd, const void* data, std::uint64_t length, std::uint64_t offset);

// Creates `path` as a new empty file with `mode`. False (errno set) when something of
// that name exists already or the file cannot be made.
bool CreateNewFile(const std::filesystem::path& path, unsigned mode = 0644);

} // namespace korvi::platform
