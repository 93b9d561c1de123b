// Sizes, identifiers and frame texts of ID3v2 tags.

#include "platform/ascii.h"
#include "platform/text.h"
#include "readers/id3_internal.h"

#include <array>
#include <utility>

namespace korvi::id3 {

// Reads four bytes as a big-endian number. When syncsafe is asked for and no byte has its top bit
// set, each byte gives only its low 7 bits, so 00 00 02 01 yields 2*128+1 = 257 rather than 513.
// If any byte has bit 0x80 set, the plain 32-bit reading is used even when syncsafe was requested.
std::uint32_t ReadBigEndianLong(platform::ByteView four, bool syncsafe)
{
    std::uint32_t b0 = four.at(0), b1 = four.at(1), b2 = four.at(2), b3 = four.at(3);
    if (syncsafe && IsSyncsafe(four))
        return b0 << 21 | b1 << 14 | b2 << 7 | b3;
    return b0 << 24 | b1 << 16 | b2 << 8 | b3;
}

bool IsSyncsafe(platform::ByteView four)
{
    // OR-ing the four bytes makes 0x80 show up if any single byte has its top bit set.
    return ((four.at(0) | four.at(1) | four.at(2) | four.at(3)) & 0x80) == 0;
}

void AppendBigEndianLong(std::vector<std::uint8_t>& out, std::uint32_t value, bool syncsafe)
{
    // Syncsafe output keeps 7 bits per byte, so bits at or above 2^28 are dropped. For example,
    // 257 is written as 00 00 02 01.
    if (syncsafe) {
        for (int shift : {21, 14, 7, 0})
            out.push_back(static_cast<std::uint8_t>((value >> shift) & 0x7F));
    } else {
        for (int shift : {24, 16, 8, 0})
            out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    }
}

bool IsValidFrameID(platform::ByteView four)
{
    // Shorter views are rejected before indexing. Only the first four bytes are checked, and a
    // zero byte passes as well as uppercase letters and digits.
    if (four.size() < 4)
        return false;
    for (std::size_t i = 0; i < 4; ++i) {
        std::uint8_t c = four.at(i);
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == 0))
            return false;
    }
    return true;
}

std::size_t RemoveUnsync(std::vector<std::uint8_t>& bytes)
{
    std::size_t out = 0;
    for (std::size_t in = 0; in < bytes.size(); ++in) {
        // bytes[in - 1] still holds the original byte, because writes only reach index out - 1,
        // which is at most in - 1. For example, FF 00 00 becomes FF 00 and 1 is returned: only the
        // first 00 follows an FF.
        if (bytes[in] == 0x00 && in > 0 && bytes[in - 1] == 0xFF)
            continue;
        bytes[out++] = bytes[in];
    }
    std::size_t removed = bytes.size() - out;
    bytes.resize(out);
    return removed;
}

// length excludes the terminator and next points past it. UTF-16 looks only at aligned byte pairs,
// so a 00 00 that starts at an odd offset does not end the string.
StringExtent FindStringEnd(platform::ByteView bytes, std::uint8_t encoding)
{
    StringExtent e;
    if (encoding == Utf16Bom || encoding == Utf16BE) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            if (bytes.at(i) == 0 && bytes.at(i + 1) == 0)
                return {i, i + 2, true};
        }
    } else {
        std::size_t nul = bytes.find(0);
        if (nul != platform::ByteView::npos)
            return {nul, nul + 1, true};
    }
    // With no terminator, length and next both equal the view size, and terminated keeps its
    // default.
    e.length = e.next = bytes.size();
    return e;
}

