// Reading ID3v2 tags: versions, frames, encodings, SEEK chains, appended tags, and
// broken input of every kind.

#include "support/format_builders.h"

#include "readers/id3.h"
#include "readers/id3_internal.h"

#include <gtest/gtest.h>

namespace korvi {
namespace {

using namespace korvi::test;

// The reader's outcome and the record it filled, kept together so a test can check both in one
// expression.
struct ReadResult {
    bool found = false;
    ID3Tag tag;
};

// Runs the ID3v2 reader over bytes held in memory. The record starts as a copy of start, so a test
// can pre-fill fields and see which ones a failed read leaves alone, as the unknown-version test
// does with its "kept" title.
ReadResult ReadV2(const Bytes& file, ID3Tag start = {})
{
    platform::MemorySource source{platform::ByteView(file)};
    ReadResult r{false, std::move(start)};
    // found is the reader's own return value.
    r.found = id3::ReadID3v2Tag(source, r.tag);
    return r;
}

// A source that counts the bytes read from it.
class CountingSource : public platform::ByteSource {
public:
    // Forwards every call to an in-memory source; only read does more than forward.
    explicit CountingSource(const Bytes& b) : inner_(platform::ByteView(b)) {}
    std::uint64_t size() const override { return inner_.size(); }
    std::vector<std::uint8_t> read(std::uint64_t offset, std::uint64_t length) const override
    {
        auto out = inner_.read(offset, length);
        // Counts the bytes actually returned, which can be fewer than length near the end, so the
        // total measures data really pulled from the source.
        bytesRead += out.size();
        return out;
    }
    // Mutable because read is const in the interface; it only grows and is never reset, so each
    // measurement needs its own source.
    mutable std::uint64_t bytesRead = 0;

private:
    platform::MemorySource inner_;
};

TEST(ID3v2Read, ReadsTheFieldsOfAnID3v23Tag)
{
    // A frame for every field of the record, then 64 bytes of padding and audio after the tag, as
    // in a real file.
    Bytes file = Cat({ID3v2Builder(3)
                          .text("TPE1", "Artist")
                          .text("TALB", "Album")
                          .text("TIT2", "Title")
                          .text("TYER", "1999")
                          .text("TCON", "(13)")
                          .frame("COMM", CommData("Comment"))
                          .text("TRCK", "3/11")
                          .text("TENC", "Encoder")
                          .frame("WXXX", Cat({{0}, B("desc"), {0}, B("http://x.org")}))
                          .text("TCOP", "Copyright")
                          .text("TCOM", "Composer")
                          .text("TOPE", "Original")
                          .padding(64)
                          .build(),
                      Audio(100)});
    ReadResult r = ReadV2(file);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.tag.Artist, "Artist");
    EXPECT_EQ(r.tag.Album, "Album");
    EXPECT_EQ(r.tag.Title, "Title");
    EXPECT_EQ(r.tag.Year, "1999");
    // "(13)" is a reference into the genre list, so the stored number comes back as its name.
    EXPECT_EQ(r.tag.Genre, "Pop");
    EXPECT_EQ(r.tag.Comment, "Comment");
    EXPECT_EQ(r.tag.Track, "3/11");
    EXPECT_EQ(r.tag.EncodedBy, "Encoder");
    // WXXX data is an encoding byte, a NUL-ended description, then the URL; only the URL is kept.
    EXPECT_EQ(r.tag.URL, "http://x.org");
    EXPECT_EQ(r.tag.Copyright, "Copyright");
    EXPECT_EQ(r.tag.Composer, "Composer");
    EXPECT_EQ(r.tag.OrigArtist, "Original");
}

TEST(ID3v2Read, ReadsID3v22FramesAndTheCommentWithTrailingBlank)
{
    // ID3v2.2 uses three-character identifiers; each one fills the same field as its
    // four-character counterpart.
    Bytes v22 = ID3v2Builder(2)
                    .text("TT2", "Title")
                    .text("TP1", "Artist")
                    .text("TAL", "Album")
                    .text("TYE", "2004")
                    .text("TCO", "(17)Rock")
                    .frame("COM", CommData("Comment"))
                    .text("TRK", "7")
                    .text("TEN", "Enc")
                    .frame("WXX", Cat({{0, 0}, B("http://u")}))
                    .text("TCR", "Copy")
                    .text("TCM", "Comp")
                    .text("TOA", "Orig")
                    .build();
    ReadResult r = ReadV2(v22);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.tag, (ID3Tag{"Artist", "Album", "Title", "2004", "Rock", "Comment", "7", "Enc",
                             "http://u", "Copy", "Comp", "Orig"}));

