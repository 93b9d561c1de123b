#pragma once
// What the block headers of a RAR archive (RAR 1.5-4.x and RAR 5) say about
// encryption, volumes and the archive comment, which the archive library does not
// tell reliably. Only headers are read; every size is checked against the bytes present.
// A packed comment is unpacked by the archive library: its bytes become the one entry
// of an archive built in memory.

#include "platform/byte_source.h"

#include <filesystem>
#include <optional>
#include <string>

namespace korvi {

struct RarInfo {
    int version = 0;               // 4 or 5; 0 when the bytes are no RAR archive
    bool headersEncrypted = false; // the file list itself is encrypted
    bool fileEncrypted = false;    // some entry's data is encrypted
    bool multiVolume = false;      // one part of a set, or an entry continues in another
    bool hasComment = false;
    // The comment's text: stored, or packed by RAR 2.9 or later (a CMT block). nullopt
    // when it cannot be read: encrypted, damaged, or packed inside the main header of an
    // archive older than RAR 2.9, whose methods the archive library does not unpack.
    std::optional<std::string> comment;
};

// Longest comment taken, in bytes.
inline constexpr std::size_t kMaxRarComment = 65536;

RarInfo ReadRarInfo(const platform::ByteSource& file);
RarInfo ReadRarInfo(const std::filesystem::path& path);

} // namespace korvi
