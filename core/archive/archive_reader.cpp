/*
 * Opens zip or RAR archives through libarchive, either by file name or through a Source of
 * callbacks on its own descriptor, and turns entry names into UTF-8 text and path parts.
 * ArchiveReader owns the library's handle. openSource fills a Source with the descriptor, the file
 * size, a read block and byte edits sorted by offset, then passes its static read, skip and seek
 * functions to the library with source_ as their data, so source_ has to outlive the reading.
 * Library failures become an ArchiveError through ClassifyArchiveFailure, tagged with the stage
 * they came from. Utf8Locale switches the calling thread to a UTF-8 character-type locale while it
 * lives.
 */
#include "core/archive/archive_reader.h"

#include "core/library/file_names.h"
#include "platform/text.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvi {

namespace {

constexpr std::size_t kReadBlock = 1 << 16;
// Enough for a zip entry's local header with a long name and its extra fields.
constexpr std::size_t kHeaderBlock = 1 << 12;

// Code page 437, the character set of zip names stored without the UTF-8 flag (and of
// RAR names without a Unicode form): the characters of bytes 0x80 to 0xFF.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// An entry's name as text: UTF-8 when its bytes are valid UTF-8, else read in code page
// 437. Bytes below 0x80 stay themselves, so "/" is found where the archive put it and
// nowhere inside a character of a multi-byte code page.
std::string nameText(std::string_view raw)
{
    const platform::ByteView bytes(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
    if (platform::IsValidUtf8(bytes))
        return std::string(raw);
    std::string out;
    out.reserve(raw.size() * 2);
    // Worked example: the bytes 'A' then 0x81 give "A" followed by the UTF-8 of the table entry at
    // index 0x81 - 0x80 = 1.
    for (unsigned char c : raw) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else
            platform::AppendUtf8(out, kCp437High[c - 0x80]);
    }
    return out;
}

// Looks only at the first two characters, so "C:", "c:music" and "a:b" all count as drive-led and
// are refused by ArchivePathComponents.
bool isDriveLetter(std::string_view part)
{
    return part.size() >= 2 && part[1] == ':' &&
           ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

} // namespace

// The archive's file for openForHeaders: the library's own reading of a file asks for at
// least 64 KiB at a time, whatever block it is given.
struct ArchiveReader::Source {
    int fd = -1;
    std::int64_t size = 0;
    std::vector<char> block;
    // edit finds its first edit with lower_bound, which is only correct while this stays sorted by
    // offset.
    std::vector<RarByteEdit> edits; // by offset

    // Puts the edits that fall into `got` bytes read at `at` into the block.
    void edit(off_t at, std::size_t got)
    {
        // The first edit at or past `at`. The loop stops at the first one at `at + got` or beyond.
        // Example: at = 65536, got = 65536 and an edit at 70000 writes block index 4464.
        const auto first = std::lower_bound(
            edits.begin(), edits.end(), static_cast<std::uint64_t>(at),
            [](const RarByteEdit& e, std::uint64_t offset) { return e.offset < offset; });
        for (auto it = first;
             it != edits.end() && it->offset - static_cast<std::uint64_t>(at) < got; ++it)
            block[it->offset - static_cast<std::uint64_t>(at)] = static_cast<char>(it->value);
    }

    ~Source()
    {
        if (fd >= 0)
            ::close(fd);
    }

    static la_ssize_t read(archive* a, void* data, const void** buf)
    {
        auto* self = static_cast<Source*>(data);
        *buf = self->block.data();
        // The position is taken before reading, so it is the file offset of block[0]. It is only
        // needed when there are edits. If lseek fails (at < 0), the block is returned without its
        // edits.
        const off_t at = self->edits.empty() ? 0 : ::lseek(self->fd, 0, SEEK_CUR);
        for (;;) {
            // Interrupted reads are retried. A return of 0 is the end of the file for the library,
            // and other errors are reported as -1 with errno.
            const ssize_t got = ::read(self->fd, self->block.data(), self->block.size());
            if (got > 0 && at >= 0 && !self->edits.empty())
                self->edit(at, static_cast<std::size_t>(got));
            if (got >= 0)
                return got;
            if (errno != EINTR) {
                archive_set_error(a, errno, "Error reading file");
                return -1;
            }
        }
    }

    // Never past the end: a skip of 0 lets the library read through instead and find the
    // file cut short.
    static la_int64_t skip(archive*, void* data, la_int64_t request)
    {
        auto* self = static_cast<Source*>(data);
        const off_t at = ::lseek(self->fd, 0, SEEK_CUR);
        // Example: size 1000, position 900 and a request of 200 give 0, so nothing is skipped. A
        // request of 100 moves to 1000 and reports 100.
        if (at < 0 || request <= 0 || at >= self->size || request > self->size - at)
            return 0;
        const off_t to = ::lseek(self->fd, static_cast<off_t>(request), SEEK_CUR);
        return to < 0 ? 0 : to - at;
    }

