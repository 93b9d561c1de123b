#pragma once
// The console's executable package (EBOOT.PBP) and parameter block (PARAM.SFO): the
// text value of a PARAM.SFO key, and the package's icon and background pictures copied
// out as files of their own. Every call reads only what it needs and keeps no state.
//
// An EBOOT.PBP starts with ten little-endian 32-bit offsets; each section runs from its
// offset to the next one. A PARAM.SFO block starts with a 20-byte header (key table,
// data table, entry count) followed by 16-byte index entries.

#include "platform/byte_source.h"
#include "platform/byte_view.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvi {

// The value of `key` (compared ignoring ASCII case; the first matching entry wins) in a
// PARAM.SFO block: its bytes up to the first NUL, as UTF-8 when valid, else Latin-1.
// "" when the key is absent or the block does not hold what its entry points to.
std::string GetSFOValue(platform::ByteView block, std::string_view key);
// The same for a standalone PARAM.SFO file (such as the one of a save folder).
std::string GetSFOValue(const std::filesystem::path& sfoPath, std::string_view key);
// The same for the PARAM.SFO section of an EBOOT.PBP.
std::string GetPBPSFOValue(const std::filesystem::path& pbpPath, std::string_view key);
// The same over a package the caller has open.
std::string GetPBPSFOValue(const platform::ByteSource& pbp, std::string_view key);

// Writes the ICON0.PNG (or PIC1.PNG) section of the package to `outPath`, replacing any
// file of that name, and returns true. False, writing nothing, when the section is
// absent (its start equals its end), when the header is short, the section ends before
// it starts or past the end of the file, or when the output cannot be written.
bool ExtractPBPIcon0(const std::filesystem::path& pbpPath, const std::filesystem::path& outPath);
bool ExtractPBPPic1(const std::filesystem::path& pbpPath, const std::filesystem::path& outPath);

// The bytes of the package's ICON0.PNG section, for showing the icon without a file of
// its own. Empty when the section is absent or broken (as above) or longer than
// `maxBytes`.
std::vector<std::uint8_t> ReadPBPIcon0(const std::filesystem::path& pbpPath,
                                       std::uint64_t maxBytes);

} // namespace korvi
