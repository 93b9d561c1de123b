#include "readers/rar_info.h"

#include "platform/text.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace korvi {

namespace {

// Blocks looked at before giving up: a real archive of this many entries is rare,
// and a crafted one cannot keep the walk going for ever.
constexpr int kMaxBlocks = 200000;

std::string commentText(const std::vector<std::uint8_t>& bytes)
{
    // Up to the first NUL, as valid UTF-8 (older archives hold single-byte text).
    std::size_t n = 0;
    while (n < bytes.size() && bytes[n] != 0)
        ++n;
    return Utf8OrLatin1(ByteView(bytes.data(), n));
}

// The comment's bytes at `at`, cut to the cap; nullopt when the file ends before them.
std::optional<std::string> commentAt(const ByteSource& file, std::uint64_t at, std::uint64_t size)
{
    const std::uint64_t want = std::min<std::uint64_t>(size, kMaxRarComment);
    const std::vector<std::uint8_t> bytes = file.read(at, want);
    if (bytes.size() != want)
        return std::nullopt;
    return commentText(bytes);
}

// RAR 1.5 to 4.x: 7-byte marker, then blocks of CRC16, type, flags, size (and an
// added data size for file-like blocks).
void readRar4(const ByteSource& file, RarInfo& info)
{
    constexpr std::uint8_t kMain = 0x73, kFile = 0x74, kOldComment = 0x75, kSub = 0x7A, kEnd = 0x7B;
    std::uint64_t pos = 7;
    for (int n = 0; n < kMaxBlocks; ++n) {
        const std::vector<std::uint8_t> head = file.read(pos, 7);
        ByteView h(head);
        if (!h.has(0, 7))
            return;
        const std::uint8_t type = h.at(2);
        const std::uint32_t flags = *h.u16le(3);
        const std::uint32_t size = *h.u16le(5);
        if (size < 7)
            return;
        const std::vector<std::uint8_t> block = file.read(pos, size);
        ByteView b(block);
        if (!b.has(0, size))
            return;
        std::uint64_t data = 0;
        if (type == kFile || type == kSub) {
            // PACK_SIZE, UNP_SIZE, OS, CRC, time, version, method, NAME_SIZE, attributes.
            if (size < 32)
                return;
            data = *b.u32le(7);
            std::uint64_t nameAt = 32;
            if (flags & 0x0100) { // 64-bit sizes
                if (size < 40)
                    return;
                data |= static_cast<std::uint64_t>(*b.u32le(32)) << 32;
                nameAt = 40;
            }
            const std::uint32_t nameSize = *b.u16le(26);
            const std::uint8_t method = b.at(25);
            if (type == kFile && (flags & 0x0004))
                info.fileEncrypted = true;
            if (type == kFile && (flags & 0x0003)) // continued from or in another volume
                info.multiVolume = true;
            if (type == kSub && b.matches(nameAt, "CMT") && nameSize == 3) {
                info.hasComment = true;
                if (method == 0x30 && !(flags & 0x0004))
                    info.comment = commentAt(file, pos + size, data);
            }
        } else if (flags & 0x8000) {
            data = b.u32le(7).value_or(0);
        }
        if (type == kMain) {
            if (flags & 0x0001)
                info.multiVolume = true;
            if (flags & 0x0080) {
                info.headersEncrypted = true;
                return;
            }
            // Archives before 2.9 keep the comment in a block inside the main header.
            if ((flags & 0x0002) && b.at(13 + 2) == kOldComment && b.has(13, 13)) {
                info.hasComment = true;
                const std::uint32_t unpacked = *b.u16le(13 + 7);
                if (b.at(13 + 10) == 0x30 && b.has(13 + 13, unpacked))
                    info.comment = commentText(b.mid(13 + 13, unpacked).toVector());
            }
        }
        if (type == kEnd || data > UINT64_MAX - pos - size)
            return;
        pos += size + data;
    }
}

// A RAR 5 variable-length integer: seven bits a byte, low bits first.
std::optional<std::uint64_t> vint(ByteView b, std::uint64_t& at)
{
    std::uint64_t value = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
        if (!b.has(at, 1))
            return std::nullopt;
        const std::uint8_t byte = b.at(at++);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return value;
    }
    return std::nullopt;
}

