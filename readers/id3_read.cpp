// Reading ID3v1 and ID3v2 tags.

#include "platform/text.h"
#include "readers/id3_internal.h"

#include <algorithm>

namespace korvi {

void ClearTag(ID3Tag& tag)
{
    tag = ID3Tag{};
}

namespace id3 {

namespace {

// The bytes of one tag body: a range of the source, or (after the unsynchronisation of
// a whole ID3v2.2/2.3 body was removed) a buffer.
struct Body {
    const platform::ByteSource* source;
    std::uint64_t base;
    std::uint64_t length;

    std::vector<std::uint8_t> read(std::uint64_t pos, std::uint64_t n) const
    {
        if (pos >= length)
            return {};
        return source->read(base + pos, std::min(n, length - pos));
    }
};

// Four bytes that can only be a frame identifier, never the size field of an extended
// header (whose first byte is 0 for any sensible size).
bool LooksLikeFrameID(platform::ByteView four)
{
    if (!IsValidFrameID(four) || four.at(0) < 'A' || four.at(0) > 'Z')
        return false;
    return four.at(1) != 0 && four.at(2) != 0 && four.at(3) != 0;
}

// A text field of an ID3v2.2/2.3 frame: its first string.
std::string ReadTextValue(platform::ByteView data, std::string_view id, std::string ID3Tag::*field)
{
    std::string text = DecodeFrameText(data, id);
    return field == &ID3Tag::Genre ? ResolveGenre(text) : text;
}

// A text field of an ID3v2.4 frame, whose several values are joined with "/". A genre
// may be a bare number of the genre list ("13" for Pop) where older versions put it in
// parentheses.
std::string ReadTextValues(platform::ByteView data, std::string_view id, std::string ID3Tag::*field)
{
    std::string joined;
    for (std::string& value : ReadID3Strings(data.mid(1), data.at(0))) {
        if (field == &ID3Tag::Genre) {
            const bool number =
                value.size() <= 3 && value.find_first_not_of("0123456789") == std::string::npos;
            value = number && std::stoi(value) < kGenreCount ? GetGenreName(std::stoi(value))
                                                             : ResolveGenre(value);
        }
        joined += (joined.empty() ? "" : "/") + value;
    }
    // The recording time (TDRC) gives the year only.
    return id == "TDRC" ? platform::Utf8Prefix(joined, 4) : joined;
}

// A tag header of a version this reader knows (2.2, 2.3 or 2.4). Any other "ID3"
// start is no tag: the file may still carry an ID3v1 tag at its end.
bool IsKnownTagHeader(platform::ByteView header)
{
    return header.size() >= 10 && header.matches(0, "ID3") && header.at(3) >= 2 &&
           header.at(3) <= 4;
}

// Follows the tags from offset 0 through their SEEK frames. True when the source
// begins with a tag header of a known version.
bool WalkTagChain(const platform::ByteSource& source, ID3Tag& tag,
                  std::vector<StoredFrame>* collect)
{
    bool found = false;
    std::uint64_t offset = 0;
    for (int hop = 0; hop <= kMaxSeekHops; ++hop) {
        std::vector<std::uint8_t> header = source.read(offset, 10);
        if (!IsKnownTagHeader(platform::ByteView(header)))
            break;
        found = true;
        auto next = ParseID3v2Tag(source, offset, tag, collect);
        if (!next || *next <= offset || *next >= source.size())
            break;
        offset = *next;
    }
    return found;
}

} // namespace

std::optional<std::uint64_t> ParseID3v2Tag(const platform::ByteSource& source, std::uint64_t offset,
                                           ID3Tag& tag, std::vector<StoredFrame>* collect)
{
    std::vector<std::uint8_t> headerBytes = source.read(offset, 10);
    platform::ByteView header(headerBytes);
    if (header.size() < 10 || !header.matches(0, "ID3"))
        return std::nullopt;
    const std::uint8_t version = header.at(3);
    if (version < 2 || version > 4)
        return std::nullopt;
    const std::uint8_t flags = header.at(5);
    const std::uint64_t size = ReadBigEndianLong(header.mid(6, 4), true);
    const bool unsync = flags & 0x80;
    const bool extended = version >= 3 && (flags & 0x40);
    const bool footer = version == 4 && (flags & 0x10);
    // ID3v2.2 compression was never defined: such a tag cannot be read.
    const bool compressed = version == 2 && (flags & 0x40);
    const std::uint64_t tagEnd = offset + 10 + size + (footer ? 10 : 0);

    // A body is at most what the file holds after the header, and at most the largest
    // syncsafe size (a larger size can only come from a plain number in a broken header).
    std::uint64_t available = source.size() > offset + 10 ? source.size() - offset - 10 : 0;
    Body body{&source, offset + 10, std::min({size, available, kMaxTagBody})};
    std::vector<std::uint8_t> resynced;
    std::optional<platform::MemorySource> memory;
    if (unsync && version < 4 && !compressed) {
        // The whole body was unsynchronised: frame headers can only be found after the
        // inserted bytes are removed, so this is the one case that reads the whole body.
        resynced = body.read(0, body.length);
        RemoveUnsync(resynced);
        memory.emplace(platform::ByteView(resynced));
        body = Body{&*memory, 0, resynced.size()};
    }
    const std::uint64_t end = compressed ? 0 : body.length;

    std::uint64_t pos = 0;
    bool update = false;
    if (extended) {
        std::vector<std::uint8_t> extBytes = body.read(0, 6);
        platform::ByteView ext(extBytes);
        if (LooksLikeFrameID(ext.mid(0, 4))) {
            // The flag is set but a frame follows the header at once: no extended header.
        } else if (ext.size() < 6) {
            pos = end;
        } else if (version == 3) {
            pos = std::uint64_t{ReadBigEndianLong(ext.mid(0, 4), false)} + 4;
        } else {
            std::uint64_t extSize = ReadBigEndianLong(ext.mid(0, 4), true);
            pos = extSize < 6 ? end : extSize;
            update = extSize >= 6 && (ext.at(5) & 0x40);
        }
    }
    if (!update)
        ClearTag(tag);

    const std::uint64_t headerSize = version == 2 ? 6 : 10;
    std::optional<std::uint64_t> next;
    // Of several comments (or URLs) the one without a description is the user's; the
    // others (iTunNORM, iTunes_CDDB_1, ...) only count when there is no such frame.
    std::optional<std::string> firstPlainComment, lastComment, firstPlainUrl, lastUrl;
    while (pos <= end && headerSize <= end - pos) {
        std::vector<std::uint8_t> frameHeaderBytes = body.read(pos, headerSize);
        platform::ByteView fh(frameHeaderBytes);
        if (fh.size() < headerSize)
            break;
        std::string id(reinterpret_cast<const char*>(fh.data()), version == 2 ? 3 : 4);
        if (id.find_first_not_of('\0') == std::string::npos)
            break; // the zero padding after the last frame
        std::uint64_t frameSize =
            version == 2 ? *fh.u24be(3) : ReadBigEndianLong(fh.mid(4, 4), version == 4);
        const std::uint64_t room = end - pos - headerSize;
        if (frameSize > room)
            break;
        if (version == 4 && room - frameSize >= 4) {
            // Some writers put plain sizes into ID3v2.4 tags: when the syncsafe size does
            // not land on another frame, the plain one is tried.
            std::vector<std::uint8_t> following = body.read(pos + headerSize + frameSize, 4);
            if (!IsValidFrameID(platform::ByteView(following))) {
                frameSize = ReadBigEndianLong(fh.mid(4, 4), false);
                if (frameSize > room)
                    break;
            }
        }
        const std::uint64_t dataPos = pos + headerSize;
        pos += headerSize + frameSize; // every step moves on by at least a header
        if (frameSize == 0)
            continue;

        const std::uint8_t format = version == 2 ? 0 : fh.at(9);
        bool readable = true;
        bool frameUnsync = false;
        std::uint64_t skip = 0;
        if (version == 3) {
            readable = !(format & 0xC0);
            skip += (format & 0x20) ? 1 : 0;
        } else if (version == 4) {
            readable = !(format & 0x0C);
            skip += (format & 0x40) ? 1 : 0;
            skip += (format & 0x01) ? 4 : 0;
            frameUnsync = (format & 0x02) || unsync;
        }

        const bool isSeek = id == "SEEK";
        std::string ID3Tag::*field = FieldForFrame(id);
        if (collect && !isSeek) {
            // Only the frames the writer keeps are read (and COMM, to see which it is).
            if (!readable || (version == 2 && id == "CRM"))
                continue;
            std::string converted = ConvertFrameID(id);
            if (!IsPlainFrameID(converted) ||
                (converted != "COMM" && converted != "WXXX" && IsManagedFrameID(converted)))
                continue;
        } else if (!collect && !isSeek && !field) {
            continue; // pictures, objects and other frames: their data is never read
        }

        std::vector<std::uint8_t> data;
        if (readable) {
            data = body.read(dataPos, frameSize);
            if (frameUnsync)
                RemoveUnsync(data);
            data.erase(data.begin(),
                       data.begin() +
                           static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(skip, data.size())));
        }

        if (isSeek) {
            if (auto hop = platform::ByteView(data).u32be(0))
                next = tagEnd + *hop;
            continue;
        }
        if (collect) {
            StoredFrame frame{id, std::move(data)};
            if (!frame.data.empty() && ConvertStoredFrame(frame) && IsUnmanagedFrame(frame))
                collect->push_back(std::move(frame));
            continue;
        }
        if (field == &ID3Tag::Comment || field == &ID3Tag::URL) {
            const bool isComment = field == &ID3Tag::Comment;
            std::string text = DecodeFrameText(platform::ByteView(data), id);
            auto& firstPlain = isComment ? firstPlainComment : firstPlainUrl;
            if (!firstPlain && IsPlainFrame(id, platform::ByteView(data)))
                firstPlain = text;
            (isComment ? lastComment : lastUrl) = std::move(text);
            continue;
        }
        tag.*field = version == 4 ? ReadTextValues(platform::ByteView(data), id, field)
                                  : ReadTextValue(platform::ByteView(data), id, field);
    }
    if (!collect && (firstPlainComment || lastComment))
        tag.Comment = firstPlainComment ? *firstPlainComment : *lastComment;
    if (!collect && (firstPlainUrl || lastUrl))
        tag.URL = firstPlainUrl ? *firstPlainUrl : *lastUrl;
    return next;
}

bool ReadID3v2Tag(const platform::ByteSource& source, ID3Tag& tag)
{
    if (WalkTagChain(source, tag, nullptr))
        return true;

    // A tag appended at the end, with a footer, before a final ID3v1 tag if any.
    const std::uint64_t size = source.size();
    std::uint64_t searchEnd = size;
    if (size >= 128 && platform::ByteView(source.read(size - 128, 3)).matches(0, "TAG"))
        searchEnd = size - 128;
    if (searchEnd < 20)
        return false;
    std::vector<std::uint8_t> footerBytes = source.read(searchEnd - 10, 10);
    platform::ByteView footer(footerBytes);
    if (!footer.matches(0, "3DI") || !IsSyncsafe(footer.mid(6, 4)))
        return false;
    const std::uint64_t bodySize = ReadBigEndianLong(footer.mid(6, 4), true);
    if (searchEnd < 20 + bodySize)
        return false;
    const std::uint64_t start = searchEnd - 20 - bodySize;
    std::vector<std::uint8_t> headerBytes = source.read(start, 10);
    platform::ByteView header(headerBytes);
    if (!header.matches(0, "ID3") || header.at(3) != 4 || footer.at(3) != 4 ||
        !(header.at(5) & 0x10) || !IsSyncsafe(header.mid(6, 4)) ||
        ReadBigEndianLong(header.mid(6, 4), true) != bodySize)
        return false;
    ParseID3v2Tag(source, start, tag); // a SEEK frame of an appended tag is not followed
    return true;
}

std::vector<StoredFrame> CollectFrames(const platform::ByteSource& source,
                                       std::optional<std::size_t>* describedComment)
{
    std::vector<StoredFrame> frames;
    ID3Tag scratch;
    WalkTagChain(source, scratch, &frames);
    // The comment and the URL the reader took are the ones the record replaces.
    bool plainComment = false;
    for (std::string_view id : {"COMM", "WXXX"}) {
        auto read = std::find_if(frames.begin(), frames.end(), [id](const StoredFrame& f) {
            return f.id == id && IsPlainFrame(f.id, platform::ByteView(f.data));
        });
        if (read != frames.end()) {
            frames.erase(read);
            plainComment = plainComment || id == "COMM";
        }
    }
    // Without a plain comment the reader took the last one.
    if (describedComment && !plainComment) {
        for (std::size_t i = frames.size(); i-- > 0;) {
            if (frames[i].id == "COMM") {
                *describedComment = i;
                break;
            }
        }
    }
    return frames;
}

bool ReadID3v1Tag(const platform::ByteSource& source, ID3Tag& tag)
{
    if (source.size() < 128)
        return false;
    std::vector<std::uint8_t> bytes = source.read(source.size() - 128, 128);
    platform::ByteView v1(bytes);
    if (v1.size() < 128 || !v1.matches(0, "TAG"))
        return false;

    // ID3v1 declares no encoding: UTF-8 when valid, else Latin-1.
    auto text = [&](std::size_t from, std::size_t length) {
        platform::ByteView field = v1.mid(from, length);
        field = field.mid(0, std::min(field.find(0), field.size()));
        return std::string(TrimBlanks(ApplyLineBreaks(platform::Utf8OrLatin1(field))));
    };
    ClearTag(tag);
    tag.Title = text(3, 30);
    tag.Artist = text(33, 30);
    tag.Album = text(63, 30);
    tag.Year = text(93, 4);
    if (v1.at(125) == 0 && v1.at(126) != 0) {
        tag.Comment = text(97, 28);
        tag.Track = std::to_string(v1.at(126));
    } else {
        tag.Comment = text(97, 30);
    }
    tag.Genre = GetGenreName(v1.at(127));
    return true;
}

} // namespace id3

bool ReadID3v1Tag(const std::filesystem::path& path, ID3Tag& tag)
{
    platform::FileSource file(path);
    return file.isOpen() && id3::ReadID3v1Tag(file, tag);
}

bool ReadID3v2Tag(const std::filesystem::path& path, ID3Tag& tag)
{
    platform::FileSource file(path);
    return file.isOpen() && id3::ReadID3v2Tag(file, tag);
}

bool ReadID3v1Tag(const platform::ByteSource& file, ID3Tag& tag)
{
    return id3::ReadID3v1Tag(file, tag);
}

bool ReadID3v2Tag(const platform::ByteSource& file, ID3Tag& tag)
{
    return id3::ReadID3v2Tag(file, tag);
}

} // namespace korvi
