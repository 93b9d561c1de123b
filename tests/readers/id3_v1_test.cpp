// ID3v1 and ID3v1.1 tags, and the genre list.

#include "support/format_builders.h"

#include "readers/id3.h"
#include "readers/id3_internal.h"

#include <gtest/gtest.h>

namespace korvi {
namespace {

using namespace korvi::test;

// Runs the ID3v1 reader on bytes held in memory; the tag must be the file's last 128 bytes, which
// NoTag shows by failing on 127 bytes and on one byte after the tag.
bool ReadV1(const Bytes& file, ID3Tag& tag)
{
    platform::MemorySource source{platform::ByteView(file)};
    return id3::ReadID3v1Tag(source, tag);
}

TEST(ID3v1Read, ReadsTheFields)
{
    // The blanks around the title are trimmed on reading, genre byte 17 becomes "Rock", and a
    // track of 0 leaves Track empty.
    ID3v1Fields f{"  Title  ", "Artist", "Album", "1999", "Comment", 0, 17};
    Bytes file = Cat({Audio(500), ID3v1(f)});
    ID3Tag tag;
    ASSERT_TRUE(ReadV1(file, tag));
    EXPECT_EQ(tag, (ID3Tag{"Artist", "Album", "Title", "1999", "Rock", "Comment", "", "", "", "",
                           "", ""}));
}

TEST(ID3v1Read, TrackAndCommentLengthFollowBytes125And126)
{
    std::string comment30(30, 'c');
    // Byte 125 of 0 with a non-zero byte 126 is ID3v1.1: the comment shrinks to 28 bytes and byte
    // 126 is the track, up to 255. When byte 126 is 0 there is no track and the comment of 28 'c'
    // drops its trailing NULs. Two 'c' bytes there make a full 30-byte ID3v1.0 comment.
    struct Case {
        std::uint8_t b125, b126;
        std::string comment, track;
    } cases[] = {
        {0, 7, std::string(28, 'c'), "7"}, // ID3v1.1: 28-byte comment, track 7
        {0, 0, std::string(28, 'c'), ""},  // byte 126 = 0: 30-byte comment (ending in NULs)
        {'c', 'c', comment30, ""},         // ID3v1.0 comment using all 30 bytes
        {0, 255, std::string(28, 'c'), "255"},
    };
    for (const Case& c : cases) {
        Bytes tag = ID3v1({"t", "a", "b", "2000", comment30, 0, 0});
        // Overwrites the two bytes after the builder laid out the 30-byte comment, so the cases
        // differ only there.
        tag[125] = c.b125;
        tag[126] = c.b126;
        ID3Tag out;
        ASSERT_TRUE(ReadV1(tag, out));
        EXPECT_EQ(out.Comment, c.comment);
        EXPECT_EQ(out.Track, c.track);
    }
}

TEST(ID3v1Read, GenreByteAsName)
{
    struct Case {
        int byte;
        std::string name;
    } cases[] = {{0, "Blues"}, {13, "Pop"}, {147, "SynthPop"}, {148, ""}, {255, ""}};
    // Genre bytes index the list; 148 and 255 lie past its end and give an empty genre.
    for (const Case& c : cases) {
        ID3Tag tag;
        ASSERT_TRUE(ReadV1(ID3v1({"t", "", "", "", "", 0, c.byte}), tag));
        EXPECT_EQ(tag.Genre, c.name);
    }
}

TEST(ID3v1Read, TextIsUTF8WhenValidElseLatin1)
{
    ID3Tag tag;
    // The title bytes are valid UTF-8 and kept; the artist's lone 0xE9 is not, so that field is
    // read as Latin-1 and converted.
    ASSERT_TRUE(ReadV1(ID3v1({"caf\xC3\xA9", "caf\xE9", "", "", "", 0, 255}), tag));
    EXPECT_EQ(tag.Title, "caf\xC3\xA9");
    EXPECT_EQ(tag.Artist, "caf\xC3\xA9");
}

TEST(ID3v1Read, NoTag)
{
    ID3Tag tag;
    tag.Title = "kept";
    Bytes v1 = ID3v1({"t", "", "", "", "", 0, 255});
    // 127 bytes: too short, even though they end like a tag.
    EXPECT_FALSE(ReadV1(Bytes(v1.begin() + 1, v1.end()), tag));
    // One byte after the tag moves it off the end, where it is not looked for.
    EXPECT_FALSE(ReadV1(Cat({v1, Audio(1)}), tag));
    EXPECT_FALSE(ReadV1({}, tag));
    // No failed read touched the record.
    EXPECT_EQ(tag.Title, "kept");

    TempDir dir;
    EXPECT_FALSE(ReadID3v1Tag(dir / "missing.mp3", tag));
    // The path overload finds the tag after ten audio bytes and overwrites the title.
    EXPECT_TRUE(ReadID3v1Tag(dir.write("v1.mp3", Cat({Audio(10), v1})), tag));
    EXPECT_EQ(tag.Title, "t");
}

TEST(Genres, ListAndLookups)
{
    // Indices outside 0 to 147 give an empty name.
    EXPECT_EQ(GetGenreName(0), "Blues");
    EXPECT_EQ(GetGenreName(17), "Rock");
    EXPECT_EQ(GetGenreName(147), "SynthPop");
    EXPECT_EQ(GetGenreName(-1), "");
    EXPECT_EQ(GetGenreName(148), "");
    // Lookup ignores case and surrounding blanks but needs the whole name, so "Bigbeat" and ""
    // give kNoGenre.
    EXPECT_EQ(GetGenreIndex("rock"), 17);
    EXPECT_EQ(GetGenreIndex("  ROCK "), 17);
    EXPECT_EQ(GetGenreIndex("Rock & Roll"), 78);
    EXPECT_EQ(GetGenreIndex("Bigbeat"), kNoGenre);
    EXPECT_EQ(GetGenreIndex(""), kNoGenre);
    // Every name maps back to its own index, so no two names in the list are equal even ignoring
    // case.
    for (int i = 0; i < kGenreCount; ++i)
        EXPECT_EQ(GetGenreIndex(GetGenreName(i)), i) << i;

    // A known name is written as "(n)Name" with the list's spelling; an unknown one goes through
    // as given.
    EXPECT_EQ(FormatGenre("rock"), "(17)Rock");
    EXPECT_EQ(FormatGenre("blues"), "(0)Blues");
    EXPECT_EQ(FormatGenre("Bigbeat"), "Bigbeat");
}

} // namespace
} // namespace korvi
