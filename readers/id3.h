#pragma once
// ID3 tags of MP3 files: reading ID3v1/v1.1 and ID3v2.2/2.3/2.4 into one record, and
// writing the record back as an ID3v2.3 (or 2.4) tag at the start of the file.
//
// Callers try ReadID3v2Tag first and ReadID3v1Tag only when it returns false. All text
// is UTF-8. Reading never reads the data of frames it does not use (pictures, objects),
// so a tag with a large cover picture costs about as much as one without.

#include "platform/byte_source.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace korvi {

struct ID3Tag {
    std::string Artist{};
    std::string Album{};
    std::string Title{};
    std::string Year{};
    std::string Genre{};
    std::string Comment{};
    std::string Track{};
    std::string EncodedBy{};
    std::string URL{};
    std::string Copyright{};
    std::string Composer{};
    std::string OrigArtist{};

    bool operator==(const ID3Tag&) const = default;
};

// Sets all twelve fields to "".
void ClearTag(ID3Tag& tag);

// The 128-byte ID3v1 (or v1.1) tag at the end of the file. True when one was read; the
// record is then cleared and filled. False (record untouched) for a file shorter than
// 128 bytes, one that cannot be read, or one whose last 128 bytes do not begin "TAG".
bool ReadID3v1Tag(const std::filesystem::path& path, ID3Tag& tag);

// The ID3v2 tag at the start of the file, with the further tags its SEEK frames point
// to, or else a tag with footer appended at the end (before a final ID3v1 tag). True
// when a tag header of version 2.2, 2.3 or 2.4 was found; a header of any other
// version counts as no tag and leaves the record untouched, so the caller goes on to
// the ID3v1 tag. A tag marked as an update only overwrites the fields it holds.
bool ReadID3v2Tag(const std::filesystem::path& path, ID3Tag& tag);
// The same over a file the caller has open.
bool ReadID3v1Tag(const platform::ByteSource& file, ID3Tag& tag);
bool ReadID3v2Tag(const platform::ByteSource& file, ID3Tag& tag);

struct ID3WriteOptions {
    bool version24 = false;     // write an ID3v2.4 tag instead of ID3v2.3
    bool dropOldFrames = false; // keep none of the old tag's frames (its space is reused)
    bool clearReadOnly = true;  // make a read-only file writable (owner write bit) first
};

// Writes the twelve fields as the tag at the start of the file, keeping the frames of
// the old tag that it does not manage itself; the comment and the URL go back into the
// frames they were read from. A new tag that fits into the old tag's space is written
// in place; a larger one is written with the audio into a temporary file beside the
// original, which then replaces it (keeping its permissions). False, with the file
// untouched and `error` told why, when the file cannot be read or written, when its tag
// is of an unknown version, its declared size is not syncsafe or runs past the end of
// the file, when the file is read-only and clearReadOnly is false, or when the larger
// tag would have to be written anew into a file with other names (hard links), which
// would keep the old tag.
bool WriteID3v2Tag(const std::filesystem::path& path, const ID3Tag& tag,
                   const ID3WriteOptions& options = {}, std::string* error = nullptr);

// Genres: the 148 names of the ID3v1 genre list, indexed 0..147.
inline constexpr int kGenreCount = 148;
inline constexpr int kNoGenre = 255;
// The name at `index`, "" outside 0..147.
std::string GetGenreName(int index);
// The first index whose name equals the trimmed text, ignoring case; 255 when none does.
int GetGenreIndex(std::string_view name);
// A numeric reference in parentheses replaced by its name: (17) followed by anything
// gives "Rock", (RX) gives "Remix", (CR) gives "Cover"; any other text is unchanged.
std::string ResolveGenre(std::string_view text);
// A genre of the list written as "(index)Name", e.g. rock as "(17)Rock"; any other
// text unchanged.
std::string FormatGenre(std::string_view text);

} // namespace korvi
