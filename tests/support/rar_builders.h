#pragma once
// RAR archives built block by block: the blocks the header reader looks at, with the
// checksums the archive library checks, so that stored entries also extract.
// Header-only.

#include "support/format_builders.h"

#include <string>
#include <string_view>

namespace korvi::test {

inline std::uint32_t Crc32(const Bytes& bytes, std::size_t from = 0)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// RAR 1.5-4.x.
namespace rar4 {

inline Bytes Marker()
{
    return {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
}

inline Bytes Block(std::uint8_t type, std::uint16_t flags, const Bytes& fields)
{
    Bytes out = {0, 0, type};
    PutLE(out, flags, 2);
    PutLE(out, static_cast<std::uint32_t>(7 + fields.size()), 2);
    out = Cat({out, fields});
    const std::uint32_t crc = Crc32(out, 2); // of the header after its checksum
    out[0] = static_cast<std::uint8_t>(crc);
    out[1] = static_cast<std::uint8_t>(crc >> 8);
    return out;
}

inline Bytes Main(std::uint16_t flags = 0, const Bytes& inner = {})
{
    return Block(0x73, flags, Cat({Zeros(6), inner}));
}

// A file (0x74) or a sub-block such as the comment "CMT" (0x7A), followed by its data.
inline Bytes Entry(std::uint8_t type, std::string_view name, const Bytes& data,
                   std::uint16_t flags = 0, std::uint8_t method = 0x30)
{
    Bytes f;
    PutLE(f, static_cast<std::uint32_t>(data.size()), 4); // packed size
    PutLE(f, static_cast<std::uint32_t>(data.size()), 4); // unpacked size
    f.push_back(3);                                       // host: Unix
    PutLE(f, Crc32(data), 4);
    PutLE(f, 0x3E210000, 4); // 1 January 2011
    f.push_back(29);
    f.push_back(method);
    PutLE(f, static_cast<std::uint32_t>(name.size()), 2);
    PutLE(f, 0100644, 4); // a regular file
    return Cat({Block(type, static_cast<std::uint16_t>(flags | 0x8000), Cat({f, B(name)})), data});
}

inline Bytes End()
{
    return Block(0x7B, 0x4000, {});
}

} // namespace rar4

// RAR 5.
namespace rar5 {

inline Bytes Marker()
{
    return {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
}

inline Bytes Vint(std::uint64_t v)
{
    Bytes out;
    do {
        std::uint8_t b = v & 0x7F;
        v >>= 7;
        out.push_back(v ? (b | 0x80) : b);
    } while (v);
    return out;
}

// CRC32, header size, then `body` (type, flags and the rest), then the data area.
inline Bytes Block(const Bytes& body, const Bytes& data = {})
{
    const Bytes header = Cat({Vint(body.size()), body});
    Bytes crc;
    PutLE(crc, Crc32(header), 4);
    return Cat({crc, header, data});
}

inline Bytes Main()
{
    return Block(Cat({Vint(1), Vint(0), Vint(0)}));
}

// A file (2) or a service header such as "CMT" (3); `extra` is the extra area.
inline Bytes Entry(std::uint64_t type, std::string_view name, const Bytes& data,
                   const Bytes& extra = {}, std::uint64_t method = 0)
{
    std::uint64_t flags = 0x2 | (extra.empty() ? 0 : 0x1);
    Bytes body = Cat({Vint(type), Vint(flags)});
    if (!extra.empty())
        body = Cat({body, Vint(extra.size())});
    // Data size; file flags, unpacked size, attributes (a regular file), compression,
    // host (Unix), name.
    body = Cat({body, Vint(data.size()), Vint(0), Vint(data.size()), Vint(0100644),
                Vint(method << 7), Vint(1), Vint(name.size()), B(name), extra});
    return Block(body, data);
}

// The extra record that marks an entry's data as encrypted.
inline Bytes EncryptionRecord()
{
    Bytes rec = Cat({Vint(1), Zeros(8)});
    return Cat({Vint(rec.size()), rec});
}

inline Bytes Encryption()
{
    return Block(Cat({Vint(4), Vint(0), Zeros(20)}));
}

inline Bytes End()
{
    return Block(Cat({Vint(5), Vint(0), Vint(0)}));
}

} // namespace rar5

} // namespace korvi::test