    // In an ID3v2.3 tag a three-letter identifier padded with a blank is still taken as the
    // comment.
    Bytes v23 = ID3v2Builder(3).frame("COM ", CommData("Blank id")).build();
    EXPECT_EQ(ReadV2(v23).tag.Comment, "Blank id");
}

TEST(ID3v2Read, YearFromTYERWholeAndFromTDRCFirstFourCharacters)
{
    EXPECT_EQ(ReadV2(ID3v2Builder(3).text("TYER", "1999").build()).tag.Year, "1999");
    // TDRC holds a timestamp, so only its first four characters are kept: "2004-05-06" gives
    // "2004"; a value shorter than four characters passes whole.
    EXPECT_EQ(ReadV2(ID3v2Builder(4).text("TDRC", "2004-05-06").build()).tag.Year, "2004");
    EXPECT_EQ(ReadV2(ID3v2Builder(4).text("TDRC", "20").build()).tag.Year, "20");
}

TEST(ID3v2Read, GenreReferencesAreResolved)
{
    // Each stored TCON value goes through both the full read and ResolveGenre, so the two paths
    // must agree. Numbers in parentheses become names and RX and CR become Remix and Cover;
    // numbers past the end of the list (148, 200, or one of fourteen digits) give an empty genre;
    // anything not of the form "(n)" stays as stored, including a bare "17" in ID3v2.3 and ")1("
    // or "(abc)".
    struct Case {
        std::string stored, expected;
    } cases[] = {
        {"(13)", "Pop"},          {"(RX)", "Remix"}, {"(CR)", "Cover"}, {"Pop", "Pop"},
        {"(17)Rock", "Rock"},     {"(200)", ""},     {"17", "17"},      {"(0)", "Blues"},
        {"(147)", "SynthPop"},    {"(148)", ""},     {")1(", ")1("},    {"(abc)", "(abc)"},
        {"(99999999999999)", ""}, {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadV2(ID3v2Builder(3).text("TCON", c.stored).build()).tag.Genre, c.expected)
            << c.stored;
        EXPECT_EQ(ResolveGenre(c.stored), c.expected) << c.stored;
    }
}

// ID3v2.4 text frames may hold several NUL-separated values, and a genre may be a bare
// number of the genre list; older versions read the first string as it stands.
TEST(ID3v2Read, ID3v24ValuesAndGenreNumbers)
{
    // Two UTF-16 values, each with its own byte order mark and two-byte NUL terminator, so the
    // second value has to be decoded from its own mark.
    const Bytes utf16Two = Cat({{1, 0xFF, 0xFE},
                                Utf16Units("A", false),
                                {0, 0, 0xFF, 0xFE},
                                Utf16Units("B", false),
                                {0, 0}});
    // Values are joined with "/", and a NUL ending the last value adds no empty one, so "Ann"
    // stays "Ann". In ID3v2.4 a bare number inside the list becomes its name ("13" gives "Pop"),
    // while "200" and "1999" stay as written; TDRC keeps only the first value's year. ID3v2.3
    // takes the first string only and leaves "13" alone.
    struct Case {
        int version;
        const char* id;
        Bytes data;
        // A pointer to member picks the field each case checks.
        std::string ID3Tag::*field;
        std::string expected;
    } cases[] = {
        {4, "TPE1", Cat({{0}, B("Ann"), {0}, B("Bob")}), &ID3Tag::Artist, "Ann/Bob"},
        {4, "TPE1", Cat({{3}, B("Ann"), {0}, B("Bob"), {0}}), &ID3Tag::Artist, "Ann/Bob"},
        {4, "TPE1", utf16Two, &ID3Tag::Artist, "A/B"},
        {4, "TPE1", Cat({{0}, B("Ann"), {0}}), &ID3Tag::Artist, "Ann"},
        {4, "TCON", TextData("13"), &ID3Tag::Genre, "Pop"},
        {4, "TCON", TextData("(13)"), &ID3Tag::Genre, "Pop"},
        {4, "TCON", TextData("0"), &ID3Tag::Genre, "Blues"},
        {4, "TCON", TextData("200"), &ID3Tag::Genre, "200"},
        {4, "TCON", TextData("1999"), &ID3Tag::Genre, "1999"},
        {4, "TCON", Cat({{0}, B("13"), {0}, B("Jazz Funk")}), &ID3Tag::Genre, "Pop/Jazz Funk"},
        {4, "TDRC", Cat({{0}, B("2004"), {0}, B("2005")}), &ID3Tag::Year, "2004"},
        {3, "TPE1", Cat({{0}, B("Ann"), {0}, B("Bob")}), &ID3Tag::Artist, "Ann"},
        {3, "TCON", TextData("13"), &ID3Tag::Genre, "13"},
    };
    for (const Case& c : cases) {
        ID3Tag tag = ReadV2(ID3v2Builder(c.version).frame(c.id, c.data).build()).tag;
        EXPECT_EQ(tag.*c.field, c.expected) << c.version << " " << c.id << " " << c.expected;
    }
}