bool IsPlainFrameID(std::string_view id)
{
    // Stricter than IsValidFrameID: it needs exactly four characters and rejects NUL.
    if (id.size() != 4)
        return false;
    for (char c : id) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

std::string_view TrimBlanks(std::string_view text)
{
    return platform::Trim(text, " ");
}

std::string ApplyLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Every carriage return is dropped and every line feed is written as CR LF. So both "a\r\nb"
    // and "a\nb" become "a\r\nb".
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string ReadID3String(platform::ByteView bytes, std::uint8_t encoding)
{
    // An unknown encoding byte yields an empty string, and anything after the first terminator is
    // ignored.
    if (encoding > Utf8)
        return {};
    platform::ByteView text = bytes.mid(0, FindStringEnd(bytes, encoding).length);
    std::string decoded;
    switch (encoding) {
    case Latin1:
        decoded = platform::Latin1ToUtf8(text);
        break;
    case Utf16Bom:
    case Utf16BE: {
        // A byte-order mark overrides the frame's encoding and is removed. Without one, Utf16Bom
        // text is decoded little-endian and Utf16BE text big-endian.
        bool bigEndian = encoding == Utf16BE;
        if (text.at(0) == 0xFF && text.at(1) == 0xFE && text.size() >= 2) {
            bigEndian = false;
            text = text.mid(2);
        } else if (text.at(0) == 0xFE && text.at(1) == 0xFF && text.size() >= 2) {
            bigEndian = true;
            text = text.mid(2);
        }
        decoded = platform::Utf16ToUtf8(text, bigEndian);
        break;
    }
    case Utf8:
        decoded = platform::Utf8OrLatin1(text);
        break;
    }
    return ApplyLineBreaks(decoded);
}

namespace {

// Whether the description at the start of `rest` is empty; a UTF-16 one holding only its
// byte-order mark is empty too.
bool IsEmptyDescription(platform::ByteView rest, std::uint8_t encoding)
{
    const StringExtent description = FindStringEnd(rest, encoding);
    // A two-byte UTF-16 description made of a byte-order mark alone also counts as empty.
    const bool bomOnly =
        description.length == 2 && (encoding == Utf16Bom || encoding == Utf16BE) &&
        ((rest.at(0) == 0xFF && rest.at(1) == 0xFE) || (rest.at(0) == 0xFE && rest.at(1) == 0xFF));
    return description.length == 0 || bomOnly;
}

} // namespace

std::vector<std::string> ReadID3Strings(platform::ByteView bytes, std::uint8_t encoding)
{
    std::vector<std::string> out;
    // Each pass consumes one string and its terminator. Empty strings are not added, and an
    // unterminated tail is taken as the last string.
    while (!bytes.empty()) {
        StringExtent s = FindStringEnd(bytes, encoding);
        std::string text = ReadID3String(bytes.mid(0, s.length), encoding);
        if (!text.empty())
            out.push_back(std::move(text));
        bytes = bytes.mid(s.next);
    }
    return out;
}

std::optional<CommentFrame> ParseCommentFrame(platform::ByteView data)
{
    if (data.size() < 4)
        return std::nullopt;
    std::uint8_t encoding = data.at(0);
    CommentFrame c;
    // The layout is the encoding byte, a three-byte language, then a description and the text. The
    // text begins after the description's terminator.
    c.language.assign(reinterpret_cast<const char*>(data.data() + 1), 3);
    platform::ByteView rest = data.mid(4);
    c.emptyDescription = IsEmptyDescription(rest, encoding);
    c.text = ReadID3String(rest.mid(FindStringEnd(rest, encoding).next), encoding);
    return c;
}

bool IsPlainFrame(std::string_view id, platform::ByteView data)
{
    const std::uint8_t encoding = data.at(0);
    if (data.empty() || encoding > Utf8)
        return false;
    // Only comment and WXXX frames can qualify. For COMM the description starts after the
    // language, at offset 4; for WXXX it starts right after the encoding byte.
    if (id == "COMM" || id == "COM" || id == "COM ")
        return data.size() >= 4 && IsEmptyDescription(data.mid(4), encoding);
    if (id == "WXXX" || id == "WXX")
        return IsEmptyDescription(data.mid(1), encoding);
    return false;
}

std::string DecodeFrameText(platform::ByteView data, std::string_view id)
{
    if (data.empty())
        return {};
    // A SEEK offset that cannot be read gives an empty string.
    if (id == "SEEK") {
        auto offset = data.u32be(0);
        return offset ? std::to_string(*offset) : std::string();
    }
    std::uint8_t encoding = data.at(0);
    // Any identifier starting with 'T' is decoded as text following the encoding byte.
    if (!id.empty() && id[0] == 'T')
        return ReadID3String(data.mid(1), encoding);
    if (id == "COMM" || id == "COM" || id == "COM ") {
        auto comment = ParseCommentFrame(data);
        return comment ? comment->text : std::string();
    }
    if (id == "WXXX" || id == "WXX") {
        if (encoding > Utf8)
            return {};
        platform::ByteView rest = data.mid(1);
        // The description is skipped using the frame's encoding, but the URL after it is always
        // decoded as Latin-1.
        return ReadID3String(rest.mid(FindStringEnd(rest, encoding).next), Latin1);
    }
    return {};
}

std::string ID3Tag::*FieldForFrame(std::string_view id)
{
    // Both ID3v2.3/2.4 identifiers and three-character ID3v2.2 ones map here, with TYER, TDRC and
    // TYE all setting Year. An identifier not in the table gives nullptr.
    static const std::array<std::pair<std::string_view, std::string ID3Tag::*>, 26> kFields = {{
        {"TPE1", &ID3Tag::Artist},     {"TP1", &ID3Tag::Artist},     {"TALB", &ID3Tag::Album},
        {"TAL", &ID3Tag::Album},       {"TIT2", &ID3Tag::Title},     {"TT2", &ID3Tag::Title},
        {"TYER", &ID3Tag::Year},       {"TDRC", &ID3Tag::Year},      {"TYE", &ID3Tag::Year},
        {"TCON", &ID3Tag::Genre},      {"TCO", &ID3Tag::Genre},      {"COMM", &ID3Tag::Comment},
        {"COM", &ID3Tag::Comment},     {"COM ", &ID3Tag::Comment},   {"TRCK", &ID3Tag::Track},
        {"TRK", &ID3Tag::Track},       {"TENC", &ID3Tag::EncodedBy}, {"TEN", &ID3Tag::EncodedBy},
        {"WXXX", &ID3Tag::URL},        {"WXX", &ID3Tag::URL},        {"TCOP", &ID3Tag::Copyright},
        {"TCR", &ID3Tag::Copyright},   {"TCOM", &ID3Tag::Composer},  {"TCM", &ID3Tag::Composer},
        {"TOPE", &ID3Tag::OrigArtist}, {"TOA", &ID3Tag::OrigArtist},
    }};
    for (const auto& [name, field] : kFields) {
        if (name == id)
            return field;
    }
    return nullptr;
}

} // namespace korvi::id3
