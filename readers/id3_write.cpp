// Writing the record as an ID3v2.3 (or 2.4) tag at the start of an MP3 file.

#include "platform/ascii.h"
#include "platform/file_write.h"
#include "platform/text.h"
#include "readers/id3_internal.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace korvi {

namespace id3 {

namespace {

// ID3v2.2 identifiers (and two ID3v2.4 ones) with their ID3v2.3 forms.
// clang-format off
constexpr std::pair<std::string_view, std::string_view> kFrameIDs[] = {
    {"UFI", "UFID"}, {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TP1", "TPE1"},
    {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TCM", "TCOM"}, {"TXT", "TEXT"},
    {"TLA", "TLAN"}, {"TCO", "TCON"}, {"TAL", "TALB"}, {"TPA", "TPOS"}, {"TRK", "TRCK"},
    {"TRC", "TSRC"}, {"TYE", "TYER"}, {"TDA", "TDAT"}, {"TIM", "TIME"}, {"TRD", "TRDA"},
    {"TMT", "TMED"}, {"TFT", "TFLT"}, {"TBP", "TBPM"}, {"TCR", "TCOP"}, {"TPB", "TPUB"},
    {"TEN", "TENC"}, {"TSS", "TSSE"}, {"TOF", "TOFN"}, {"TLE", "TLEN"}, {"TSI", "TSIZ"},
    {"TDY", "TDLY"}, {"TKE", "TKEY"}, {"TOT", "TOAL"}, {"TOA", "TOPE"}, {"TOL", "TOLY"},
    {"TOR", "TORY"}, {"TDOR", "TORY"}, {"TXX", "TXXX"}, {"WAF", "WOAF"}, {"WAR", "WOAR"},
    {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"},
    {"IPL", "IPLS"}, {"TIPL", "IPLS"}, {"MCI", "MCDI"}, {"ETC", "ETCO"}, {"MLL", "MLLT"},
    {"STC", "SYTC"}, {"ULT", "USLT"}, {"SLT", "SYLT"}, {"COM", "COMM"}, {"RVA", "RVAD"},
    {"EQU", "EQUA"}, {"REV", "RVRB"}, {"PIC", "APIC"}, {"GEO", "GEOB"}, {"CNT", "PCNT"},
    {"POP", "POPM"}, {"BUF", "RBUF"}, {"CRA", "AENC"}, {"LNK", "LINK"},
    // iTunes' ID3v2.2 frames, with the names their ID3v2.3 tags use.
    {"TCP", "TCMP"}, {"TS2", "TSO2"}, {"TSA", "TSOA"}, {"TSP", "TSOP"}, {"TST", "TSOT"},
    {"TSC", "TSOC"}, {"PCS", "PCST"},
};
// clang-format on

constexpr std::string_view kManagedIDs[] = {"TPE1", "TALB", "TIT2", "TYER", "TDRC", "TCON", "COMM",
                                            "TRCK", "TENC", "WXXX", "TCOP", "TCOM", "TOPE"};

void Append(std::vector<std::uint8_t>& out, platform::ByteView bytes)
{
    out.insert(out.end(), bytes.data(), bytes.data() + bytes.size());
}

void Append(std::vector<std::uint8_t>& out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// A string in encoding 1: byte-order mark, UTF-16LE units, and the 2-byte terminator.
void AppendUtf16(std::vector<std::uint8_t>& out, std::string_view text, bool terminated = true)
{
    out.push_back(0xFF);
    out.push_back(0xFE);
    Append(out, platform::EncodeUtf16LE(text));
    if (terminated) {
        out.push_back(0);
        out.push_back(0);
    }
}

// The text of an encoded string, without the line-break rule of reading.
std::string DecodeRaw(platform::ByteView bytes, std::uint8_t encoding)
{
    if (encoding == Utf16BE)
        return platform::Utf16ToUtf8(bytes, true);
    return platform::Utf8OrLatin1(bytes);
}

// Rewrites a run of encoded strings (each with its terminator, the last perhaps
// without) in encoding 1.
void AppendStringsAsUtf16(std::vector<std::uint8_t>& out, platform::ByteView rest,
                          std::uint8_t encoding)
{
    while (!rest.empty()) {
        StringExtent e = FindStringEnd(rest, encoding);
        AppendUtf16(out, DecodeRaw(rest.mid(0, e.length), encoding), e.terminated);
        rest = rest.mid(e.next);
    }
}

// Text frame data: encoding 0 when the text fits Latin-1, else encoding 1.
std::vector<std::uint8_t> TextData(std::string_view text)
{
    std::vector<std::uint8_t> out;
    if (platform::FitsLatin1(text)) {
        out.push_back(Latin1);
        Append(out, platform::EncodeLatin1(text));
        out.push_back(0);
    } else {
        out.push_back(Utf16Bom);
        AppendUtf16(out, text);
    }
    return out;
}

// The record's comment, in the language and under the description of the frame it was
// read from (none: "eng", no description).
std::vector<std::uint8_t> CommentData(std::string_view text, const StoredFrame* from)
{
    std::string language = "eng", description;
    if (from && from->data.size() >= 4 && from->data[0] <= Utf8) {
        platform::ByteView data(from->data);
        language.assign(reinterpret_cast<const char*>(data.data() + 1), 3);
        platform::ByteView rest = data.mid(4);
        description =
            ReadID3String(rest.mid(0, FindStringEnd(rest, data.at(0)).length), data.at(0));
    }
    std::vector<std::uint8_t> out;
    const bool latin1 = platform::FitsLatin1(text) && platform::FitsLatin1(description);
    out.push_back(latin1 ? Latin1 : Utf16Bom);
    Append(out, language);
    if (latin1) {
        Append(out, platform::EncodeLatin1(description));
        out.push_back(0);
        Append(out, platform::EncodeLatin1(text));
        out.push_back(0);
    } else {
        AppendUtf16(out, description);
        AppendUtf16(out, text);
    }
    return out;
}

// A URL is Latin-1 in the frame; characters beyond it are percent-encoded as UTF-8.
std::vector<std::uint8_t> UrlData(std::string_view url)
{
    std::vector<std::uint8_t> out = {Latin1, 0};
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char32_t c : platform::Utf8ToCodePoints(url)) {
        if (c <= 0xFF) {
            out.push_back(static_cast<std::uint8_t>(c));
            continue;
        }
        std::string utf8;
        platform::AppendUtf8(utf8, c);
        for (unsigned char b : utf8) {
            out.push_back('%');
            out.push_back(static_cast<std::uint8_t>(kHex[b >> 4]));
            out.push_back(static_cast<std::uint8_t>(kHex[b & 0xF]));
        }
    }
    out.push_back(0);
    return out;
}

bool AppendFrame(std::vector<std::uint8_t>& out, std::string_view id, platform::ByteView data,
                 bool version24)
{
    if (id.size() != 4 || data.size() > kMaxTagBody)
        return false;
    Append(out, id);
    AppendBigEndianLong(out, static_cast<std::uint32_t>(data.size()), version24);
    out.push_back(0);
    out.push_back(0);
    Append(out, data);
    return true;
}

// The MIME type of an ID3v2.2 picture format.
std::string PictureMime(platform::ByteView format)
{
    std::string f;
    for (std::uint8_t c : format.mid(0, std::min(format.find(0), format.size())).span())
        f += platform::UpperAscii(static_cast<char>(c));
    if (f == "PNG")
        return "image/png";
    if (f == "JPG")
        return "image/jpeg";
    if (f == "-->")
        return "-->";
    return "image/" + platform::ToLowerAscii(f);
}

// The fields after the encoding byte of the frames whose text follows that byte, so
// that their strings can be rewritten in another encoding and everything else kept.
struct FrameField {
    enum Kind {
        Bytes,       // `bytes` bytes kept as they are
        Latin1,      // a Latin-1 string with its NUL, whatever the encoding
        Encoded,     // a string in the frame's encoding with its terminator
        EncodedRest, // strings in the frame's encoding up to the end
        SyncedText,  // up to the end: strings, each followed by a 4-byte time stamp
        Binary,      // the rest, kept as it is
    } kind;
    std::size_t bytes = 0;
};

const std::vector<FrameField>* LayoutOf(std::string_view id)
{
    using F = FrameField;
    static const std::vector<F> kText = {{F::EncodedRest}};
    static const std::vector<F> kLanguageText = {{F::Bytes, 3}, {F::EncodedRest}};
    static const std::vector<std::pair<std::string_view, std::vector<F>>> kLayouts = {
        {"IPLS", kText},
        {"COMM", kLanguageText},
        {"USLT", kLanguageText},
        {"USER", kLanguageText},
        {"WXXX", {{F::Encoded}, {F::Binary}}}, // the URL is Latin-1 in any encoding
        {"APIC", {{F::Latin1}, {F::Bytes, 1}, {F::Encoded}, {F::Binary}}},
        {"GEOB", {{F::Latin1}, {F::Encoded}, {F::Encoded}, {F::Binary}}},
        // language, time stamp format, content type; descriptor; the synced text
        {"SYLT", {{F::Bytes, 5}, {F::Encoded}, {F::SyncedText}}},
        // price, date of purchase, seller
        {"OWNE", {{F::Latin1}, {F::Bytes, 8}, {F::EncodedRest}}},
        // price, valid until, contact URL, received as, seller, description, logo
        {"COMR",
         {{F::Latin1},
          {F::Bytes, 8},
          {F::Latin1},
          {F::Bytes, 1},
          {F::Encoded},
          {F::Encoded},
          {F::Binary}}},
    };
    if (!id.empty() && id[0] == 'T')
        return &kText;
    for (const auto& [name, layout] : kLayouts) {
        if (name == id)
            return &layout;
    }
    return nullptr;
}

} // namespace

std::string ConvertFrameID(std::string_view id)
{
    for (const auto& [from, to] : kFrameIDs) {
        if (from == id)
            return std::string(to);
    }
    return std::string(id);
}

bool IsManagedFrameID(std::string_view id)
{
    for (std::string_view managed : kManagedIDs) {
        if (managed == id)
            return true;
    }
    return false;
}

bool IsUnmanagedFrame(const StoredFrame& frame)
{
    // Comments and URLs are kept but for the one the record holds, which the frame
    // collection leaves out.
    return !IsManagedFrameID(frame.id) || frame.id == "COMM" || frame.id == "WXXX";
}

bool ConvertStoredFrame(StoredFrame& frame)
{
    platform::ByteView data(frame.data);
    if (frame.id == "PIC") {
        // encoding, 3-character image format, picture type, description, picture data
        if (data.size() < 5)
            return false;
        std::vector<std::uint8_t> out = {data.at(0)};
        Append(out, PictureMime(data.mid(1, 3)));
        out.push_back(0);
        Append(out, data.mid(4));
        frame.data = std::move(out);
    } else if (frame.id == "LNK") {
        // A 3-character frame identifier, then the URL and further data.
        std::string target = ConvertFrameID(std::string_view(
            reinterpret_cast<const char*>(data.data()), std::min<std::size_t>(3, data.size())));
        if (data.size() < 3 || !IsPlainFrameID(target))
            return false;
        std::vector<std::uint8_t> out;
        Append(out, target);
        Append(out, data.mid(3));
        frame.data = std::move(out);
    } else if (frame.id == "TDOR") {
        // The original release time becomes the original release year.
        std::string year = platform::Utf8Prefix(ReadID3String(data.mid(1), data.at(0)), 4);
        std::vector<std::uint8_t> out = TextData(year);
        out.pop_back(); // the year is stored without terminator
        if (out.at(0) == Utf16Bom)
            out.pop_back();
        frame.data = std::move(out);
    }
    frame.id = ConvertFrameID(frame.id);
    return IsPlainFrameID(frame.id);
}

std::vector<std::uint8_t> TranscodeForV23(const StoredFrame& frame)
{
    platform::ByteView data(frame.data);
    const std::uint8_t encoding = data.at(0);
    if (data.empty() || (encoding != Utf16BE && encoding != Utf8))
        return frame.data;
    const std::vector<FrameField>* layout = LayoutOf(frame.id);
    if (!layout)
        return frame.data; // a layout this writer does not know: kept as it is

    std::vector<std::uint8_t> out = {Utf16Bom};
    platform::ByteView rest = data.mid(1);
    for (const FrameField& field : *layout) {
        switch (field.kind) {
        case FrameField::Bytes:
            if (!rest.has(0, field.bytes))
                return frame.data;
            Append(out, rest.mid(0, field.bytes));
            rest = rest.mid(field.bytes);
            break;
        case FrameField::Latin1: {
            std::size_t nul = rest.find(0);
            if (nul == platform::ByteView::npos)
                return frame.data;
            Append(out, rest.mid(0, nul + 1));
            rest = rest.mid(nul + 1);
            break;
        }
        case FrameField::Encoded: {
            StringExtent s = FindStringEnd(rest, encoding);
            if (!s.terminated)
                return frame.data;
            AppendUtf16(out, DecodeRaw(rest.mid(0, s.length), encoding));
            rest = rest.mid(s.next);
            break;
        }
        case FrameField::EncodedRest:
            AppendStringsAsUtf16(out, rest, encoding);
            rest = {};
            break;
        case FrameField::SyncedText:
            // Each piece of text is followed by its 32-bit time stamp.
            while (!rest.empty()) {
                StringExtent s = FindStringEnd(rest, encoding);
                if (!s.terminated || !rest.has(s.next, 4))
                    return frame.data;
                AppendUtf16(out, DecodeRaw(rest.mid(0, s.length), encoding));
                Append(out, rest.mid(s.next, 4));
                rest = rest.mid(s.next + 4);
            }
            break;
        case FrameField::Binary:
            Append(out, rest);
            rest = {};
            break;
        }
    }
    return out;
}

std::uint64_t NewTagSize(std::uint64_t needed, std::uint64_t oldSize)
{
    if (needed <= oldSize)
        return oldSize;
    std::uint64_t q = needed / 2048, r = needed % 2048;
    return q * 2048 + (r >= 1024 ? 4096 : 2048) + 10;
}

std::optional<std::vector<std::uint8_t>> BuildTag(const ID3Tag& tag,
                                                  const std::vector<StoredFrame>& kept,
                                                  bool version24, std::uint64_t oldSize,
                                                  std::optional<std::size_t> describedComment)
{
    // The described comment the record's comment was read from takes the new text where
    // it stands, in place of a new frame; without a text it stays as it was.
    const StoredFrame* commentFrom = nullptr;
    if (describedComment && *describedComment < kept.size() && !TrimBlanks(tag.Comment).empty())
        commentFrom = &kept[*describedComment];
    enum Kind { Text, Comment, Url };
    const std::array<std::tuple<std::string_view, std::string, Kind>, 12> managed = {{
        {"TPE1", tag.Artist, Text},
        {"TALB", tag.Album, Text},
        {"TIT2", tag.Title, Text},
        {version24 ? "TDRC" : "TYER", tag.Year, Text},
        {"TCON", FormatGenre(tag.Genre), Text},
        {"COMM", tag.Comment, Comment},
        {"TRCK", tag.Track, Text},
        {"TENC", tag.EncodedBy, Text},
        {"WXXX", tag.URL, Url},
        {"TCOP", tag.Copyright, Text},
        {"TCOM", tag.Composer, Text},
        {"TOPE", tag.OrigArtist, Text},
    }};

    std::vector<std::uint8_t> frames;
    for (const auto& [id, text, kind] : managed) {
        if (TrimBlanks(text).empty() || (kind == Comment && commentFrom))
            continue;
        std::vector<std::uint8_t> data = kind == Comment ? CommentData(text, commentFrom)
                                         : kind == Url   ? UrlData(text)
                                                         : TextData(text);
        if (!AppendFrame(frames, id, platform::ByteView(data), version24))
            return std::nullopt;
    }
    for (const StoredFrame& frame : kept) {
        if (&frame == commentFrom) {
            // In its own place, so that the reader takes it again.
            const std::vector<std::uint8_t> data = CommentData(tag.Comment, commentFrom);
            if (!AppendFrame(frames, "COMM", platform::ByteView(data), version24))
                return std::nullopt;
            continue;
        }
        if (!IsUnmanagedFrame(frame))
            continue;
        std::string_view id = frame.id;
        if (version24 && id == "TORY")
            id = "TDOR";
        else if (version24 && id == "IPLS")
            id = "TIPL";
        std::vector<std::uint8_t> data = version24 ? frame.data : TranscodeForV23(frame);
        if (!AppendFrame(frames, id, platform::ByteView(data), version24))
            return std::nullopt;
    }

    const std::uint64_t size = NewTagSize(10 + frames.size(), oldSize);
    if (size - 10 > kMaxTagBody)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(size));
    Append(out, "ID3");
    out.push_back(version24 ? 4 : 3);
    out.push_back(0); // revision
    out.push_back(0); // flags
    AppendBigEndianLong(out, static_cast<std::uint32_t>(size - 10), true);
    Append(out, platform::ByteView(frames));
    out.resize(static_cast<std::size_t>(size), 0);
    return out;
}

std::optional<std::uint64_t> GetID3v2TagSize(const platform::ByteSource& source)
{
    std::vector<std::uint8_t> bytes = source.read(0, 10);
    platform::ByteView header(bytes);
    if (header.size() < 10 || !header.matches(0, "ID3"))
        return 0;
    const std::uint8_t version = header.at(3), flags = header.at(5);
    if (version < 2 || version > 4 || (version == 2 && (flags & 0x40)) ||
        !IsSyncsafe(header.mid(6, 4)))
        return std::nullopt;
    std::uint64_t size = 10 + std::uint64_t{ReadBigEndianLong(header.mid(6, 4), true)} +
                         ((version == 4 && (flags & 0x10)) ? 10 : 0);
    if (size > source.size())
        return std::nullopt;
    return size;
}

} // namespace id3

bool WriteID3v2Tag(const std::filesystem::path& path, const ID3Tag& tag,
                   const ID3WriteOptions& options, std::string* error)
{
    auto fail = [error](std::string why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    // Work on the file itself, so that a link to it stays a link.
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(path, ec);
    if (ec)
        return fail(ec.message());
    platform::FileSource file(target);
    struct stat st {};
    if (!file.isOpen() || ::fstat(file.fd(), &st) != 0)
        return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return fail("it is not a file");
    mode_t mode = st.st_mode & 07777;
    if (!(mode & S_IWUSR) && !options.clearReadOnly)
        return fail("the file is read-only");

    const std::optional<std::uint64_t> oldSize = id3::GetID3v2TagSize(file);
    if (!oldSize)
        return fail("its tag is of a kind this program cannot rewrite safely");
    std::vector<id3::StoredFrame> kept;
    std::optional<std::size_t> describedComment;
    if (*oldSize != 0 && !options.dropOldFrames)
        kept = id3::CollectFrames(file, &describedComment);
    const auto bytes = id3::BuildTag(tag, kept, options.version24, *oldSize, describedComment);
    if (!bytes)
        return fail("the new tag is too large");
    // A larger tag means writing the file anew under its name: its other names (hard
    // links) would keep the old file with the old tag.
    const bool inPlace = bytes->size() == *oldSize;
    if (!inPlace && st.st_nlink > 1)
        return fail("the file has more than one name (hard links), and its larger tag "
                    "would give this name a copy of its own");

    const mode_t original = mode;
    if (!(mode & S_IWUSR)) {
        mode |= S_IWUSR;
        if (::chmod(target.c_str(), mode) != 0)
            return fail(std::strerror(errno));
    }
    std::string why;
    errno = 0;
    const bool written = inPlace
                             ? platform::OverwriteFileStart(target, platform::ByteView(*bytes))
                             : platform::ReplaceFile(target, platform::ByteView(*bytes),
                                                     {&file, *oldSize, file.size()}, mode, &why);
    if (!written && why.empty())
        why = errno ? std::strerror(errno) : "the file could not be written";
    // A failed write leaves the file as it was, read-only included.
    if (!written && mode != original)
        ::chmod(target.c_str(), original);
    return written || fail(why);
}

} // namespace korvi
