#include "readers/rar_info.h"

#include "platform/text.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <memory>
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
    return platform::Utf8OrLatin1(platform::ByteView(bytes.data(), n));
}

// The comment's bytes at `at`, cut to the cap; nullopt when the file ends before them.
std::optional<std::string> commentAt(const platform::ByteSource& file, std::uint64_t at,
                                     std::uint64_t size)
{
    const std::uint64_t want = std::min<std::uint64_t>(size, kMaxRarComment);
    const std::vector<std::uint8_t> bytes = file.read(at, want);
    if (bytes.size() != want)
        return std::nullopt;
    return commentText(bytes);
}

// Comments bigger than this, packed or unpacked, are not unpacked: a comment is a few
// lines of text, and a lying header must not make the library work for long.
constexpr std::uint64_t kMaxPackedComment = 1024 * 1024;

// A CRC-32 (the polynomial of zip and RAR) for the headers of the archives built below.
std::uint32_t crc32(const std::vector<std::uint8_t>& bytes, std::size_t from = 0)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putLe(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putVint(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    do {
        const auto low = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
        out.push_back(value ? (low | 0x80) : low);
    } while (value);
}

// The one entry of an archive held in memory, unpacked by the archive library, which
// checks it against the CRC in its header. nullopt when the library refuses it.
std::optional<std::string> unpackOnlyEntry(const std::vector<std::uint8_t>& archive)
{
    std::unique_ptr<struct archive, decltype(&archive_read_free)> a(archive_read_new(),
                                                                    &archive_read_free);
    if (!a)
        return std::nullopt;
    archive_read_support_format_rar(a.get());
    archive_read_support_format_rar5(a.get());
    if (archive_read_open_memory(a.get(), archive.data(), archive.size()) != ARCHIVE_OK)
        return std::nullopt;
    archive_entry* entry = nullptr;
    if (archive_read_next_header(a.get(), &entry) != ARCHIVE_OK)
        return std::nullopt;
    std::vector<std::uint8_t> text;
    std::uint8_t chunk[8192];
    for (;;) {
        const la_ssize_t n = archive_read_data(a.get(), chunk, sizeof chunk);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        // Past the cap the rest is still unpacked, so that the CRC is checked.
        const std::size_t room = kMaxRarComment - std::min(text.size(), kMaxRarComment);
        text.insert(text.end(), chunk, chunk + std::min<std::size_t>(room, std::size_t(n)));
    }
    return commentText(text);
}

// A RAR 2.9+ comment: the packed bytes of the CMT service block become the data of a
// file entry with the block's method, version, sizes, dictionary bits and CRC.
std::optional<std::string> unpackRar4Comment(const std::vector<std::uint8_t>& packed,
                                             std::uint64_t unpacked, std::uint32_t crc,
                                             std::uint8_t version, std::uint8_t method,
                                             std::uint16_t dictionaryFlags)
{
    auto block = [](std::uint8_t type, std::uint16_t flags, const std::vector<std::uint8_t>& f) {
        std::vector<std::uint8_t> b{0, 0, type};
        putLe(b, flags, 2);
        putLe(b, 7 + f.size(), 2);
        b.insert(b.end(), f.begin(), f.end());
        const std::uint32_t crc = crc32(b, 2);
        b[0] = static_cast<std::uint8_t>(crc);
        b[1] = static_cast<std::uint8_t>(crc >> 8);
        return b;
    };
    std::vector<std::uint8_t> out{'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
    const auto main = block(0x73, 0, std::vector<std::uint8_t>(6, 0));
    out.insert(out.end(), main.begin(), main.end());
    std::vector<std::uint8_t> fields;
    putLe(fields, packed.size(), 4);
    putLe(fields, unpacked, 4);
    fields.push_back(2); // made on Windows: plain attributes
    putLe(fields, crc, 4);
    putLe(fields, 0, 4); // time
    fields.push_back(version);
    fields.push_back(method);
    putLe(fields, 3, 2);
    putLe(fields, 0x20, 4);
    fields.insert(fields.end(), {'C', 'M', 'T'});
    const auto file =
        block(0x74, static_cast<std::uint16_t>(0x8000 | (dictionaryFlags & 0xE0)), fields);
    out.insert(out.end(), file.begin(), file.end());
    out.insert(out.end(), packed.begin(), packed.end());
    const auto end = block(0x7B, 0x4000, {});
    out.insert(out.end(), end.begin(), end.end());
    return unpackOnlyEntry(out);
}

// A RAR 5 comment: the CMT service header's data as the data of a file header with the
// same compression information, unpacked size and (when present) CRC.
std::optional<std::string> unpackRar5Comment(const std::vector<std::uint8_t>& packed,
                                             std::uint64_t unpacked,
                                             std::optional<std::uint32_t> crc,
                                             std::uint64_t compression)
{
    auto block = [](const std::vector<std::uint8_t>& body) {
        std::vector<std::uint8_t> sized;
        putVint(sized, body.size());
        sized.insert(sized.end(), body.begin(), body.end());
        std::vector<std::uint8_t> b;
        putLe(b, crc32(sized), 4);
        b.insert(b.end(), sized.begin(), sized.end());
        return b;
    };
    std::vector<std::uint8_t> out{'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
    const auto main = block({1, 0, 0});
    out.insert(out.end(), main.begin(), main.end());
    std::vector<std::uint8_t> file;
    putVint(file, 2);   // file header
    putVint(file, 0x2); // with a data area
    putVint(file, packed.size());
    putVint(file, crc ? 0x4 : 0);
    putVint(file, unpacked);
    putVint(file, 0x20);
    if (crc)
        putLe(file, *crc, 4);
    // Never solid (nothing came before), and the smallest window that holds the whole
    // text: the header's dictionary size may be gigabytes the text never reaches back.
    std::uint64_t window = 0;
    while (window < 15 && (std::uint64_t{0x20000} << window) < unpacked)
        ++window;
    putVint(file, (compression & ~std::uint64_t(0x40 | (0xF << 10))) | (window << 10));
    putVint(file, 0); // Windows
    putVint(file, 3);
    file.insert(file.end(), {'C', 'M', 'T'});
    const auto header = block(file);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), packed.begin(), packed.end());
    const auto end = block({5, 0, 0});
    out.insert(out.end(), end.begin(), end.end());
    return unpackOnlyEntry(out);
}

// A file header of the same name as the file header before it (`previous`, as the
// archive library reads that one): its first name byte becomes one that tells the two
// apart and its checksum follows. A header whose checksum is wrong already is left as
// it is, for the library to find. `name` becomes the name as the library will read it.
void renameRepeatedFile(const std::vector<std::uint8_t>& header, std::uint64_t pos,
                        std::uint64_t nameAt, std::vector<std::uint8_t>& name,
                        const std::vector<std::uint8_t>& previous, std::size_t index, RarInfo& info)
{
    if (name.empty() || name != previous || header.size() < 7 ||
        (crc32(header, 2) & 0xFFFFu) != (header[0] | (std::uint32_t{header[1]} << 8)))
        return;
    // "/" and "\" would make a folder of it; "_" or "-" never do.
    name[0] = name[0] == '_' ? '-' : '_';
    std::vector<std::uint8_t> edited = header;
    edited[nameAt] = name[0];
    const std::uint32_t crc = crc32(edited, 2);
    info.edits.push_back({pos, static_cast<std::uint8_t>(crc)});
    info.edits.push_back({pos + 1, static_cast<std::uint8_t>(crc >> 8)});
    info.edits.push_back({pos + nameAt, name[0]});
    info.renamed.push_back(index);
}

// RAR 1.5 to 4.x: 7-byte marker, then blocks of CRC16, type, flags, size (and an
// added data size for file-like blocks).
void readRar4(const platform::ByteSource& file, RarInfo& info)
{
    constexpr std::uint8_t kMain = 0x73, kFile = 0x74, kOldComment = 0x75, kSub = 0x7A, kEnd = 0x7B;
    std::uint64_t pos = 7;
    std::size_t files = 0;
    std::vector<std::uint8_t> previousName;
    for (int n = 0; n < kMaxBlocks; ++n) {
        const std::vector<std::uint8_t> head = file.read(pos, 7);
        platform::ByteView h(head);
        if (!h.has(0, 7))
            return;
        const std::uint8_t type = h.at(2);
        const std::uint32_t flags = *h.u16le(3);
        const std::uint32_t size = *h.u16le(5);
        if (size < 7)
            return;
        const std::vector<std::uint8_t> block = file.read(pos, size);
        platform::ByteView b(block);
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
            if (type == kFile) {
                std::vector<std::uint8_t> name = b.mid(nameAt, nameSize).toVector();
                renameRepeatedFile(block, pos, nameAt, name, previousName, files++, info);
                previousName = std::move(name);
            }
            if (type == kFile && (flags & 0x0004))
                info.fileEncrypted = true;
            if (type == kFile && (flags & 0x0003)) // continued from or in another volume
                info.multiVolume = true;
            if (type == kSub && b.matches(nameAt, "CMT") && nameSize == 3) {
                info.hasComment = true;
                if (method == 0x30 && !(flags & 0x0004)) {
                    info.comment = commentAt(file, pos + size, data);
                } else if (!(flags & 0x0004) && data <= kMaxPackedComment &&
                           *b.u32le(11) <= kMaxPackedComment && !(flags & 0x0100)) {
                    const std::vector<std::uint8_t> packed = file.read(pos + size, data);
                    const std::uint64_t unpacked = *b.u32le(11);
                    if (packed.size() == data)
                        info.comment = unpackRar4Comment(packed, unpacked, *b.u32le(16), b.at(24),
                                                         method, static_cast<std::uint16_t>(flags));
                }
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
std::optional<std::uint64_t> vint(platform::ByteView b, std::uint64_t& at)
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
void readRar5(const platform::ByteSource& file, RarInfo& info)
{
    constexpr std::uint64_t kMain = 1, kFile = 2, kService = 3, kEncryption = 4, kEnd = 5;
    constexpr std::uint64_t kMaxHeader = 2 * 1024 * 1024;
    std::uint64_t pos = 8;
    for (int n = 0; n < kMaxBlocks; ++n) {
        const std::vector<std::uint8_t> start = file.read(pos, 4 + 3);
        platform::ByteView s(start);
        std::uint64_t at = 4;
        const auto headerSize = vint(s, at);
        if (!headerSize || *headerSize == 0 || *headerSize > kMaxHeader)
            return;
        const std::uint64_t bodyAt = pos + at;
        const std::vector<std::uint8_t> body = file.read(bodyAt, *headerSize);
        platform::ByteView b(body);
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
            std::optional<std::uint32_t> dataCrc;
            if (*fileFlags & 0x4) {
                dataCrc = b.u32le(i);
                i += 4;
            }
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
                    // A size past the header's end would wrap the walk back round.
                    if (!recordSize || *recordSize == 0 || *recordSize > *headerSize - recordAt)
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
                if (method == 0 && !encrypted) {
                    info.comment = commentAt(file, bodyAt + *headerSize, dataSize);
                } else if (!encrypted && dataSize <= kMaxPackedComment &&
                           *unpacked <= kMaxPackedComment &&
                           !(*fileFlags & 0x8)) { // the unpacked size is known
                    const std::vector<std::uint8_t> packed =
                        file.read(bodyAt + *headerSize, dataSize);
                    if (packed.size() == dataSize)
                        info.comment = unpackRar5Comment(packed, *unpacked, dataCrc, *compression);
                }
            }
        }
        if (*type == kEnd || dataSize > UINT64_MAX - bodyAt - *headerSize)
            return;
        pos = bodyAt + *headerSize + dataSize;
    }
}

} // namespace

RarInfo ReadRarInfo(const platform::ByteSource& file)
{
    RarInfo info;
    const std::vector<std::uint8_t> head = file.read(0, 8);
    platform::ByteView h(head);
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
    platform::FileSource file;
    if (!file.open(path))
        return {};
    return ReadRarInfo(file);
}

} // namespace korvi
