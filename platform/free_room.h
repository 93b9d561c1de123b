#pragma once
// Whether a file system has room left for a copy, asked after a copy failed: some
// drivers answer a full disk with another error than "No space left on device" (a FAT
// driver through FUSE says "Operation not permitted"), so the free space tells.

#include <cstdint>
#include <filesystem>

namespace korvi::platform {

// The room `source` (a file, or a folder with everything below it) takes on a file
// system that gives out space in units of `unit` bytes. Links are not followed.
std::uint64_t RoomTaken(const std::filesystem::path& source, std::uint64_t unit);

// Whether the file system holding `folder` has less room free than `source` takes there.
// False when its free space cannot be read.
bool LacksRoomFor(const std::filesystem::path& folder, const std::filesystem::path& source);

} // namespace korvi::platform