TEST(ID3v2Read, TextIsDecodedAsTheFrameDeclares)
{
    // Encoding byte 0 is Latin-1, 1 is UTF-16 with an optional byte order mark (none is read as
    // little-endian here), 2 is UTF-16 big-endian and 3 is UTF-8; all come out as UTF-8. Latin-1
    // 0xE9 becomes the two bytes C3 A9, and the little-endian units D83D DE00 of the surrogate
    // pair combine into one four-byte sequence.
    struct Case {
        const char* what;
        Bytes data;
        std::string expected;
    } cases[] = {
        {"Latin-1", Cat({{0}, B("caf\xE9")}), "caf\xC3\xA9"},
        {"UTF-16 little-endian mark", Cat({{1, 0xFF, 0xFE}, Utf16Units("AB", false)}), "AB"},
        {"UTF-16 big-endian mark", Cat({{1, 0xFE, 0xFF}, Utf16Units("AB", true)}), "AB"},
        {"UTF-16 without mark", Cat({{1}, Utf16Units("AB", false)}), "AB"},
        {"UTF-16BE", {2, 0x00, 0x41, 0x00, 0x42}, "AB"},
        {"UTF-16 beyond Latin-1", {1, 0xFF, 0xFE, 0x2C, 0x67}, "\xE6\x9C\xAC"},
        {"UTF-16 surrogate pair", {1, 0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
        {"UTF-16 lone surrogate",
         {2, 0xD8, 0x00, 0x00, 0x41},
         "\xEF\xBF\xBD"
         "A"},
        {"UTF-16 odd length", {1, 0xFF, 0xFE, 0x41, 0x00, 0x42}, "A"},
        {"UTF-8", Cat({{3}, B("h\xC3\xA4st")}), "h\xC3\xA4st"},
        {"UTF-8 invalid falls back to Latin-1", Cat({{3}, B("h\xE4st")}), "h\xC3\xA4st"},
        {"first value only", Cat({{0}, B("one"), {0}, B("two")}), "one"},
        {"first UTF-16 value only",
         Cat({{1, 0xFF, 0xFE}, Utf16Units("a", false), {0, 0, 0xFF, 0xFE}, Utf16Units("b", false)}),
         "a"},
        {"line feed and carriage return", Cat({{0}, B("a\nb\r\nc\rd")}),
         "a\r\nb\r\nc"
         "d"},
        {"unknown encoding", Cat({{7}, B("text")}), ""},
        {"encoding byte only", {0}, ""},
    };
    // A lone high surrogate becomes a three-byte replacement and the following "A" survives; an
    // odd final byte is dropped; invalid UTF-8 is reread as Latin-1. A bare LF becomes CR LF, CR
    // LF stays, and a bare CR is removed, so "c\rd" gives "cd". An encoding byte above 3, or no
    // text after the encoding byte, gives an empty title.
    for (const Case& c : cases) {
        Bytes file = ID3v2Builder(3).frame("TIT2", c.data).build();
        EXPECT_EQ(ReadV2(file).tag.Title, c.expected) << c.what;
    }
}

TEST(ID3v2Read, CommentDescriptionsAreSkippedByBytes)
{
    // COMM data is an encoding byte, three language bytes, a description ended by a NUL of the
    // encoding's width (one byte for 0 and 3, two for 1 and 2), then the text. In the one-letter
    // UTF-16 case the bytes 'd' 0 0 0 hold a 0 0 pair at an odd offset; only the pair at the even
    // offset ends the description, otherwise the text would start one byte off. No terminator, or
    // fewer than four bytes, leaves the comment empty.
    struct Case {
        const char* what;
        Bytes data;
        std::string expected;
    } cases[] = {
        {"Latin-1", Cat({{0}, B("eng"), B("d"), {0}, B("text")}), "text"},
        {"UTF-8 description of multi-byte characters",
         Cat({{3}, B("eng"), B("\xC3\xA4\xC3\xB6"), {0}, B("text")}), "text"},
        {"UTF-16 one-letter description",
         Cat({{1}, B("eng"), {0xFF, 0xFE, 'd', 0, 0, 0}, {0xFF, 0xFE}, Utf16Units("text", false)}),
         "text"},
        {"UTF-16 big-endian description",
         Cat({{1}, B("eng"), {0xFE, 0xFF, 0, 'd', 0, 0}, {0xFE, 0xFF}, Utf16Units("text", true)}),
         "text"},
        {"UTF-16BE description",
         Cat({{2}, B("eng"), {0, 'd', 0, 'e', 0, 0}, Utf16Units("text", true)}), "text"},
        {"description without terminator", Cat({{0}, B("eng"), B("desc")}), ""},
        {"language only", Cat({{0}, B("eng")}), ""},
        {"too short", {0, 'e'}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadV2(ID3v2Builder(3).frame("COMM", c.data).build()).tag.Comment, c.expected)
            << c.what;
}

TEST(ID3v2Read, TheCommentWithoutDescriptionIsPreferred)
{
    // iTunes writes several COMM frames; the one without description is the user's.
    Bytes file = ID3v2Builder(3)
                     .frame("COMM", CommData("3", "iTunes_CDDB_TrackNumber"))
                     .frame("COMM", CommData("user comment"))
                     .frame("COMM", CommData(" 0000044E", "iTunNORM"))
                     .frame("COMM", CommData("later plain", "", "XXX"))
                     .build();
    // The expected value is the first frame without a description, even though a later one in
    // language XXX also has none.
    EXPECT_EQ(ReadV2(file).tag.Comment, "user comment");

    // Without such a frame the last COMM read wins, as for every other field.
    Bytes described = ID3v2Builder(3)
                          .frame("COMM", CommData("first", "a"))
                          .frame("COMM", CommData("last", "b"))
                          .build();
    EXPECT_EQ(ReadV2(described).tag.Comment, "last");
}

TEST(ID3v2Read, UserURLSkipsItsDescriptionAndIsLatin1)
{
    // The description follows the frame's encoding and terminator width, but the URL after it is
    // read as Latin-1, so 0xE9 becomes C3 A9. A NUL after the URL cuts off what follows, and a
    // description with no terminator leaves no URL.
    struct Case {
        Bytes data;
        std::string expected;
    } cases[] = {
        {Cat({{0}, B("desc"), {0}, B("http://a\xE9")}), "http://a\xC3\xA9"},
        {Cat({{1, 0xFF, 0xFE, 'd', 0, 0, 0}, B("http://b")}), "http://b"},
        {Cat({{3}, B("d\xC3\xA4"), {0}, B("http://c"), {0}, B("junk")}), "http://c"},
        {Cat({{0}, B("no terminator")}), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadV2(ID3v2Builder(3).frame("WXXX", c.data).build()).tag.URL, c.expected);
}

TEST(ID3v2Read, TheLastFrameOfAFieldWinsAndIdentifiersAreCaseSensitive)
{
    // Repeated frames overwrite the field in file order, so the second TIT2 and TPE1 win; the
    // lower-case "tit2" does not replace the title.
    Bytes file = ID3v2Builder(3)
                     .text("TIT2", "first")
                     .text("TPE1", "piman")
                     .text("TIT2", "second")
                     .text("TPE1", "jzig")
                     .text("tit2", "lower case")
                     .build();
    ReadResult r = ReadV2(file);
    EXPECT_EQ(r.tag.Title, "second");
    EXPECT_EQ(r.tag.Artist, "jzig");
}

TEST(ID3v2Read, ID3v24PlainSizesAreReadCompletely)
{
    std::string longTitle(200, 't'); // a size of 201 differs as syncsafe and plain
    std::string longArtist(300, 'a');
    // The frames carry plain rather than syncsafe sizes. 201 is 0xC9, whose top bit cannot appear
    // in a syncsafe byte, and 301 read as syncsafe would give 173, so title and artist come back
    // whole only if the sizes are taken as plain.
    Bytes file = ID3v2Builder(4)
                     .frame("TIT2", TextData(longTitle), 0, true)
                     .frame("TPE1", TextData(longArtist), 0, true)
                     .frame("TALB", TextData("Album"), 0, true)
                     .padding(20)
                     .build();
    ReadResult r = ReadV2(file);
    EXPECT_EQ(r.tag.Title, longTitle);
    EXPECT_EQ(r.tag.Artist, longArtist);
    EXPECT_EQ(r.tag.Album, "Album");
}

TEST(ID3v2Read, UnsynchronisationIsRemoved)
{
    // ID3v2.3: the whole body; FF 00 becomes FF.
    Bytes frames = ID3v2Builder(3).text("TIT2", "a\xFF").text("TPE1", "Artist").body();
    // Builds the unsynchronised body by putting a 0 after each 0xFF byte; the title's 0xFF is the
    // one affected, and header flag 0x80 tells the reader.
    Bytes unsynced;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        unsynced.push_back(frames[i]);
        if (frames[i] == 0xFF)
            unsynced.push_back(0);
    }
    Bytes v23 = ID3v2Builder(3).flags(0x80).raw(unsynced).build();
    ReadResult r = ReadV2(v23);
    // The Latin-1 0xFF, once its inserted zero is gone, comes out as the UTF-8 pair C3 BF.
    EXPECT_EQ(r.tag.Title, "a\xC3\xBF");
    EXPECT_EQ(r.tag.Artist, "Artist");

    // ID3v2.4: per frame (format flag 0x02), with a data length indicator (0x01) and a
    // group byte (0x40).
    Bytes v24 = ID3v2Builder(4)
                    .frame("TIT2", Cat({{0x11}, {0, 0, 0, 3}, {0}, B("\xFF"), {0}, B("b")}), 0x43)
                    .text("TPE1", "Artist")
                    .build();
    // The TIT2 data is the group byte 0x11, a four-byte data length of 3, then 0 FF 0 'b';
    // removing the zero after FF leaves 0 FF 'b', three bytes as declared: encoding 0 and the
    // title.
    r = ReadV2(v24);
    EXPECT_EQ(r.tag.Title, "\xC3\xBF"
                           "b");
    EXPECT_EQ(r.tag.Artist, "Artist");

    // Syncsafe reading takes seven bits from each byte: 2 * 128 + 1 = 257.
    EXPECT_EQ(id3::ReadBigEndianLong(platform::ByteView(Bytes{0, 0, 2, 1}), true), 257u);
    Bytes ff = {0xFF, 0x00, 0x00, 0x41, 0xFF, 0x00};
    // The return value is the count of zeros removed: each 00 right after an FF goes, the second
    // 00 in a row stays, so six bytes shrink to four and 2 is returned.
    EXPECT_EQ(id3::RemoveUnsync(ff), 2u);
    EXPECT_EQ(ff, (Bytes{0xFF, 0x00, 0x41, 0xFF}));
}

TEST(ID3v2Read, CompressedAndEncryptedFramesGiveEmptyText)
{
    // In ID3v2.3 frame flag 0x80 marks compression and 0x40 encryption; in ID3v2.4 they are 0x08
    // and 0x04. Such data is not unpacked, so the field stays empty.
    EXPECT_EQ(ReadV2(ID3v2Builder(3).frame("TIT2", TextData("x"), 0x80).build()).tag.Title, "");
    EXPECT_EQ(ReadV2(ID3v2Builder(3).frame("TIT2", TextData("x"), 0x40).build()).tag.Title, "");
    EXPECT_EQ(ReadV2(ID3v2Builder(4).frame("TIT2", TextData("x"), 0x08).build()).tag.Title, "");
    EXPECT_EQ(ReadV2(ID3v2Builder(4).frame("TIT2", TextData("x"), 0x04).build()).tag.Title, "");
    // A grouping byte is skipped.
    EXPECT_EQ(
        ReadV2(ID3v2Builder(3).frame("TIT2", Cat({{9}, TextData("x")}), 0x20).build()).tag.Title,
        "x");
}

TEST(ID3v2Read, ExtendedHeaders)
{
    // ID3v2.3: plain size (not counting itself).
    Bytes v23 =
        ID3v2Builder(3).flags(0x40).raw({0, 0, 0, 6, 0, 0, 0, 0, 0, 0}).text("TIT2", "T3").build();
    // Ten extended header bytes: a size of 6 plus the four bytes of the size field itself.
    EXPECT_EQ(ReadV2(v23).tag.Title, "T3");
    // ID3v2.4: syncsafe size counting itself.
    Bytes v24 = ID3v2Builder(4).flags(0x40).raw({0, 0, 0, 6, 1, 0}).text("TIT2", "T4").build();
    // Six bytes in all: the size 6, a flag byte count of 1 and one flag byte of 0.
    EXPECT_EQ(ReadV2(v24).tag.Title, "T4");
    // The flag set but a frame right after the header (written so by some taggers).
    Bytes absent = ID3v2Builder(4).flags(0x40).text("TIT2", "Punk To Funk").build();
    EXPECT_EQ(ReadV2(absent).tag.Title, "Punk To Funk");
    // An extended header larger than the tag: no frames.
    Bytes huge =
        ID3v2Builder(4).flags(0x40).raw({0x7F, 0x7F, 0x7F, 0x7F, 1, 0}).text("TIT2", "x").build();
    // 0x7F 0x7F 0x7F 0x7F is the largest syncsafe value, far beyond the tag, so no frame is
    // reached, yet the header alone still counts as a found tag.
    ReadResult r = ReadV2(huge);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.tag.Title, "");
}

TEST(ID3v2Read, AnUpdateTagReachedThroughSEEKKeepsTheFieldsItDoesNotReplace)
{
    Bytes second = ID3v2Builder(4)
                       .flags(0x40)
                       .raw({0, 0, 0, 6, 1, 0x40}) // extended header: tag is an update
                       .text("TIT2", "New title")
                       .build();
    Bytes firstBody = ID3v2Builder(4)
                          .text("TIT2", "Old title")
                          .text("TPE1", "Artist")
                          .frame("SEEK", {0, 0, 0, 50})
                          .body();
    Bytes first = ID3v2Builder(4).raw(firstBody).build();
    // The SEEK offset of 50 is counted from the end of the first tag, so it lands on the second
    // tag behind the 50 audio bytes.
    Bytes file = Cat({first, Audio(50), second, Audio(30)});
    ReadResult r = ReadV2(file);
    ASSERT_TRUE(r.found);
    // The update replaces the title and leaves the artist of the first tag.
    EXPECT_EQ(r.tag.Title, "New title");
    EXPECT_EQ(r.tag.Artist, "Artist");

    // Without the update flag the second tag replaces the whole record.
    Bytes plain = ID3v2Builder(4).text("TIT2", "New title").build();
    r = ReadV2(Cat({first, Audio(50), plain}));
    EXPECT_EQ(r.tag.Title, "New title");
    EXPECT_EQ(r.tag.Artist, "");
}

TEST(ID3v2Read, SEEKChainsEndAtTheFileAndAfterAFixedNumberOfHops)
{
    // A SEEK past the end of the file, or to bytes that are no tag, is not followed.
    Bytes tag = ID3v2Builder(3).text("TIT2", "only").frame("SEEK", {0, 0, 0x10, 0}).build();
    EXPECT_EQ(ReadV2(Cat({tag, Audio(20)})).tag.Title, "only");
    // Four bytes into the audio there is no "ID3" header, so the hop is dropped and the first tag
    // stands.
    Bytes toAudio = ID3v2Builder(3).text("TIT2", "only").frame("SEEK", {0, 0, 0, 4}).build();
    EXPECT_EQ(ReadV2(Cat({toAudio, Audio(20)})).tag.Title, "only");

    // A long chain of tags, each pointing to the next: the walk stops after the cap.
    Bytes chain;
    // Each SEEK of 0 points straight at the next tag. The first tag is read and then kMaxSeekHops
    // more; none is an update, so each replaces the record and the last title read is number
    // kMaxSeekHops.
    const int tags = id3::kMaxSeekHops + 20;
    for (int i = 0; i < tags; ++i)
        chain = Cat(
            {chain,
             ID3v2Builder(3).text("TIT2", std::to_string(i)).frame("SEEK", {0, 0, 0, 0}).build()});
    ReadResult r = ReadV2(chain);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.tag.Title, std::to_string(id3::kMaxSeekHops));
}

// An "ID3" start of a version this reader does not know is no tag: the record stays as
// it was, and the caller goes on to the ID3v1 tag at the end of the file.
TEST(ID3v2Read, UnknownVersionIsNoTagAndLeavesID3v1Readable)
{
    // Versions 2, 3 and 4 are the ones built elsewhere in these tests; these lie either side. The
    // body is ten zero bytes and an ID3v1 tag ends the file.
    for (std::uint8_t version : {0, 1, 5, 255}) {
        ID3Tag before;
        before.Title = "kept";
        Bytes file = Cat({B("ID3"),
                          {version, 0, 0},
                          Syncsafe(10),
                          Zeros(10),
                          Audio(10),
                          ID3v1({"From v1", "Artist", "Album", "2001", "", 0, 17})});
        // before goes in as the starting record, so its title shows whether the reader touched it.
        ReadResult r = ReadV2(file, before);
        EXPECT_FALSE(r.found) << int(version);
        EXPECT_EQ(r.tag.Title, "kept") << int(version);
    }
}

TEST(ID3v2Read, AnAppendedTagWithFooterIsRead)
{
    // footer() adds the ten-byte footer by which a tag is found from the end of the file; here the
    // tag sits between 300 audio bytes and the 128-byte ID3v1 tag.
    Bytes appended = ID3v2Builder(4).text("TIT2", "Silence").text("TPE1", "piman").footer().build();
    ID3v1Fields v1{"v1 title", "v1 artist", "", "", "", 0, 255};
    Bytes file = Cat({Audio(300), appended, ID3v1(v1)});
    ReadResult r = ReadV2(file);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.tag.Title, "Silence");
    EXPECT_EQ(r.tag.Artist, "piman");

    // Without the final ID3v1 tag too.
    EXPECT_EQ(ReadV2(Cat({Audio(300), appended})).tag.Title, "Silence");
}

