#pragma once
// Text conversions between the byte forms found in media files (Latin-1, UTF-16 in
// either byte order, UTF-8) and the UTF-8 std::string used everywhere in the program.
// Every decoder returns valid UTF-8 whatever the input bytes.

#include "platform/byte_view.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvi::platform {

void AppendUtf8(std::string& out, char32_t c);

std::string Latin1ToUtf8(ByteView bytes);
// Windows-1252 (Western European "ANSI" text): Latin-1 but for 0x80..0x9F, which hold
// typographic characters; the five bytes the code page leaves unassigned keep their
// Latin-1 meaning.
std::string Windows1252ToUtf8(ByteView bytes);
bool IsValidUtf8(ByteView bytes);
// UTF-8 when the bytes are valid UTF-8, else Latin-1: for single-byte text that does
// not say which it is.
std::string Utf8OrLatin1(ByteView bytes);
// UTF-16 units in the given order; a lone surrogate becomes U+FFFD and an odd last
// byte is ignored.
std::string Utf16ToUtf8(ByteView bytes, bool bigEndian);

// The code points of a UTF-8 text; a byte that starts no valid sequence counts as the
// Latin-1 character of that byte.
std::u32string Utf8ToCodePoints(std::string_view text);
// The first `count` characters of a UTF-8 text.
std::string Utf8Prefix(std::string_view text, std::size_t count);

// True when every character of the text is U+0000..U+00FF.
bool FitsLatin1(std::string_view text);
// One byte per character; characters beyond U+00FF become '?'.
std::vector<std::uint8_t> EncodeLatin1(std::string_view text);
// UTF-16 little-endian units, without byte-order mark or terminator.
std::vector<std::uint8_t> EncodeUtf16LE(std::string_view text);

} // namespace korvi::platform
