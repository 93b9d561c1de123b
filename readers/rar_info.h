#pragma once
// What the block headers of a RAR archive (RAR 1.5-4.x and RAR 5) say about
// encryption, volumes and the archive comment, which the archive library does not
// tell reliably. Only headers are read; every size is checked against the bytes present.
// A packed comment is unpacked by the archive library: its bytes become the one entry
// of an archive built in memory.

#include "platform/byte_source.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvi {

// One byte of an archive read as another: `value` at `offset`.
struct RarByteEdit {
    std::uint64_t offset = 0;
    std::uint8_t value = 0;
};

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
    // RAR 1.5-4.x: the archive library takes a file header whose name is the name of the
    // file header before it for the rest of that file continued in another volume, and
    // gives its entry no name. Reading `edits` in place of the archive's own bytes (a
    // name byte and the header's checksum) lets the library read such an entry as the
    // file it is; `renamed` lists those entries by their place among the file headers
    // (from 0). Their real name is that of the entry before them.
    std::vector<RarByteEdit> edits;
    std::vector<std::size_t> renamed;
};

// Longest comment taken, in bytes.
inline constexpr std::size_t kMaxRarComment = 65536;

RarInfo ReadRarInfo(const platform::ByteSource& file);
RarInfo ReadRarInfo(const std::filesystem::path& path);

} // namespace korvi