TEST(ID3v2Read, AnAppendedTagMustStartWithID3AndMatchItsFooter)
{
    Bytes good = ID3v2Builder(4).text("TIT2", "x").footer().build();
    // Cutting good.end() - 4 removes the footer's size field, which each case replaces: 5000 is
    // more than the bytes before the footer, 3 disagrees with the header, and 0x80 in the first
    // byte is not syncsafe. The footer-only case is a lone ten-byte footer with flag 0x10 and size
    // 0, with no header to match.
    struct Case {
        const char* what;
        Bytes tag;
    } cases[] = {
        {"no header", Cat({Zeros(10), Bytes(good.begin() + 10, good.end())})},
        {"footer size too large", Cat({Bytes(good.begin(), good.end() - 4), Syncsafe(5000)})},
        {"footer size differs", Cat({Bytes(good.begin(), good.end() - 4), Syncsafe(3)})},
        {"footer not syncsafe", Cat({Bytes(good.begin(), good.end() - 4), {0x80, 0, 0, 11}})},
        {"footer only", Cat({B("3DI"), {4, 0, 0x10}, Syncsafe(0)})},
    };
    for (const Case& c : cases) {
        ReadResult r = ReadV2(Cat({Audio(50), c.tag}));
        EXPECT_FALSE(r.found) << c.what;
    }
    // The unchanged tag after the same audio is found, so each failure above comes from its one
    // change.
    EXPECT_TRUE(ReadV2(Cat({Audio(50), good})).found);
}