    static la_int64_t seek(archive* a, void* data, la_int64_t offset, int whence)
    {
        auto* self = static_cast<Source*>(data);
        // A failed seek is reported as ARCHIVE_FATAL with errno, unlike skip, which only answers
        // 0.
        const off_t to = ::lseek(self->fd, static_cast<off_t>(offset), whence);
        if (to < 0) {
            archive_set_error(a, errno, "Error seeking in file");
            return ARCHIVE_FATAL;
        }
        return to;
    }
};

Utf8Locale::Utf8Locale()
{
    // The names are tried in order and the first locale newlocale accepts is kept. If none is
    // found, nothing changes and the destructor does nothing.
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
        loc_ = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
        if (loc_)
            break;
    }
    // uselocale affects only the calling thread. The previous locale is kept so the destructor can
    // put it back before freeing this one.
    if (loc_)
        old_ = ::uselocale(loc_);
}

Utf8Locale::~Utf8Locale()
{
    if (loc_) {
        ::uselocale(old_);
        ::freelocale(loc_);
    }
}

ArchiveReader::ArchiveReader(ArchiveKind kind) : a(archive_read_new())
{
    // Without a handle no format is registered, and every open returns NoMemory.
    if (!a)
        return;
    // A zip request registers only the zip reader. Any other kind registers both RAR formats, so
    // the kind must match the file.
    if (kind == ArchiveKind::Zip) {
        archive_read_support_format_zip(a);
    } else {
        archive_read_support_format_rar(a);
        archive_read_support_format_rar5(a);
    }
}

ArchiveReader::~ArchiveReader()
{
    if (a)
        archive_read_free(a);
}

ArchiveError ArchiveReader::open(const std::string& path)
{
    if (!a)
        return ArchiveError::NoMemory;
    if (archive_read_open_filename(a, path.c_str(), kReadBlock) != ARCHIVE_OK)
        return failure(ArchiveStage::Open);
    return ArchiveError::None;
}

ArchiveError ArchiveReader::open(const std::string& path, const std::vector<RarByteEdit>& edits)
{
    // With no edits, the library's own file reading is used. With edits, reading goes through
    // Source so each block can be patched.
    return edits.empty() ? open(path) : openSource(path, kReadBlock, edits);
}

ArchiveError ArchiveReader::openForHeaders(const std::string& path)
{
    // Reads go through Source with a 4 KiB block, so each read callback hands the library at most
    // that much.
    return openSource(path, kHeaderBlock, {});
}

ArchiveError ArchiveReader::openSource(const std::string& path, std::size_t block,
                                       const std::vector<RarByteEdit>& edits)
{
    if (!a)
        return ArchiveError::NoMemory;
    // Each call replaces any earlier Source. On a failed open or fstat, source_ is kept with
    // whatever descriptor it has, and its destructor closes a valid one.
    source_ = std::make_unique<Source>();
    source_->edits = edits;
    source_->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (source_->fd < 0 || ::fstat(source_->fd, &st) != 0) {
        // errno is saved at once, before building the message can change it.
        const int error = errno;
        return ClassifyArchiveFailure(ArchiveStage::Open, error, "Failed to open '" + path + "'");
    }
    source_->size = st.st_size;
    source_->block.resize(block);
    archive_read_set_read_callback(a, &Source::read);
    archive_read_set_skip_callback(a, &Source::skip);
    archive_read_set_seek_callback(a, &Source::seek);
    archive_read_set_callback_data(a, source_.get());
    if (archive_read_open1(a) != ARCHIVE_OK)
        return failure(ArchiveStage::Open);
    return ArchiveError::None;
}

ArchiveError ArchiveReader::failure(ArchiveStage stage) const
{
    const char* text = archive_error_string(a);
    return ClassifyArchiveFailure(stage, archive_errno(a), text ? text : "");
}

std::optional<std::string> ArchiveEntryName(archive_entry* e)
{
    // The narrow name is tried first, then the UTF-8 form. Both go through nameText, so bytes that
    // are not UTF-8 are still read as code page 437.
    if (const char* name = archive_entry_pathname(e))
        return nameText(name);
    if (const char* name = archive_entry_pathname_utf8(e))
        return nameText(name);
    if (const wchar_t* wide = archive_entry_pathname_w(e)) {
        std::string out;
        // Each wide character is appended as a code point, with no check for surrogate pairs.
        for (; *wide; ++wide)
            platform::AppendUtf8(out, static_cast<char32_t>(*wide));
        return out;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> ArchivePathComponents(std::string_view name)
{
    // Empty, absolute and drive-led names are refused, as is any ".." part anywhere in the name.
    if (name.empty() || name.front() == '/' || isDriveLetter(name))
        return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound `start <= size` also visits the text after the last "/". Example: "a//./b/" keeps
    // "a" and "b", each passed through ComputerFileName, and drops the empty and "." parts. "./"
    // leaves no parts and gives nullopt.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            parts.push_back(ComputerFileName(part));
        start = end + 1;
    }
    if (parts.empty())
        return std::nullopt;
    return parts;
}

} // namespace korvi
