#pragma once
// Builders for the binary formats the readers take (ID3v2 frames and tags, ID3v1 tags,
// PARAM.SFO blocks, EBOOT.PBP packages, the tail of a device video) and a temporary
// folder, so that each test case is a few lines. Header-only: the fuzz corpus maker
// uses them too.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace korvi::test {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a text, one per char (so "\xFF" is the byte FF). A literal keeps its
// embedded NULs: B("ID3\x03\x00\x00") is six bytes.
inline Bytes B(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}
template <std::size_t N> inline Bytes B(const char (&literal)[N])
{
    return Bytes(literal, literal + N - 1);
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Zeros(std::size_t n)
{
    return Bytes(n, 0);
}

inline void PutBE(Bytes& out, std::uint32_t v, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void PutLE(Bytes& out, std::uint32_t v, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline Bytes Syncsafe(std::uint32_t v)
{
    return {static_cast<std::uint8_t>((v >> 21) & 0x7F),
            static_cast<std::uint8_t>((v >> 14) & 0x7F), static_cast<std::uint8_t>((v >> 7) & 0x7F),
            static_cast<std::uint8_t>(v & 0x7F)};
}

// UTF-16 units of an ASCII/Latin-1 text (one unit per char), in either order.
inline Bytes Utf16Units(std::string_view s, bool bigEndian)
{
    Bytes out;
    for (unsigned char c : s) {
        if (bigEndian) {
            out.push_back(0);
            out.push_back(c);
        } else {
            out.push_back(c);
            out.push_back(0);
        }
    }
    return out;
}

// --- ID3v2 -------------------------------------------------------------------------

// Frame data of a text frame: encoding byte and text (no terminator unless given).
inline Bytes TextData(std::string_view text, std::uint8_t encoding = 0)
{
    return Cat({{encoding}, B(text)});
}

// COMM data in encoding 0: language, description, NUL, text.
inline Bytes CommData(std::string_view text, std::string_view description = "",
                      std::string_view language = "eng")
{
    return Cat({{0}, B(language), B(description), {0}, B(text)});
}

class ID3v2Builder {
public:
    explicit ID3v2Builder(int version = 3) : version_(version) {}

    ID3v2Builder& flags(std::uint8_t f)
    {
        flags_ = f;
        return *this;
    }
    // A frame with its size written as the version wants it (syncsafe for 2.4), or as a
    // plain 32-bit number with `plainSize`.
    ID3v2Builder& frame(std::string_view id, const Bytes& data, std::uint8_t formatFlags = 0,
                        bool plainSize = false)
    {
        Bytes& b = body_;
        b.insert(b.end(), id.begin(), id.end());
        std::uint32_t n = static_cast<std::uint32_t>(data.size());
        if (version_ == 2) {
            PutBE(b, n, 3);
        } else {
            Bytes size;
            if (version_ == 4 && !plainSize)
                size = Syncsafe(n);
            else
                PutBE(size, n, 4);
            b.insert(b.end(), size.begin(), size.end());
            b.push_back(0);
            b.push_back(formatFlags);
        }
        b.insert(b.end(), data.begin(), data.end());
        return *this;
    }
    ID3v2Builder& text(std::string_view id, std::string_view value, std::uint8_t encoding = 0)
    {
        return frame(id, TextData(value, encoding));
    }
    // Any bytes appended to the body as they are.
    ID3v2Builder& raw(const Bytes& bytes)
    {
        body_.insert(body_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    ID3v2Builder& padding(std::size_t n) { return raw(Zeros(n)); }
    // The declared body size; by default the size of the body built.
    ID3v2Builder& declaredSize(std::uint32_t n)
    {
        declared_ = n;
        return *this;
    }
    ID3v2Builder& footer()
    {
        footer_ = true;
        return *this;
    }

    Bytes body() const { return body_; }
    Bytes build() const
    {
        std::uint32_t size = declared_ ? *declared_ : static_cast<std::uint32_t>(body_.size());
        std::uint8_t flags = footer_ ? static_cast<std::uint8_t>(flags_ | 0x10) : flags_;
        Bytes head =
            Cat({B("ID3"), {static_cast<std::uint8_t>(version_), 0, flags}, Syncsafe(size)});
        Bytes out = Cat({head, body_});
        if (footer_)
            out = Cat(
                {out, B("3DI"), {static_cast<std::uint8_t>(version_), 0, flags}, Syncsafe(size)});
        return out;
    }

private:
    int version_;
    std::uint8_t flags_ = 0;
    Bytes body_;
    std::optional<std::uint32_t> declared_;
    bool footer_ = false;
};

// The 128-byte ID3v1 tag. `track` 0 writes ID3v1.0 (a 30-byte comment).
struct ID3v1Fields {
    std::string title, artist, album, year, comment;
    int track = 0;
    int genre = 255;
};
inline Bytes ID3v1(const ID3v1Fields& f)
{
    Bytes out = B("TAG");
    auto put = [&](const std::string& s, std::size_t width) {
        Bytes field = B(s.substr(0, width));
        field.resize(width, 0);
        out.insert(out.end(), field.begin(), field.end());
    };
    put(f.title, 30);
    put(f.artist, 30);
    put(f.album, 30);
    put(f.year, 4);
    if (f.track != 0) {
        put(f.comment, 28);
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(f.track));
    } else {
        put(f.comment, 30);
    }
    out.push_back(static_cast<std::uint8_t>(f.genre));
    return out;
}

// Bytes that stand for MPEG audio: a frame sync and a counting pattern.
inline Bytes Audio(std::size_t n, std::uint8_t seed = 1)
{
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(i * 31 + seed);
    if (n >= 2) {
        out[0] = 0xFF;
        out[1] = 0xFB;
    }
    return out;
}

// --- PARAM.SFO and EBOOT.PBP -------------------------------------------------------

struct SFOEntry {
    std::string key{};
    Bytes value{}; // stored bytes (a text value includes its NUL)
    std::uint16_t format = 0x0204;
    std::optional<std::uint32_t> length{};    // DataLength; default value.size()
    std::optional<std::uint32_t> maxLength{}; // DataMaxLength; default value.size() rounded to 4
};

inline SFOEntry SFOText(std::string key, std::string_view value)
{
    return {std::move(key), Cat({B(value), {0}})};
}

// A PARAM.SFO block laid out as the console writes it: header, index, key table
// (padded to 4 bytes), data table.
inline Bytes BuildSFO(const std::vector<SFOEntry>& entries)
{
    Bytes keys, data, index;
    for (const SFOEntry& e : entries) {
        std::uint32_t maxLength =
            e.maxLength ? *e.maxLength : static_cast<std::uint32_t>((e.value.size() + 3) / 4 * 4);
        PutLE(index, static_cast<std::uint32_t>(keys.size()), 2);
        PutLE(index, e.format, 2);
        PutLE(index, e.length ? *e.length : static_cast<std::uint32_t>(e.value.size()), 4);
        PutLE(index, maxLength, 4);
        PutLE(index, static_cast<std::uint32_t>(data.size()), 4);
        keys.insert(keys.end(), e.key.begin(), e.key.end());
        keys.push_back(0);
        Bytes stored = e.value;
        stored.resize(std::max<std::size_t>(stored.size(), maxLength), 0);
        data.insert(data.end(), stored.begin(), stored.end());
    }
    keys.resize((keys.size() + 3) / 4 * 4, 0);
    std::uint32_t keyTable = 20 + static_cast<std::uint32_t>(index.size());
    std::uint32_t dataTable = keyTable + static_cast<std::uint32_t>(keys.size());
    Bytes out = B("\0PSF");
    PutLE(out, 0x0101, 4);
    PutLE(out, keyTable, 4);
    PutLE(out, dataTable, 4);
    PutLE(out, static_cast<std::uint32_t>(entries.size()), 4);
    return Cat({out, index, keys, data});
}

// An EBOOT.PBP with the eight sections in header order.
struct PBPSections {
    Bytes paramSfo{}, icon0{}, icon1{}, pic0{}, pic1{}, snd0{}, dataPsp{}, dataPsar{};
};
inline Bytes BuildPBP(const PBPSections& s)
{
    Bytes out = B("\0PBP");
    PutLE(out, 0x10000, 4);
    std::uint32_t at = 40;
    for (const Bytes* part :
         {&s.paramSfo, &s.icon0, &s.icon1, &s.pic0, &s.pic1, &s.snd0, &s.dataPsp, &s.dataPsar}) {
        PutLE(out, at, 4);
        at += static_cast<std::uint32_t>(part->size());
    }
    return Cat({out, s.paramSfo, s.icon0, s.icon1, s.pic0, s.pic1, s.snd0, s.dataPsp, s.dataPsar});
}

// Overwrites the little-endian 32-bit field `index` of a package header.
inline void SetPBPOffset(Bytes& pbp, int index, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        pbp.at(4 * index + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// --- Device video tail --------------------------------------------------------------

inline const Bytes kMP4TitleMarker = {0x00, 0x01, 0x2A, 0x0E, 0x00, 0x01};
inline const Bytes kMP4EndMarker = {0x00, 0x03, 0x55, 0xC4, 0x00, 0x01};

// Title marker, the title as big-endian units, the three trailing units (00 00 and two
// more), the end marker.
inline Bytes MP4TitleEntry(std::string_view title)
{
    return Cat({kMP4TitleMarker, Utf16Units(title, true), {0, 0, 0, 1, 0, 2}, kMP4EndMarker});
}

// --- Files -------------------------------------------------------------------------

inline Bytes ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace korvi::test
