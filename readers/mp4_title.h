#pragma once
// The title that the console's video files carry in a metadata entry near their end:
// after the marker 00 01 2A 0E 00 01, as 16-bit big-endian units, followed by three
// more units and the end marker 00 03 55 C4 00 01.

#include "platform/byte_source.h"
#include "platform/byte_view.h"

#include <filesystem>
#include <string>
#include <vector>

namespace korvi {

// The title of the video file, from the title marker nearest the end within its last
// 500 bytes. Each unit gives the Latin-1 character of its low byte; control characters
// are dropped. "" when the file cannot be read, holds no title marker there, or has no
// end marker (at an even distance) after it.
std::string GetMP4Title(const std::filesystem::path& path);
// The same over a file the caller has open.
std::string GetMP4Title(const platform::ByteSource& file);

// The same over the tail of a file (its last 501 bytes, or the whole file when shorter).
std::string GetMP4TitleFromTail(platform::ByteView tail);

// Bytes of the tail that the title reader takes from the end of a file.
inline constexpr std::size_t kMP4TailSize = 501;

// The tail of a file: its last kMP4TailSize bytes, or the whole file when shorter.
std::vector<std::uint8_t> ReadMP4Tail(const platform::ByteSource& file);

} // namespace korvi
