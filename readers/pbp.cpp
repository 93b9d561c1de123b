/*
 * Reads the package's header of ten 32-bit offsets and turns a pair of them into a section: either
 * the PARAM.SFO section, passed to the block parser, or a picture section, copied to a file or
 * returned in memory. The block parser walks the 16-byte index entries in order and resolves each
 * key and value offset against the key and data tables named in the block's header. Every public
 * call opens or reads the header afresh, so nothing is shared between calls.
 */
#include "readers/pbp.h"

#include "platform/ascii.h"
#include "platform/byte_source.h"
#include "platform/file_write.h"
#include "platform/text.h"

#include <array>
#include <optional>

namespace korvi {

namespace {

// Real PARAM.SFO blocks hold a few kilobytes; a larger block is read up to this size,
// and entries that point beyond it are not found.
constexpr std::uint64_t kMaxSFOBlock = 16 << 20;

// Indices into the ten header offsets; a section ends where the next offset begins, so ICON0 runs
// to ICON1 and PIC1 to SND0.
constexpr std::size_t kParamSfo = 2, kIcon0 = 3, kIcon1 = 4, kPic1 = 6, kSnd0 = 7;

// The little-endian 32-bit value at `offset` of a header known to hold it.
std::uint32_t GetHeaderDword(platform::ByteView header, std::size_t offset)
{
    // Callers pass only headers already checked to hold 40 bytes, so offsets 0 to 36 are in range.
    return *header.u32le(offset);
}

std::optional<std::array<std::uint32_t, 10>> ReadPBPHeader(const platform::ByteSource& file)
{
    std::vector<std::uint8_t> bytes = file.read(0, 40);
    platform::ByteView header(bytes);
    // A file shorter than 40 bytes reads short and yields no header at all.
    if (header.size() < 40)
        return std::nullopt;
    std::array<std::uint32_t, 10> fields{};
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i] = GetHeaderDword(header, 4 * i);
    return fields;
}

// The section between two header offsets, or nothing when it is absent or broken.
struct Section {
    std::uint64_t start = 0, end = 0;
};
std::optional<Section> PBPSection(const platform::ByteSource& file, std::size_t first,
                                  std::size_t next)
{
    auto header = ReadPBPHeader(file);
    if (!header)
        return std::nullopt;
    Section s{(*header)[first], (*header)[next]};
    // End <= start covers both an absent section (equal offsets, such as ICON0 = ICON1 = 0x100)
    // and a reversed one; end past the file size rejects a cut-short package.
    if (s.end <= s.start || s.end > file.size())
        return std::nullopt;
    return s;
}

bool KeyMatches(platform::ByteView stored, std::string_view wanted)
{
    // The stored key must end with its NUL right after the wanted length.
    if (!stored.has(0, wanted.size() + 1) || stored.at(wanted.size()) != 0)
        return false;
    // With "TITLE", the stored "title\0" matches, while "TITLE_0\0" fails at the NUL check because
    // byte 5 is '_'.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (platform::LowerAscii(static_cast<char>(stored.at(i))) !=
            platform::LowerAscii(wanted[i]))
            return false;
    }
    return true;
}

bool ExtractSection(const std::filesystem::path& pbpPath, const std::filesystem::path& outPath,
                    std::size_t first, std::size_t next)
{
    platform::FileSource file(pbpPath);
    if (!file.isOpen())
        return false;
    auto section = PBPSection(file, first, next);
    return section && platform::ReplaceFile(outPath, {}, {&file, section->start, section->end});
}

} // namespace

std::string GetSFOValue(platform::ByteView block, std::string_view key)
{
    // KeyMatches expects the stored NUL right after the wanted length, so an empty key or one
    // holding a NUL is refused here.
    if (key.empty() || key.find('\0') != std::string_view::npos)
        return {};
    auto keyTable = block.u32le(8), dataTable = block.u32le(12), count = block.u32le(16);
    // The count sits at bytes 16 to 19, so a block that has it also holds both table offsets.
    if (!count)
        return {};
    for (std::uint64_t i = 0; i < *count; ++i) {
        // Entry i starts at 20 + 16 * i; the third entry (i = 2) starts at byte 52.
        const std::uint64_t entry = 20 + 16 * i;
        if (!block.has(entry, 16))
            break; // the entries the count names are not all there
        // The 16-bit key offset is relative to the key table; widening to 64 bits keeps the sum
        // from overflowing.
        std::uint64_t keyPos = std::uint64_t{*keyTable} + *block.u16le(entry);
        if (!KeyMatches(block.mid(keyPos), key))
            continue;
        std::uint64_t length = *block.u32le(entry + 4);
        std::uint64_t valuePos = std::uint64_t{*dataTable} + *block.u32le(entry + 12);
        // A matching key whose value lies outside the block ends the search with "" rather than
        // trying later entries.
        if (!block.has(valuePos, length))
            return {};
        platform::ByteView value = block.mid(valuePos, length);
        return platform::Utf8OrLatin1(value.mid(0, std::min(value.find(0), value.size())));
    }
    return {};
}

std::string GetSFOValue(const std::filesystem::path& sfoPath, std::string_view key)
{
    platform::FileSource file(sfoPath);
    if (!file.isOpen())
        return {};
    std::vector<std::uint8_t> block = file.read(0, kMaxSFOBlock);
    return GetSFOValue(platform::ByteView(block), key);
}

std::string GetPBPSFOValue(const std::filesystem::path& pbpPath, std::string_view key)
{
    platform::FileSource file(pbpPath);
    if (!file.isOpen())
        return {};
    return GetPBPSFOValue(file, key);
}

std::string GetPBPSFOValue(const platform::ByteSource& file, std::string_view key)
{
    auto section = PBPSection(file, kParamSfo, kIcon0);
    if (!section)
        return {};
    std::vector<std::uint8_t> block =
        file.read(section->start, std::min(section->end - section->start, kMaxSFOBlock));
    return GetSFOValue(platform::ByteView(block), key);
}

bool ExtractPBPIcon0(const std::filesystem::path& pbpPath, const std::filesystem::path& outPath)
{
    return ExtractSection(pbpPath, outPath, kIcon0, kIcon1);
}

bool ExtractPBPPic1(const std::filesystem::path& pbpPath, const std::filesystem::path& outPath)
{
    return ExtractSection(pbpPath, outPath, kPic1, kSnd0);
}

std::vector<std::uint8_t> ReadPBPIcon0(const std::filesystem::path& pbpPath, std::uint64_t maxBytes)
{
    platform::FileSource file(pbpPath);
    if (!file.isOpen())
        return {};
    auto section = PBPSection(file, kIcon0, kIcon1);
    // The length is checked before reading, so an oversized section is never allocated.
    if (!section || section->end - section->start > maxBytes)
        return {};
    std::vector<std::uint8_t> bytes = file.read(section->start, section->end - section->start);
    if (bytes.size() != section->end - section->start)
        return {}; // the file changed under the read
    return bytes;
}

} // namespace korvi