TEST(ID3v2Read, BrokenTagsEndQuietly)
{
    // frames is the body alone; whole wraps it in a header with a matching size, so cutting three
    // bytes off the end lands inside the TPE1 frame.
    Bytes frames = ID3v2Builder(3).text("TIT2", "Title").text("TPE1", "Artist").body();
    Bytes whole = ID3v2Builder(3).raw(frames).build();
    // A header shorter than ten bytes is no tag, but a complete empty header is. Frames are read
    // until one does not fit the tag or the file, a zero byte stands where an identifier should,
    // or a frame header is cut short; zero-size ID3v2.4 frames are stepped over. Data after a tag
    // size of 0 is not read, a size field with top bits set still lets both frames be read, and a
    // compressed ID3v2.2 tag is found but yields no field.
    struct Case {
        const char* what;
        Bytes file;
        bool found;
        std::string title, artist;
    } cases[] = {
        {"empty file", {}, false, "", ""},
        {"two bytes", B("ID"), false, "", ""},
        {"header cut short", B("ID3\x03\x00\x00\x00\x00"), false, "", ""},
        {"header only", ID3v2Builder(3).build(), true, "", ""},
        {"declared size past the end", ID3v2Builder(3).raw(frames).declaredSize(100000).build(),
         true, "Title", "Artist"},
        {"body cut inside the second frame", Bytes(whole.begin(), whole.end() - 3), true, "Title",
         ""},
        {"frame larger than the tag",
         ID3v2Builder(3)
             .text("TIT2", "Title")
             .raw(Cat({B("TPE1"), {0x7F, 0xFF, 0xFF, 0xFF, 0, 0}, B("x")}))
             .build(),
         true, "Title", ""},
        {"zero-size frames are stepped over",
         ID3v2Builder(4).frame("TENC", {}).frame("TCOP", {}).text("TIT2", "Title").build(), true,
         "Title", ""},
        {"zero padding ends the walk",
         ID3v2Builder(3).text("TIT2", "Title").padding(30).text("TPE1", "Artist").build(), true,
         "Title", ""},
        {"frame header cut short", ID3v2Builder(3).text("TIT2", "Title").raw(B("TPE1\x00")).build(),
         true, "Title", ""},
        {"tag size 0 with data after", Cat({ID3v2Builder(3).build(), frames}), true, "", ""},
        {"size with top bits set", Cat({B("ID3\x03\x00\x00"), {0xFF, 0xFF, 0xFF, 0xFF}, frames}),
         true, "Title", "Artist"},
        {"ID3v2.2 compressed", ID3v2Builder(2).flags(0x40).text("TT2", "x").build(), true, "", ""},
    };
    for (const Case& c : cases) {
        ReadResult r = ReadV2(c.file);
        EXPECT_EQ(r.found, c.found) << c.what;
        EXPECT_EQ(r.tag.Title, c.title) << c.what;
        EXPECT_EQ(r.tag.Artist, c.artist) << c.what;
    }
}