// RAR 5: 8-byte marker, then blocks of CRC32, header size, type, flags and the
// type's fields; sizes are variable-length integers.
void readRar5(const ByteSource& file, RarInfo& info)
{
    constexpr std::uint64_t kMain = 1, kFile = 2, kService = 3, kEncryption = 4, kEnd = 5;
    constexpr std::uint64_t kMaxHeader = 2 * 1024 * 1024;
    std::uint64_t pos = 8;
    for (int n = 0; n < kMaxBlocks; ++n) {
        const std::vector<std::uint8_t> start = file.read(pos, 4 + 3);
        ByteView s(start);
        std::uint64_t at = 4;
        const auto headerSize = vint(s, at);
        if (!headerSize || *headerSize == 0 || *headerSize > kMaxHeader)
            return;
        const std::uint64_t bodyAt = pos + at;
        const std::vector<std::uint8_t> body = file.read(bodyAt, *headerSize);
        ByteView b(body);
        if (!b.has(0, *headerSize))
            return;
        std::uint64_t i = 0;
        const auto type = vint(b, i);
        const auto flags = vint(b, i);
        if (!type || !flags)
            return;
        std::uint64_t extraSize = 0, dataSize = 0;
        if (*flags & 0x1) {
            auto v = vint(b, i);
            if (!v)
                return;
            extraSize = *v;
        }
        if (*flags & 0x2) {
            auto v = vint(b, i);
            if (!v)
                return;
            dataSize = *v;
        }
        if (*flags & 0x18) // the data continues from or in another volume
            info.multiVolume = true;
        if (*type == kMain) {
            const auto archiveFlags = vint(b, i);
            if (archiveFlags && (*archiveFlags & 0x1))
                info.multiVolume = true;
        }
        if (*type == kEncryption) {
            info.headersEncrypted = true;
            return;
        }
        if (*type == kFile || *type == kService) {
            const auto fileFlags = vint(b, i);
            const auto unpacked = vint(b, i);
            const auto attributes = vint(b, i);
            if (!fileFlags || !unpacked || !attributes)
                return;
            if (*fileFlags & 0x2)
                i += 4; // modification time
            if (*fileFlags & 0x4)
                i += 4; // data CRC32
            const auto compression = vint(b, i);
            const auto hostOs = vint(b, i);
            const auto nameSize = vint(b, i);
            if (!compression || !hostOs || !nameSize || !b.has(i, *nameSize))
                return;
            const bool isComment = *type == kService && *nameSize == 3 && b.matches(i, "CMT");
            // The extra area ends the header; a record of type 1 is the encryption one.
            bool encrypted = false;
            if (extraSize <= *headerSize) {
                std::uint64_t r = *headerSize - extraSize;
                while (r < *headerSize) {
                    std::uint64_t recordAt = r;
                    const auto recordSize = vint(b, recordAt);
                    if (!recordSize || *recordSize == 0)
                        break;
                    std::uint64_t typeAt = recordAt;
                    const auto recordType = vint(b, typeAt);
                    if (recordType && *recordType == 1)
                        encrypted = true;
                    r = recordAt + *recordSize;
                }
            }
            if (*type == kFile && encrypted)
                info.fileEncrypted = true;
            if (isComment) {
                info.hasComment = true;
                const std::uint64_t method = (*compression >> 7) & 0x7;
                if (method == 0 && !encrypted)
                    info.comment = commentAt(file, bodyAt + *headerSize, dataSize);
            }
        }
        if (*type == kEnd || dataSize > UINT64_MAX - bodyAt - *headerSize)
            return;
        pos = bodyAt + *headerSize + dataSize;
    }
}

} // namespace

RarInfo ReadRarInfo(const ByteSource& file)
{
    RarInfo info;
    const std::vector<std::uint8_t> head = file.read(0, 8);
    ByteView h(head);
    if (h.matches(0, std::string_view("Rar!\x1A\x07\x01\x00", 8))) {
        info.version = 5;
        readRar5(file, info);
    } else if (h.matches(0, std::string_view("Rar!\x1A\x07\x00", 7))) {
        info.version = 4;
        readRar4(file, info);
    }
    return info;
}

RarInfo ReadRarInfo(const std::filesystem::path& path)
{
    FileSource file;
    if (!file.open(path))
        return {};
    return ReadRarInfo(file);
}

} // namespace korvi
