/*
 * Converts between the byte encodings of media files and UTF-8 through one strict decoder,
 * Utf8Sequence, and one encoder, AppendUtf8. IsValidUtf8 uses the decoder to reject any bad
 * sequence. Utf8ToCodePoints instead reads each bad byte as its Latin-1 character, and the prefix,
 * Latin-1 and UTF-16 encoders all start from those code points. AppendUtf8 turns surrogates and
 * values past U+10FFFF into U+FFFD, so every decoder's output stays valid UTF-8.
 */
#include "platform/text.h"

namespace korvi::platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the valid UTF-8 sequence at `i` with its code point, or 0 when the bytes
// there start no valid sequence (overlong forms, surrogates and values past U+10FFFF
// are invalid).
std::size_t Utf8Sequence(const std::uint8_t* p, std::size_t left, char32_t& cp)
{
    std::uint8_t b0 = p[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t n;
    char32_t min;
    // Lead bytes 110xxxxx, 1110xxxx and 11110xxx start 2, 3 and 4 byte forms; a stray continuation
    // byte 10xxxxxx or a byte from 0xF8 up falls through to 0.
    if ((b0 & 0xE0) == 0xC0) {
        n = 2;
        cp = b0 & 0x1F;
        // `min` rejects overlong forms: "C0 80" decodes to 0, which is below 0x80.
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the buffer counts as invalid.
    if (left < n)
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits. For example, E2 82 AC gives 0x2, then 0x82, then
        // 0x20AC.
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

void AppendUtf8(std::string& out, char32_t c)
{
    // Replacing these values keeps the output valid UTF-8 whatever the caller passes.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // `c` is at most 0x10FFFF here, so c >> 18 is at most 4 and the lead byte stays between F0
        // and F4.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Latin1ToUtf8(ByteView bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes.span())
        AppendUtf8(out, b);
    return out;
}

std::string Windows1252ToUtf8(ByteView bytes)
{
    // 0x80..0x9F; 0 marks the unassigned bytes.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes.span()) {
        char32_t c = b;
        // 0x80 becomes U+20AC and is written as E2 82 AC; 0x81 has a 0 entry and stays U+0081.
        if (b >= 0x80 && b <= 0x9F && kHigh[b - 0x80] != 0)
            c = kHigh[b - 0x80];
        AppendUtf8(out, c);
    }
    return out;
}

bool IsValidUtf8(ByteView bytes)
{
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        char32_t cp;
        std::size_t n = Utf8Sequence(p, left, cp);
        if (n == 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

std::string Utf8OrLatin1(ByteView bytes)
{
    if (IsValidUtf8(bytes))
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    return Latin1ToUtf8(bytes);
}

std::string Utf16ToUtf8(ByteView bytes, bool bigEndian)
{
    std::string out;
    // Integer division drops an odd last byte.
    std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t i) -> char32_t {
        std::uint8_t a = bytes.at(2 * i), b = bytes.at(2 * i + 1);
        return bigEndian ? (char32_t(a) << 8 | b) : (char32_t(b) << 8 | a);
    };
    for (std::size_t i = 0; i < units; ++i) {
        char32_t u = unit(i);
        // A high surrogate in the last unit has no partner and falls through to U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            char32_t lo = unit(i + 1);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
    }
    return out;
}

std::u32string Utf8ToCodePoints(std::string_view text)
{
    std::u32string out;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t left = text.size();
    while (left > 0) {
        char32_t cp;
        std::size_t n = Utf8Sequence(p, left, cp);
        if (n == 0) {
            // The bad byte becomes the code point of the same value, and decoding resumes at the
            // next byte. For example, a lone C3 becomes U+00C3.
            cp = *p;
            n = 1;
        }
        out += cp;
        p += n;
        left -= n;
    }
    return out;
}

std::string Utf8Prefix(std::string_view text, std::size_t count)
{
    std::string out;
    for (char32_t c : Utf8ToCodePoints(text)) {
        // Counts code points, not bytes; a count of 0 gives an empty string.
        if (count-- == 0)
            break;
        AppendUtf8(out, c);
    }
    return out;
}

bool FitsLatin1(std::string_view text)
{
    for (char32_t c : Utf8ToCodePoints(text)) {
        if (c > 0xFF)
            return false;
    }
    return true;
}

std::vector<std::uint8_t> EncodeLatin1(std::string_view text)
{
    std::vector<std::uint8_t> out;
    for (char32_t c : Utf8ToCodePoints(text))
        out.push_back(c <= 0xFF ? static_cast<std::uint8_t>(c) : '?');
    return out;
}

std::vector<std::uint8_t> EncodeUtf16LE(std::string_view text)
{
    std::vector<std::uint8_t> out;
    auto put = [&](char32_t u) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    for (char32_t c : Utf8ToCodePoints(text)) {
        // U+1F600 leaves 0xF600, which is written as D83D then DE00. Code points from
        // Utf8ToCodePoints are never surrogates and never exceed 0x10FFFF, so both units fit in 16
        // bits.
        if (c >= 0x10000) {
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

} // namespace korvi::platform