TEST(ID3v2Read, FrameDataOfUnusedFramesIsNotRead)
{
    // A megabyte of picture and 300000 bytes of GEOB data sit between the wanted frames; under
    // 1000 bytes read means their data was passed over, not read.
    Bytes picture = Cat({{0}, B("image/jpeg"), {0, 3, 0}, Audio(1 << 20)});
    Bytes file = Cat({ID3v2Builder(3)
                          .frame("APIC", picture)
                          .text("TIT2", "Title")
                          .frame("GEOB", Audio(300000))
                          .text("TPE1", "Artist")
                          .padding(2048)
                          .build(),
                      Audio(100000)});
    // CountingSource sees every read the reader makes, from the header to the last frame.
    CountingSource source(file);
    ID3Tag tag;
    ASSERT_TRUE(id3::ReadID3v2Tag(source, tag));
    EXPECT_EQ(tag.Title, "Title");
    EXPECT_EQ(tag.Artist, "Artist");
    EXPECT_LT(source.bytesRead, 1000u);
}

TEST(ID3v2Read, ReadsFromAFile)
{
    TempDir dir;
    auto path =
        dir.write("a.mp3", Cat({ID3v2Builder(3).text("TIT2", "From file").build(), Audio(10)}));
    ID3Tag tag;
    EXPECT_TRUE(ReadID3v2Tag(path, tag));
    EXPECT_EQ(tag.Title, "From file");
    // A missing file and a folder both give false.
    EXPECT_FALSE(ReadID3v2Tag(dir / "missing.mp3", tag));
    EXPECT_FALSE(ReadID3v2Tag(dir.path(), tag)); // a folder
}

TEST(ID3v2Read, FrameIdentifierTest)
{
    // Capital letters and digits pass, as do four zero bytes; lower case, a blank, three
    // characters or a byte above 0x7F do not.
    struct Case {
        Bytes id;
        bool valid;
    } cases[] = {
        {B("TIT2"), true},  {B("A0Z9"), true}, {{0, 0, 0, 0}, true},          {B("tit2"), false},
        {B("TI T"), false}, {B("TIT"), false}, {{'T', 'I', 0xC4, '2'}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(id3::IsValidFrameID(platform::ByteView(c.id)), c.valid);
}

} // namespace
} // namespace korvi
