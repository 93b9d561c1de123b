#pragma once
// The parts of the ID3 reader and writer below the public routines of id3.h: size and
// identifier helpers, frame text decoding, the frame walk and the frame conversions of
// the writer. Declared here so that tests and fuzz harnesses can reach them.

#include "platform/byte_source.h"
#include "platform/byte_view.h"
#include "readers/id3.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvi::id3 {

// Text encodings declared by the first byte of a text frame.
enum Encoding : std::uint8_t { Latin1 = 0, Utf16Bom = 1, Utf16BE = 2, Utf8 = 3 };

// --- Sizes and identifiers -------------------------------------------------------

// Four bytes, most significant first. With `syncsafe`, and only when no byte has its
// top bit set, each byte carries seven bits; otherwise the plain 32-bit value.
std::uint32_t ReadBigEndianLong(platform::ByteView four, bool syncsafe);
bool IsSyncsafe(platform::ByteView four);
void AppendBigEndianLong(std::vector<std::uint8_t>& out, std::uint32_t value, bool syncsafe);
// True when each of the four bytes is A-Z, 0-9 or 0.
bool IsValidFrameID(platform::ByteView four);
// A four-character identifier of A-Z and 0-9 only: what the writer accepts.
bool IsPlainFrameID(std::string_view id);
// Removes each 00 that directly follows an FF; returns the number removed.
std::size_t RemoveUnsync(std::vector<std::uint8_t>& bytes);

// --- Text --------------------------------------------------------------------------

// Where an encoded string ends: `length` bytes of text, then `next` is the index just
// past its terminator (the whole input when it has none).
struct StringExtent {
    std::size_t length = 0;
    std::size_t next = 0;
    bool terminated = false;
};
StringExtent FindStringEnd(platform::ByteView bytes, std::uint8_t encoding);

// The text without the blanks (spaces) at both ends.
std::string_view TrimBlanks(std::string_view text);

// Carriage returns dropped, each line feed written as CR LF.
std::string ApplyLineBreaks(std::string_view text);

// The text of `bytes` in the given encoding up to its first NUL character, with
// carriage returns dropped and each line feed written as CR LF. "" for an unknown
// encoding.
std::string ReadID3String(platform::ByteView bytes, std::uint8_t encoding);

// Every NUL-separated text of `bytes`, each read as ReadID3String does; empty ones are
// left out. ID3v2.4 text frames hold several values this way.
std::vector<std::string> ReadID3Strings(platform::ByteView bytes, std::uint8_t encoding);
// A comment frame (COMM, COM) taken apart: 3-byte language, whether its description is
// empty, and the comment text. Nothing when the frame is too short.
struct CommentFrame {
    std::string language; // the three bytes as they are
    bool emptyDescription = true;
    std::string text;
};
std::optional<CommentFrame> ParseCommentFrame(platform::ByteView data);

// True for a comment (COMM, COM) or user URL (WXXX, WXX) frame in a known encoding whose
// description is empty: the frame that holds the record's comment or URL. The reader
// takes the first such frame and the writer replaces that one, keeping the others.
bool IsPlainFrame(std::string_view id, platform::ByteView data);
// The text of a frame's data for the record: text frames (T...), comments, user URLs
// and SEEK offsets; "" for other identifiers.
std::string DecodeFrameText(platform::ByteView data, std::string_view id);

// The record field an identifier fills, or nullptr.
std::string ID3Tag::*FieldForFrame(std::string_view id);

// --- Frame walk --------------------------------------------------------------------

// A frame gathered from an old tag for the writer: identifier and data, converted to
// its ID3v2.3 form.
struct StoredFrame {
    std::string id;
    std::vector<std::uint8_t> data;
    bool operator==(const StoredFrame&) const = default;
};

// Reads the tag at `offset` into `tag` (read mode) or, when `collect` is given, gathers
// the frames the writer keeps (collect mode; `tag` is then only scratch). Returns the
// offset of the next tag named by a SEEK frame, always past this tag.
std::optional<std::uint64_t> ParseID3v2Tag(const platform::ByteSource& source, std::uint64_t offset,
                                           ID3Tag& tag,
                                           std::vector<StoredFrame>* collect = nullptr);

bool ReadID3v1Tag(const platform::ByteSource& source, ID3Tag& tag);
bool ReadID3v2Tag(const platform::ByteSource& source, ID3Tag& tag);
// The frames the writer keeps from the tags at the start of the source, but for the
// comment and the URL the reader took, which the record replaces: the first of each
// without a description. `describedComment`, when given, is set to the index of the
// comment the reader took when every comment has a description (the last one).
std::vector<StoredFrame> CollectFrames(const platform::ByteSource& source,
                                       std::optional<std::size_t>* describedComment = nullptr);

// The largest tag body read: the largest syncsafe size.
inline constexpr std::uint64_t kMaxTagBody = 0x0FFFFFFF;

// Most SEEK hops followed from one file.
inline constexpr int kMaxSeekHops = 64;

// --- Writer ------------------------------------------------------------------------

// The ID3v2.3 identifier of an ID3v2.2 (or the two ID3v2.4-only) identifiers; any other
// identifier unchanged.
std::string ConvertFrameID(std::string_view id);
// Converts a frame as it is stored (PIC, LNK, TDOR data; then its identifier). False
// when the frame is to be dropped (no valid four-character identifier, broken data).
bool ConvertStoredFrame(StoredFrame& frame);
// True for the thirteen identifiers the writer writes from the record (TPE1, TALB,
// TIT2, TYER, TDRC, TCON, COMM, TRCK, TENC, WXXX, TCOP, TCOM, TOPE).
bool IsManagedFrameID(std::string_view id);
// False for the frames the writer writes itself from the record; true for the frames
// it keeps, among them the comments and URLs other than the ones the record holds.
bool IsUnmanagedFrame(const StoredFrame& frame);
// A kept frame's data in ID3v2.3 form: encodings 2 and 3 become encoding 1.
std::vector<std::uint8_t> TranscodeForV23(const StoredFrame& frame);

// The tag size for `needed` bytes when the old tag had `oldSize` bytes (0: none).
std::uint64_t NewTagSize(std::uint64_t needed, std::uint64_t oldSize);
// The whole tag as written: header, managed frames, kept frames, zero padding. With
// `describedComment` (an index into `kept`) the record's comment, when it has one, is
// written into that frame where it stands, keeping its language and description,
// instead of into a new one. Nothing when it would be too large for a syncsafe size.
std::optional<std::vector<std::uint8_t>>
BuildTag(const ID3Tag& tag, const std::vector<StoredFrame>& kept, bool version24,
         std::uint64_t oldSize, std::optional<std::size_t> describedComment = std::nullopt);
// The bytes the tag at the start of the source occupies (header, body, footer); 0 when
// the source does not begin with "ID3"; nothing when the tag cannot be rewritten
// safely (unknown version, compressed ID3v2.2 tag, size not syncsafe or past the end).
std::optional<std::uint64_t> GetID3v2TagSize(const platform::ByteSource& source);

} // namespace korvi::id3
