#pragma once
// The smallest headers of the picture formats the program takes (PNG, GIF, JPEG, BMP,
// TIFF), with just the fields a size reader looks at and a few bytes of stand-in data.
// Header-only: the fuzz corpus maker uses them too.

#include "support/format_builders.h"

namespace korvi::test {

inline Bytes Png(std::uint32_t width, std::uint32_t height)
{
    Bytes out = B("\x89PNG\r\n\x1A\n");
    PutBE(out, 13, 4);
    out = Cat({out, B("IHDR")});
    PutBE(out, width, 4);
    PutBE(out, height, 4);
    return Cat({out, {8, 2, 0, 0, 0}, Zeros(4), Zeros(4), B("IEND"), Zeros(4)});
}

struct GifLayout {
    std::uint16_t screenWidth = 0; // 0: the frame's own size
    std::uint16_t screenHeight = 0;
    int colourTableBits = 0; // 0: none; else a table of 2^bits colours
    bool extensions = false; // a comment and a graphic control block before the frame
    bool imageData = true;   // false: the file ends after the image descriptor
};

inline Bytes Gif(std::uint16_t width, std::uint16_t height, const GifLayout& l = {})
{
    Bytes out = B("GIF89a");
    PutLE(out, l.screenWidth ? l.screenWidth : width, 2);
    PutLE(out, l.screenHeight ? l.screenHeight : height, 2);
    const std::uint8_t flags =
        l.colourTableBits ? static_cast<std::uint8_t>(0x80 | (l.colourTableBits - 1)) : 0;
    out = Cat({out, {flags, 0, 0}, Zeros(l.colourTableBits ? 3u << l.colourTableBits : 0)});
    if (l.extensions) {
        Bytes comment(200, 'c');
        out = Cat({out, {0x21, 0xFE, 200}, comment, {5}, B("hello"), {0}});
        out = Cat({out, {0x21, 0xF9, 4, 0, 0, 0, 0, 0}});
    }
    out.push_back(0x2C);
    PutLE(out, 0, 4); // left, top
    PutLE(out, width, 2);
    PutLE(out, height, 2);
    out.push_back(0);
    if (l.imageData)
        out = Cat({out, {2, 2, 0x44, 0x01, 0}, B(";")});
    return out;
}

// A JPEG whose frame header uses `frameMarker` (C0 baseline, C2 progressive, ...),
// after an APP0 segment and `app1Bytes` of APP1 data (as a large EXIF block would be).
inline Bytes Jpeg(std::uint16_t width, std::uint16_t height, std::uint8_t frameMarker = 0xC0,
                  std::size_t app1Bytes = 0)
{
    Bytes out = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16};
    out = Cat({out, B("JFIF\0"), {1, 1, 0, 0, 1, 0, 1, 0, 0}});
    if (app1Bytes) {
        out = Cat({out, {0xFF, 0xE1}});
        PutBE(out, static_cast<std::uint32_t>(app1Bytes + 2), 2);
        out = Cat({out, Bytes(app1Bytes, 'x')});
    }
    out = Cat({out, {0xFF, 0xDB, 0, 4, 0, 1}});                  // a quantisation table segment
    out = Cat({out, {0xFF, 0xFF, 0xFF, frameMarker, 0, 11, 8}}); // fill bytes, then the frame
    PutBE(out, height, 2);
    PutBE(out, width, 2);
    out = Cat({out, {1, 1, 0x11, 0}});
    return Cat({out, {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0, 0x12, 0x34, 0xFF, 0xD9}});
}

// A BMP with an info header of `infoSize` bytes: 12 is the OS/2 1.x layout with 16-bit
// sides, 40 the usual one, 64 OS/2 2.x, 108 and 124 the later ones.
inline Bytes Bmp(std::uint32_t infoSize, std::int32_t width, std::int32_t height)
{
    Bytes info;
    PutLE(info, infoSize, 4);
    if (infoSize == 12) {
        PutLE(info, static_cast<std::uint32_t>(width), 2);
        PutLE(info, static_cast<std::uint32_t>(height), 2);
        PutLE(info, 1, 2);
        PutLE(info, 24, 2);
    } else {
        PutLE(info, static_cast<std::uint32_t>(width), 4);
        PutLE(info, static_cast<std::uint32_t>(height), 4);
        PutLE(info, 1, 2);
        PutLE(info, 24, 2);
        info.resize(infoSize, 0);
    }
    Bytes pixels(16, 0x7F);
    Bytes out = B("BM");
    PutLE(out, static_cast<std::uint32_t>(14 + info.size() + pixels.size()), 4);
    PutLE(out, 0, 4);
    PutLE(out, static_cast<std::uint32_t>(14 + info.size()), 4);
    return Cat({out, info, pixels});
}

// A TIFF in either byte order whose first directory (after `gap` bytes of data) holds
// the width and height as SHORT (type 3) or LONG (type 4) values.
inline Bytes Tiff(bool bigEndian, std::uint32_t width, std::uint32_t height, std::uint16_t type = 3,
                  std::size_t gap = 0)
{
    auto put = [bigEndian](Bytes& b, std::uint32_t v, int n) {
        bigEndian ? PutBE(b, v, n) : PutLE(b, v, n);
    };
    Bytes out = bigEndian ? B("MM") : B("II");
    put(out, 42, 2);
    put(out, static_cast<std::uint32_t>(8 + gap), 4);
    out = Cat({out, Bytes(gap, 0x55)});
    const std::pair<std::uint16_t, std::uint32_t> entries[] = {
        {254, 0}, {256, width}, {257, height}, {259, 1}};
    put(out, 4, 2);
    for (auto [tag, value] : entries) {
        const std::uint16_t t = tag == 256 || tag == 257 ? type : 4;
        put(out, tag, 2);
        put(out, t, 2);
        put(out, 1, 4);
        if (t == 3) {
            put(out, value, 2);
            put(out, 0, 2);
        } else {
            put(out, value, 4);
        }
    }
    put(out, 0, 4);
    return out;
}

} // namespace korvi::test
