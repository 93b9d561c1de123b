#include "readers/picture_size.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace korvi {

namespace {

using U32 = std::optional<std::uint32_t>;

// The largest side any of these formats can state that the program takes as real.
constexpr std::uint64_t kMaxSide = std::numeric_limits<std::int32_t>::max();

PictureSize Size(std::uint64_t width, std::uint64_t height)
{
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return {};
    return {static_cast<unsigned>(width), static_cast<unsigned>(height)};
}

PictureSize Size(U32 width, U32 height)
{
    return width && height ? Size(*width, *height) : PictureSize{};
}

// Reads at most `length` bytes at `offset`; the view keeps the bytes alive.
struct Chunk {
    std::vector<std::uint8_t> bytes;
    platform::ByteView view() const { return bytes; }
};

Chunk Read(const platform::ByteSource& s, std::uint64_t offset, std::uint64_t length)
{
    return {s.read(offset, length)};
}

PictureSize Png(platform::ByteView head)
{
    // Signature, then the IHDR chunk: length 13, type, width, height (big-endian).
    if (!head.matches(12, "IHDR"))
        return {};
    return Size(head.u32be(16), head.u32be(20));
}

PictureSize Gif(const platform::ByteSource& s, platform::ByteView head)
{
    // Logical screen descriptor; the global colour table follows when its flag is set.
    std::uint64_t at = 13;
    const std::uint8_t flags = head.at(10);
    if (flags & 0x80)
        at += 3u << ((flags & 7) + 1);
    // Extensions (each a chain of sub-blocks) come before the first image descriptor.
    for (std::uint64_t end = s.size(); at < end;) {
        Chunk c = Read(s, at, 10);
        platform::ByteView b = c.view();
        if (b.at(0) == 0x2C) // image descriptor: left, top, width, height
            return Size(b.u16le(5), b.u16le(7));
        if (b.at(0) != 0x21 || !b.has(0, 2))
            return {};
        at += 2;
        for (;;) {
            Chunk len = Read(s, at, 1);
            if (len.bytes.empty())
                return {};
            at += 1u + len.bytes[0];
            if (len.bytes[0] == 0)
                break;
        }
    }
    return {};
}

bool IsJpegFrameMarker(std::uint8_t m)
{
    // Start-of-frame markers of every coding process; C4, C8 and CC are other tables.
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

PictureSize Jpeg(const platform::ByteSource& s)
{
    std::uint64_t at = 2; // after the start-of-image marker
    for (std::uint64_t end = s.size(); at < end;) {
        Chunk c = Read(s, at, 9);
        platform::ByteView b = c.view();
        if (b.at(0) != 0xFF)
            return {};
        const std::uint8_t marker = b.at(1);
        if (marker == 0xFF) { // fill byte before a marker
            at += 1;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) { // markers alone
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) // end of image, or scan data before any frame
            return {};
        if (IsJpegFrameMarker(marker)) // length, precision, height, width
            return Size(b.u16be(7), b.u16be(5));
        U32 length = b.u16be(2);
        if (!length || *length < 2)
            return {};
        at += 2 + *length;
    }
    return {};
}

PictureSize Bmp(platform::ByteView head)
{
    // File header (14 bytes), then the info header, whose size tells its layout.
    U32 infoSize = head.u32le(14);
    if (!infoSize)
        return {};
    if (*infoSize == 12) // the OS/2 1.x layout: 16-bit sides
        return Size(head.u16le(18), head.u16le(20));
    if (*infoSize < 16)
        return {};
    U32 width = head.u32le(18);
    U32 height = head.u32le(22);
    if (!width || !height)
        return {};
    // Signed sides: a negative height means the rows run top-down.
    const std::int64_t w = static_cast<std::int32_t>(*width);
    const std::int64_t h = static_cast<std::int32_t>(*height);
    if (w <= 0)
        return {};
    return Size(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h < 0 ? -h : h));
}

PictureSize Tiff(const platform::ByteSource& s, platform::ByteView head)
{
    const bool big = head.at(0) == 'M';
    auto u16 = [big](platform::ByteView b, std::uint64_t o) {
        return big ? b.u16be(o) : b.u16le(o);
    };
    auto u32 = [big](platform::ByteView b, std::uint64_t o) {
        return big ? b.u32be(o) : b.u32le(o);
    };
    U32 ifd = u32(head, 4);
    if (!ifd)
        return {};
    Chunk countBytes = Read(s, *ifd, 2);
    U32 count = u16(countBytes.view(), 0);
    if (!count)
        return {};
    Chunk entries = Read(s, *ifd + 2, std::uint64_t{*count} * 12);
    platform::ByteView e = entries.view();
    U32 width;
    U32 height;
    for (std::uint64_t i = 0; i < *count && e.has(i * 12, 12); ++i) {
        const std::uint64_t o = i * 12;
        U32 tag = u16(e, o);
        U32 type = u16(e, o + 2);
        U32 value = *type == 3 ? u16(e, o + 8) : *type == 4 ? u32(e, o + 8) : std::nullopt;
        if (*tag == 256)
            width = value;
        else if (*tag == 257)
            height = value;
    }
    return Size(width, height);
}

} // namespace

PictureSize ReadPictureSize(const platform::ByteSource& source)
{
    Chunk c = Read(source, 0, 32);
    platform::ByteView head = c.view();
    if (head.matches(0, "\x89PNG\r\n\x1A\n"))
        return Png(head);
    if (head.matches(0, "GIF87a") || head.matches(0, "GIF89a"))
        return Gif(source, head);
    if (head.matches(0, "\xFF\xD8\xFF"))
        return Jpeg(source);
    if (head.matches(0, "BM"))
        return Bmp(head);
    if (head.matches(0, "II") && head.u16le(2) == 42u)
        return Tiff(source, head);
    if (head.matches(0, "MM") && head.u16be(2) == 42u)
        return Tiff(source, head);
    return {};
}

PictureSize ReadPictureSize(const std::filesystem::path& path)
{
    platform::FileSource file;
    if (!file.open(path))
        return {};
    return ReadPictureSize(file);
}

} // namespace korvi
