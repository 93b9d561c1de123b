// Writing ID3v2 tags: layout, sizes, kept and converted frames, encodings, refusals,
// and round trips through the reader.

#include "support/format_builders.h"
#include "support/without_root.h"

#include "readers/id3.h"
#include "readers/id3_internal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace korvi {
namespace {

using namespace korvi::test;
namespace fs = std::filesystem;

// A written tag taken apart independently of the reader.
struct WrittenTag {
    int version = 0;
    std::uint64_t size = 0; // header included
    // Frames in file order with their data only; frame flags are not kept.
    std::vector<id3::StoredFrame> frames;
    std::uint64_t walkEnd = 0; // where the frames end
    bool zeroPadding = false;  // everything from walkEnd to size is 0
};

WrittenTag ParseWritten(const Bytes& file)
{
    WrittenTag t;
    // Too short or not starting with "ID3": version 0 and no frames, which any later comparison
    // will show.
    if (file.size() < 10 || !platform::ByteView(file).matches(0, "ID3"))
        return t;
    t.version = file[3];
    t.size = 10 + id3::ReadBigEndianLong(platform::ByteView(file).mid(6, 4), true);
    std::uint64_t pos = 10;
    while (pos + 10 <= t.size && file[pos] != 0) {
        std::string id(file.begin() + pos, file.begin() + pos + 4);
        std::uint32_t size =
            id3::ReadBigEndianLong(platform::ByteView(file).mid(pos + 4, 4), t.version == 4);
        // A frame running past the tag ends the walk at its start, so walkEnd points at it and
        // zeroPadding then comes out false.
        if (pos + 10 + size > t.size)
            break;
        t.frames.push_back({id, Bytes(file.begin() + pos + 10, file.begin() + pos + 10 + size)});
        pos += 10 + size;
    }
    t.walkEnd = pos;
    // Starts true only if the whole declared tag lies in the file, so a cut-short tag never counts
    // as zero-padded.
    t.zeroPadding = t.size <= file.size();
    for (std::uint64_t i = pos; t.zeroPadding && i < t.size; ++i)
        t.zeroPadding = file[i] == 0;
    return t;
}

std::vector<std::string> Ids(const WrittenTag& t)
{
    std::vector<std::string> ids;
    for (const auto& f : t.frames)
        ids.push_back(f.id);
    return ids;
}

// Returns the first frame with this identifier, or null; tests dereference it only where that
// frame must exist.
const id3::StoredFrame* Find(const WrittenTag& t, std::string_view id)
{
    for (const auto& f : t.frames) {
        if (f.id == id)
            return &f;
    }
    return nullptr;
}

// An offset past the end gives empty bytes instead of an out-of-range iterator, so a wrong tag
// size fails the comparison rather than the run.
Bytes Tail(const Bytes& file, std::uint64_t from)
{
    return from <= file.size() ? Bytes(file.begin() + from, file.end()) : Bytes{};
}

// The other fields stay empty, and empty fields write no frame, so with all three set such a tag
// gives just TPE1, TALB and TIT2.
ID3Tag TitleArtistAlbum(std::string title, std::string artist = "Artist",
                        std::string album = "Album")
{
    ID3Tag t;
    t.Title = std::move(title);
    t.Artist = std::move(artist);
    t.Album = std::move(album);
    return t;
}

class ID3Write : public ::testing::Test {
protected:
    // Every call writes song.mp3 in the same folder, so a loop's next case replaces the previous
    // case's file.
    fs::path file(const Bytes& bytes) { return dir.write("song.mp3", bytes); }
    TempDir dir;
};

TEST_F(ID3Write, NewTagSizes)
{
    struct Case {
        // needed is the size the new frames take, old the size of the tag already there (0 for
        // none). Each result is ten header bytes plus a multiple of 2048. 1023 fits 2058 but 1024
        // does not, so room is kept beyond the frames. An old tag of 4106 is reused for anything
        // up to 4106 needed, and 4107 grows it to 6154.
        std::uint64_t needed, old, size;
    } cases[] = {
        {500, 0, 2058},  {1500, 0, 4106}, {3000, 0, 4106},   {3200, 0, 6154},    {1023, 0, 2058},
        {1024, 0, 4106}, {2048, 0, 4106}, {600, 4106, 4106}, {4106, 4106, 4106}, {4107, 4106, 6154},
    };
    for (const Case& c : cases)
        EXPECT_EQ(id3::NewTagSize(c.needed, c.old), c.size) << c.needed << " " << c.old;
}

TEST_F(ID3Write, AFileWithoutTagGetsOneAndItsAudioMovesUnchanged)
{
    Bytes audio = Audio(5000);
    fs::path path = file(audio);
    ASSERT_TRUE(WriteID3v2Tag(path, TitleArtistAlbum("Title")));
    Bytes out = ReadAll(path);
    WrittenTag t = ParseWritten(out);
    EXPECT_EQ(t.version, 3);
    EXPECT_EQ(t.size, 2058u); // header size field 2048
    EXPECT_EQ(Bytes(out.begin() + 6, out.begin() + 10), Syncsafe(2048));
    // The audio follows at 2058 byte for byte: the tag was put in front of it, not over it.
    EXPECT_EQ(Tail(out, 2058), audio);
    // With only three fields set only their frames are written, Artist, Album, Title in that
    // order.
    EXPECT_EQ(Ids(t), (std::vector<std::string>{"TPE1", "TALB", "TIT2"}));
    EXPECT_TRUE(t.zeroPadding);
}

TEST_F(ID3Write, ManagedFramesInOrderWithTheirExactBytes)
{
    ID3Tag tag{"Artist", "Album", "Title",    "1999", "rock", "Comment",
               "3",      "Enc",   "http://u", "Copy", "Comp", "Orig"};
    fs::path path = file(Audio(100));
    ASSERT_TRUE(WriteID3v2Tag(path, tag));
    WrittenTag t = ParseWritten(ReadAll(path));
    // The managed frames follow the order of the record's fields.
    EXPECT_EQ(Ids(t), (std::vector<std::string>{"TPE1", "TALB", "TIT2", "TYER", "TCON", "COMM",
                                                "TRCK", "TENC", "WXXX", "TCOP", "TCOM", "TOPE"}));
    // Text frames get encoding 0 and a closing NUL; the genre "rock" becomes "(17)Rock", the
    // comment gets language eng and an empty description, and WXXX an empty description before the
    // URL.
    EXPECT_EQ(Find(t, "TPE1")->data, Cat({{0}, B("Artist"), {0}}));
    EXPECT_EQ(Find(t, "TCON")->data, Cat({{0}, B("(17)Rock"), {0}}));
    EXPECT_EQ(Find(t, "COMM")->data, Cat({{0}, B("eng"), {0}, B("Comment"), {0}}));
    EXPECT_EQ(Find(t, "WXXX")->data, Cat({{0, 0}, B("http://u"), {0}}));
    EXPECT_TRUE(t.zeroPadding);
}

TEST_F(ID3Write, BlankFieldsWriteNoFrameAndGenresAreFormatted)
{
    // A comment of blanks only writes no COMM while " x " does; an empty genre writes no TCON, and
    // one outside the list is written as given.
    struct Case {
        std::string comment, genre;
        bool hasComm;
        std::string tcon;
    } cases[] = {
        {"", "blues", false, "(0)Blues"},
        {"   ", "Bigbeat", false, "Bigbeat"},
        {" x ", "", true, ""},
    };
    for (const Case& c : cases) {
        ID3Tag tag = TitleArtistAlbum("T");
        tag.Comment = c.comment;
        tag.Genre = c.genre;
        fs::path path = file(Audio(10));
        ASSERT_TRUE(WriteID3v2Tag(path, tag));
        WrittenTag t = ParseWritten(ReadAll(path));
        EXPECT_EQ(Find(t, "COMM") != nullptr, c.hasComm) << c.comment;
        if (c.tcon.empty())
            EXPECT_EQ(Find(t, "TCON"), nullptr);
        else
            EXPECT_EQ(Find(t, "TCON")->data, Cat({{0}, B(c.tcon), {0}}));
    }
}

TEST_F(ID3Write, TextBeyondLatin1IsWrittenAsUTF16)
{
    ID3Tag tag = TitleArtistAlbum("\xE6\x9C\xAC", "caf\xC3\xA9");
    tag.Comment = "\xF0\x9F\x98\x80";
    fs::path path = file(Audio(10));
    ASSERT_TRUE(WriteID3v2Tag(path, tag));
    WrittenTag t = ParseWritten(ReadAll(path));
    // Encoding 1 with the mark FF FE, the unit 0x672C stored low byte first, and a two-byte NUL.
    EXPECT_EQ(Find(t, "TIT2")->data, (Bytes{1, 0xFF, 0xFE, 0x2C, 0x67, 0, 0}));
    EXPECT_EQ(Find(t, "TPE1")->data, Cat({{0}, B("caf\xE9"), {0}})); // Latin-1 stays encoding 0
    // The comment's empty description still gets its own mark and two-byte NUL; the text's code
    // point beyond 0xFFFF becomes the surrogate pair D83D DE00.
    EXPECT_EQ(Find(t, "COMM")->data, (Bytes{1, 'e', 'n', 'g', 0xFF, 0xFE, 0, 0, 0xFF, 0xFE, 0x3D,
                                            0xD8, 0x00, 0xDE, 0, 0}));
    ID3Tag back;
    ASSERT_TRUE(ReadID3v2Tag(path, back));
    EXPECT_EQ(back.Title, tag.Title);
    EXPECT_EQ(back.Artist, tag.Artist);
    EXPECT_EQ(back.Comment, tag.Comment);
}

TEST_F(ID3Write, ATagThatFitsIsRewrittenInPlace)
{
    Bytes old = ID3v2Builder(3).text("TIT2", std::string(3000, 'x')).padding(1085).build();
    // 10 header bytes, a 10-byte frame header, 3001 bytes of TIT2 data (encoding byte and text)
    // and 1085 of padding make 4106.
    ASSERT_EQ(old.size(), 4106u);
    Bytes audio = Audio(3000);
    fs::path path = file(Cat({old, audio}));
    struct stat before {};
    ::stat(path.c_str(), &before);

    ASSERT_TRUE(WriteID3v2Tag(path, TitleArtistAlbum("Short")));
    Bytes out = ReadAll(path);
    struct stat after {};
    ::stat(path.c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino); // the same file, written in place
    // The file keeps its length, so the short tag was padded out to the old size.
    ASSERT_EQ(out.size(), 4106u + audio.size());
    WrittenTag t = ParseWritten(out);
    EXPECT_EQ(t.size, 4106u);
    EXPECT_TRUE(t.zeroPadding);
    EXPECT_EQ(Tail(out, 4106), audio);
}

TEST_F(ID3Write, AGrowingTagReplacesTheFileKeepingItsPermissions)
{
    // 10 header bytes, a 10-byte frame header, 4 bytes of data and 10 of padding make 34, far too
    // small for a 1500-byte title, so the tag must grow.
    Bytes old = ID3v2Builder(3).text("TIT2", "Old").padding(10).build();
    Bytes audio = Audio(100000);
    fs::path path = file(Cat({old, audio}));
    ::chmod(path.c_str(), 0640);

    ASSERT_TRUE(WriteID3v2Tag(path, TitleArtistAlbum(std::string(1500, 'n'))));
    Bytes out = ReadAll(path);
    WrittenTag t = ParseWritten(out);
    // The new frames need between 1024 and 3000 bytes, the range NewTagSize turns into 4106.
    EXPECT_EQ(t.size, 4106u);
    EXPECT_EQ(Tail(out, t.size), audio);
    struct stat st {};
    ::stat(path.c_str(), &st);
    // The replacement file carries the old file's mode 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(ID3Write, UnmanagedFramesAreKeptByteForByte)
{
    // A UTF-16 TXXX, an APIC with 3000 bytes of picture, and COMM frames the write must keep.
    Bytes picture = Cat({{0}, B("image/png"), {0, 3}, B("cover"), {0}, Audio(3000)});
    Bytes txxx =
        Cat({{1, 0xFF, 0xFE}, Utf16Units("k", false), {0, 0, 0xFF, 0xFE}, Utf16Units("v", false)});
    Bytes old = ID3v2Builder(3)
                    .text("TIT2", "Old title")
                    .frame("TXXX", txxx)
                    .frame("APIC", picture)
                    .frame("COMM", CommData("iTunNORM data", "iTunNORM"))
                    .frame("COMM", CommData("other language", "", "deu"))
                    .frame("COMM", CommData("replaced"))
                    .text("TLEN", "3000")
                    .padding(100)
                    .build();
    fs::path path = file(Cat({old, Audio(50)}));
    ID3Tag tag = TitleArtistAlbum("New title");
    tag.Comment = "new comment";
    ASSERT_TRUE(WriteID3v2Tag(path, tag));
    WrittenTag t = ParseWritten(ReadAll(path));
    // Managed frames come first, then the kept ones in their old order; the old TIT2 is gone,
    // replaced by the managed one.
    EXPECT_EQ(Ids(t), (std::vector<std::string>{"TPE1", "TALB", "TIT2", "COMM", "TXXX", "APIC",
                                                "COMM", "COMM", "TLEN"}));
    EXPECT_EQ(Find(t, "TIT2")->data, Cat({{0}, B("New title"), {0}}));
    EXPECT_EQ(Find(t, "TXXX")->data, txxx);
    EXPECT_EQ(Find(t, "APIC")->data, picture);
    // frames[6] is the described iTunNORM comment, unchanged.
    EXPECT_EQ(t.frames[6].data, CommData("iTunNORM data", "iTunNORM"));
    // The first comment without description is the one read, whatever its language, and
    // so the one replaced; a second one is kept.
    EXPECT_EQ(t.frames[7].data, CommData("replaced"));
    ID3Tag back;
    ASSERT_TRUE(ReadID3v2Tag(path, back));
    EXPECT_EQ(back.Comment, "new comment");
}

// The comment and the URL the reader shows are the frames a write replaces: a comment in
// another language is not written a second time, and URLs with a description stay.
TEST_F(ID3Write, TheCommentAndURLReadAreTheOnesReplaced)
{
    const Bytes homepage = Cat({{0}, B("homepage"), {0}, B("http://a")});
    const Bytes shop = Cat({{0}, B("shop"), {0}, B("http://c")});
    // One COMM in language XXX without description, and one WXXX without description between two
    // that have one.
    Bytes old = ID3v2Builder(3)
                    .frame("COMM", CommData("hello", "", "XXX"))
                    .frame("WXXX", homepage)
                    .frame("WXXX", Cat({{0, 0}, B("http://b")}))
                    .frame("WXXX", shop)
                    .padding(50)
                    .build();
    fs::path path = file(Cat({old, Audio(10)}));
    ID3Tag tag;
    ASSERT_TRUE(ReadID3v2Tag(path, tag));
    EXPECT_EQ(tag.Comment, "hello");
    // The URL read is the one without description, although other WXXX frames come before and
    // after it.
    EXPECT_EQ(tag.URL, "http://b");

    ASSERT_TRUE(WriteID3v2Tag(path, tag));
    WrittenTag t = ParseWritten(ReadAll(path));
    EXPECT_EQ(Ids(t), (std::vector<std::string>{"COMM", "WXXX", "WXXX", "WXXX"}));
    // The rewritten comment matches CommData("hello") with a closing NUL, the form the writer
    // gives its own comment, so language XXX is not carried over.
    EXPECT_EQ(t.frames[0].data, Cat({CommData("hello"), {0}}));
    EXPECT_EQ(t.frames[1].data, Cat({{0, 0}, B("http://b"), {0}}));
    // The described URLs stay, after the managed frames, in their old order.
    EXPECT_EQ(t.frames[2].data, homepage);
    EXPECT_EQ(t.frames[3].data, shop);

    tag.URL = "http://new";
    ASSERT_TRUE(WriteID3v2Tag(path, tag));
    t = ParseWritten(ReadAll(path));
    EXPECT_EQ(Ids(t), (std::vector<std::string>{"COMM", "WXXX", "WXXX", "WXXX"}));
    EXPECT_EQ(t.frames[1].data, Cat({{0, 0}, B("http://new"), {0}}));
    ID3Tag back;
    ASSERT_TRUE(ReadID3v2Tag(path, back));
    // The record read back equals the one written, so the replaced URL is again the one shown.
    EXPECT_EQ(back, tag);
}

// Without a plain comment the reader shows a described one (iTunNORM and the like): an
// edit writes the comment back into that frame, with its language and description, and
// never adds a second comment of the same text.
TEST_F(ID3Write, ACommentReadFromADescribedFrameGoesBackIntoIt)
{
    const Bytes cddb = CommData("9A0B", "iTunes_CDDB_1");
    // The only comment, though described, takes the write, keeping eng and iTunNORM and gaining a
    // closing NUL. With two described comments the reader shows the last, the deu one, which takes
    // the text while the cddb one stays as it was. An ID3v2.4 UTF-8 description outside Latin-1
    // forces encoding 1, so description and text both get marks and two-byte NULs.
    struct Case {
        const char* what;
        Bytes tag;
        std::string comment;         // the record's comment when written (read: as read)
        std::vector<Bytes> comments; // the COMM frames afterwards, in order
    } cases[] = {
        {"the only comment",
         ID3v2Builder(3)
             .text("TIT2", "Old")
             .frame("COMM", CommData(" 0000 1111", "iTunNORM"))
             .build(),
         "read",
         {Cat({{0}, B("eng"), B("iTunNORM"), {0}, B(" 0000 1111"), {0}})}},
        {"the last of two, the other kept",
         ID3v2Builder(3)
             .frame("COMM", cddb)
             .frame("COMM", CommData("norm", "iTunNORM", "deu"))
             .padding(300)
             .build(),
         "read",
         {cddb, Cat({{0}, B("deu"), B("iTunNORM"), {0}, B("norm"), {0}})}},
        {"a changed comment",
         ID3v2Builder(3).frame("COMM", CommData("old", "iTunNORM")).build(),
         "new",
         {Cat({{0}, B("eng"), B("iTunNORM"), {0}, B("new"), {0}})}},
        {"a description beyond Latin-1, from an ID3v2.4 tag",
         ID3v2Builder(4).frame("COMM", Cat({{3}, B("eng"), B("\xCE\xA9"), {0}, B("x")})).build(),
         "read",
         {Cat({{1}, B("eng"), {0xFF, 0xFE, 0xA9, 0x03, 0, 0, 0xFF, 0xFE, 'x', 0, 0, 0}})}},
    };
    for (const Case& c : cases) {
        fs::path path = file(Cat({c.tag, Audio(100)}));
        ID3Tag tag;
        ASSERT_TRUE(ReadID3v2Tag(path, tag)) << c.what;
        tag.Title = "A new title";
        // The word "read" marks cases that keep the comment exactly as it was read.
        if (c.comment != "read")
            tag.Comment = c.comment;
        const std::string shown = tag.Comment;
        ASSERT_TRUE(WriteID3v2Tag(path, tag)) << c.what;
        std::vector<Bytes> comments;
        for (const id3::StoredFrame& f : ParseWritten(ReadAll(path)).frames) {
            if (f.id == "COMM")
                comments.push_back(f.data);
        }
        EXPECT_EQ(comments, c.comments) << c.what;
        ID3Tag back;
        ASSERT_TRUE(ReadID3v2Tag(path, back)) << c.what;
        // The comment read after the write is the one the record showed, so no second frame of the
        // same text took its place.
        EXPECT_EQ(back.Comment, shown) << c.what;
        EXPECT_EQ(back.Title, "A new title") << c.what;
    }
}

TEST_F(ID3Write, DroppingOldFramesStillReusesTheSpace)
{
    // Plenty of padding, so the three new frames fit in the old space.
    Bytes old =
        ID3v2Builder(3).frame("TXXX", TextData("kept?")).text("TIT2", "x").padding(3000).build();
    fs::path path = file(Cat({old, Audio(10)}));
    ID3WriteOptions options;
    options.dropOldFrames = true;
    ASSERT_TRUE(WriteID3v2Tag(path, TitleArtistAlbum("T"), options));
    Bytes out = ReadAll(path);
    WrittenTag t = ParseWritten(out);
    // The tag keeps the old size with TXXX dropped instead of kept.
    EXPECT_EQ(t.size, old.size());
    EXPECT_EQ(Ids(t), (std::vector<std::string>{"TPE1", "TALB", "TIT2"}));
    EXPECT_EQ(Tail(out, old.size()), Audio(10));
}

TEST_F(ID3Write, ID3v22FramesAreConverted)
{
    // ID3v2.2 PIC data: encoding, a three-letter image format, picture type 3, description "d"
    // with its NUL, then the image.
    Bytes pic = Cat({{0}, B("JPG"), {3}, B("d"), {0}, Audio(500)});
    Bytes old = ID3v2Builder(2)
                    .text("TT2", "Old title")
                    .text("TP1", "Old artist")
                    .frame("PIC", pic)
                    .frame("PIC", Cat({{0}, B("gif"), {0, 0}, B("G")}))
                    .frame("PIC", Cat({{0}, B("-->"), {0, 0}, B("http://p")}))
                    .text("TCP", "1")
                    .text("TS2", "Sort")
                    .text("TOR", "1970")
                    .text("CRM", "dropped")
                    .text("XYZ", "unknown")
                    .frame("LNK", Cat({B("TT2"), B("http://l"), {0}}))
                    .frame("PCS", {0, 0, 0, 1})
                    .build();
    fs::path path = file(Cat({old, Audio(20)}));
    ASSERT_TRUE(WriteID3v2Tag(path, TitleArtistAlbum("New title", "New artist")));
    WrittenTag t = ParseWritten(ReadAll(path));
    // CRM and XYZ are not written; the old TT2 and TP1 give way to the managed frames; the rest
    // keep their order under converted identifiers.
    EXPECT_EQ(Ids(t), (std::vector<std::string>{"TPE1", "TALB", "TIT2", "APIC", "APIC", "APIC",
                                                "TCMP", "TSO2", "TORY", "LINK", "PCST"}));
    EXPECT_EQ(Find(t, "TIT2")->data, Cat({{0}, B("New title"), {0}}));
    // The format JPG becomes the MIME type image/jpeg with its own NUL, and the rest is kept.
    EXPECT_EQ(t.frames[3].data, Cat({{0}, B("image/jpeg"), {0, 3}, B("d"), {0}, Audio(500)}));
    // Lower-case gif is converted as well.
    EXPECT_EQ(t.frames[4].data, Cat({{0}, B("image/gif"), {0, 0, 0}, B("G")}));
    // The link marker "-->" is kept as the type, with a NUL added.
    EXPECT_EQ(t.frames[5].data, Cat({{0}, B("-->"), {0, 0, 0}, B("http://p")}));
    // The frame identifier inside LNK is converted too.
    EXPECT_EQ(Find(t, "LINK")->data, Cat({B("TIT2"), B("http://l"), {0}}));
    EXPECT_TRUE(t.zeroPadding);
}

TEST_F(ID3Write, ConvertFrameIDTable)
{
    // ID3v2.2 names and a few ID3v2.4 ones map to ID3v2.3 names; names already valid there, and
    // unknown ones, pass through unchanged.
    struct Case {
        std::string from, to;
    } cases[] = {{"TT2", "TIT2"},  {"COM", "COMM"}, {"PIC", "APIC"}, {"TDOR", "TORY"},
                 {"TIPL", "IPLS"}, {"TCP", "TCMP"}, {"TS2", "TSO2"}, {"TSA", "TSOA"},
                 {"TSP", "TSOP"},  {"TST", "TSOT"}, {"TSC", "TSOC"}, {"PCS", "PCST"},
                 {"TXXX", "TXXX"}, {"XYZ", "XYZ"}};
    for (const Case& c : cases)
        EXPECT_EQ(id3::ConvertFrameID(c.from), c.to);
}

TEST_F(ID3Write, ID3v24FramesWithUTF8OrUTF16BEAreTranscodedForID3v23)
{
    // Frames in UTF-8 (encoding 3) and UTF-16BE (encoding 2), plus a binary PRIV frame with no
    // encoding byte.
    Bytes old =
        ID3v2Builder(4)
            .frame("TXXX", Cat({{3}, B("k\xC3\xA4y"), {0}, B("v")}))
            .frame("COMM", Cat({{3}, B("eng"), B("iTunNORM"), {0}, B("\xC3\xA4")}))
            .frame("APIC", Cat({{3}, B("image/png"), {0, 3}, B("\xC3\xA4"), {0}, B("PNGDATA")}))
            .frame("TSOP", {2, 0, 'A', 0, 'B'})
            .frame("WXXX", Cat({{3}, B("d"), {0}, B("http://w")}))
            .text("TDOR", "1970-01-01", 3)
            .frame("PRIV", Cat({B("owner"), {0, 3, 1, 2}}))
            .build();
    fs::path path = file(Cat({old, Audio(10)}));
    ID3Tag tag = TitleArtistAlbum("T", "", "");
    tag.URL = "http://managed";
    ASSERT_TRUE(WriteID3v2Tag(path, tag));
    WrittenTag t = ParseWritten(ReadAll(path));
    // Artist and album are empty, so TIT2 and the managed WXXX are the frames written from the
    // record; all the old frames follow.
    EXPECT_EQ(Ids(t), (std::vector<std::string>{"TIT2", "WXXX", "TXXX", "COMM", "APIC", "TSOP",
                                                "WXXX", "TORY", "PRIV"}));
    // The old described URL stays: its description moves to UTF-16 with a mark, the URL stays
    // Latin-1.
    EXPECT_EQ(t.frames[6].data, Cat({{1, 0xFF, 0xFE, 'd', 0, 0, 0}, B("http://w")}));
    // The two-byte UTF-8 sequence C3 A4 becomes the single unit E4 00; each string gets a mark,
    // and a NUL only where it had one.
    EXPECT_EQ(Find(t, "TXXX")->data,
              Cat({{1, 0xFF, 0xFE, 'k', 0, 0xE4, 0, 'y', 0, 0, 0, 0xFF, 0xFE, 'v', 0}}));
    EXPECT_EQ(Find(t, "COMM")->data, Cat({{1},
                                          B("eng"),
                                          {0xFF, 0xFE},
                                          Utf16Units("iTunNORM", false),
                                          {0, 0, 0xFF, 0xFE, 0xE4, 0}}));
    EXPECT_EQ(Find(t, "APIC")->data,
              Cat({{1}, B("image/png"), {0, 3, 0xFF, 0xFE, 0xE4, 0, 0, 0}, B("PNGDATA")}));
    EXPECT_EQ(Find(t, "TSOP")->data, (Bytes{1, 0xFF, 0xFE, 'A', 0, 'B', 0}));
    // TDOR becomes TORY and keeps only the year, in Latin-1 without a NUL.
    EXPECT_EQ(Find(t, "TORY")->data, Cat({{0}, B("1970")}));
    // PRIV has no text encoding and is copied as it was.
    EXPECT_EQ(Find(t, "PRIV")->data, Cat({B("owner"), {0, 3, 1, 2}}));

    // Written as ID3v2.4 the same frames keep their encodings.
    ID3WriteOptions v24;
    v24.version24 = true;
    path = file(Cat({old, Audio(10)}));
    ASSERT_TRUE(WriteID3v2Tag(path, tag, v24));
    t = ParseWritten(ReadAll(path));
    EXPECT_EQ(t.version, 4);
    // An ID3v2.4 write keeps UTF-8 as stored.
    EXPECT_EQ(Find(t, "TXXX")->data, Cat({{3}, B("k\xC3\xA4y"), {0}, B("v")}));
    // TDOR keeps its identifier but, as in the ID3v2.3 write, only the year.
    EXPECT_EQ(Find(t, "TDOR")->data, Cat({{0}, B("1970")}));
}

TEST_F(ID3Write, LyricsAndCommerceFramesAreTranscodedForID3v23)
{
    // Two UTF-16 strings with mark and NUL; utf16Ae is what the UTF-8 bytes C3 A4 become.
    const Bytes utf16A = {0xFF, 0xFE, 'A', 0, 0, 0}, utf16Ae = {0xFF, 0xFE, 0xE4, 0, 0, 0};
    struct Case {
        const char* what;
        id3::StoredFrame frame; // as an ID3v2.4 tag holds it
        Bytes v23;
    } cases[] = {
        {"synced lyrics in UTF-8: descriptor and each syllable, time stamps kept",
         {"SYLT", Cat({{3}, B("eng"), {2, 1}, B("A"), {0}, B("\xC3\xA4"), {0, 0, 0, 1, 0}})},
         Cat({{1}, B("eng"), {2, 1}, utf16A, utf16Ae, {0, 0, 1, 0}})},
        {"synced lyrics in UTF-16BE",
         {"SYLT", Cat({{2}, B("eng"), {2, 1}, {0, 0}, {0, 'A', 0, 0}, {0, 0, 0, 9}})},
         Cat({{1}, B("eng"), {2, 1}, {0xFF, 0xFE, 0, 0}, utf16A, {0, 0, 0, 9}})},
        {"ownership: price and date stay Latin-1, the seller is re-encoded",
         {"OWNE", Cat({{3}, B("EUR1"), {0}, B("20240101"), B("\xC3\xA4")})},
         Cat({{1}, B("EUR1"), {0}, B("20240101"), {0xFF, 0xFE, 0xE4, 0}})},
        {"commercial: seller and description re-encoded, logo kept",
         {"COMR", Cat({{3},
                       B("EUR1"),
                       {0},
                       B("20241231"),
                       B("u"),
                       {0, 1},
                       B("A"),
                       {0},
                       B("\xC3\xA4"),
                       {0},
                       B("image/png"),
                       {0},
                       B("LOGO")})},
         Cat({{1},
              B("EUR1"),
              {0},
              B("20241231"),
              B("u"),
              {0, 1},
              utf16A,
              utf16Ae,
              B("image/png"),
              {0},
              B("LOGO")})},
        {"a syllable without its time stamp: kept as it is",
         {"SYLT", Cat({{3}, B("eng"), {2, 1}, {0}, B("A"), {0, 0, 0}})},
         Cat({{3}, B("eng"), {2, 1}, {0}, B("A"), {0, 0, 0}})},
    };
    // SYLT holds encoding, language, two format bytes, a descriptor, then each syllable's text
    // followed by a four-byte time stamp; only text is re-encoded, so stamps such as 0 0 1 0 pass
    // unchanged. OWNE and COMR keep price, date and URL in Latin-1. A syllable whose stamp is cut
    // short leaves the whole frame as it was, encoding 3 included.
    for (const Case& c : cases)
        EXPECT_EQ(id3::TranscodeForV23(c.frame), c.v23) << c.what;
}

TEST_F(ID3Write, ID3v24UsesTDRCAndSyncsafeSizes)
{
    // 200 characters make a TIT2 of 202 bytes with encoding byte and closing NUL; 202 is written
    // differently as syncsafe and plain, so finding the frame and reading the title back checks
    // the size was written syncsafe.
    ID3Tag tag = TitleArtistAlbum(std::string(200, 't'));
    tag.Year = "2004";
    ID3WriteOptions options;
    options.version24 = true;
    fs::path path = file(Audio(10));
    ASSERT_TRUE(WriteID3v2Tag(path, tag, options));
    Bytes out = ReadAll(path);
    WrittenTag t = ParseWritten(out);
    EXPECT_EQ(t.version, 4);
    // ID3v2.4 stores the year in TDRC and writes no TYER.
    EXPECT_NE(Find(t, "TDRC"), nullptr);
    EXPECT_EQ(Find(t, "TYER"), nullptr);
    EXPECT_EQ(Find(t, "TIT2")->data.size(), 202u);
    EXPECT_TRUE(t.zeroPadding);
    ID3Tag back;
    ASSERT_TRUE(ReadID3v2Tag(path, back));
    EXPECT_EQ(back.Title, tag.Title);
    EXPECT_EQ(back.Year, "2004");
}

TEST_F(ID3Write, UnsynchronisedOldTagsAreKeptWithoutTheInsertedBytes)
{
    // PRIV data with two 0xFF bytes, so the unsynchronised copy gains two zeros.
    Bytes frames = ID3v2Builder(3).frame("PRIV", Cat({B("o"), {0, 0xFF, 0xE0, 0xFF}})).body();
    Bytes unsynced;
    for (std::uint8_t b : frames) {
        unsynced.push_back(b);
        if (b == 0xFF)
            unsynced.push_back(0);
    }
    fs::path path = file(Cat({ID3v2Builder(3).flags(0x80).raw(unsynced).build(), Audio(10)}));
    ASSERT_TRUE(WriteID3v2Tag(path, TitleArtistAlbum("T")));
    WrittenTag t = ParseWritten(ReadAll(path));
    // The kept frame holds the original bytes without either inserted zero, and ParseWritten reads
    // it as it stands, so the new tag is not unsynchronised.
    EXPECT_EQ(Find(t, "PRIV")->data, Cat({B("o"), {0, 0xFF, 0xE0, 0xFF}}));
}

TEST_F(ID3Write, RefusesTagsItCannotRewriteSafely)
{
    Bytes frames = ID3v2Builder(3).text("TIT2", "x").body();
    // The size byte 0x8B has its top bit set and is not syncsafe; 5000 reaches past the file;
    // version 5 is unknown; the ID3v2.2 tag is flagged compressed. Each must fail and leave the
    // file byte for byte as it was.
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"size not syncsafe", Cat({B("ID3\x03\x00\x00"), {0, 0, 0, 0x8B}, frames, Audio(200)})},
        {"size past the end of the file",
         Cat({ID3v2Builder(3).raw(frames).declaredSize(5000).build(), Audio(100)})},
        {"unknown version", Cat({B("ID3\x05\x00\x00"), Syncsafe(11), frames, Audio(100)})},
        {"compressed ID3v2.2", Cat({ID3v2Builder(2).flags(0x40).raw(frames).build(), Audio(100)})},
    };
    for (const Case& c : cases) {
        fs::path path = file(c.file);
        EXPECT_FALSE(WriteID3v2Tag(path, TitleArtistAlbum("New"))) << c.what;
        EXPECT_EQ(ReadAll(path), c.file) << c.what;
    }
    // A missing path and a folder fail as well.
    EXPECT_FALSE(WriteID3v2Tag(dir / "missing.mp3", TitleArtistAlbum("New")));
    EXPECT_FALSE(WriteID3v2Tag(dir.path(), TitleArtistAlbum("New")));
}

TEST_F(ID3Write, ReadOnlyFiles)
{
    Bytes original = Cat({ID3v2Builder(3).text("TIT2", "Old").padding(100).build(), Audio(10)});
    fs::path path = file(original);
    ::chmod(path.c_str(), 0444);
    ID3WriteOptions keep;
    // With clearReadOnly off, a read-only file is refused and left alone.
    keep.clearReadOnly = false;
    EXPECT_FALSE(WriteID3v2Tag(path, TitleArtistAlbum("New"), keep));
    EXPECT_EQ(ReadAll(path), original);

    // With default options the write goes through and the file ends with mode 0644.
    ASSERT_TRUE(WriteID3v2Tag(path, TitleArtistAlbum("New")));
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ID3Tag back;
    ASSERT_TRUE(ReadID3v2Tag(path, back));
    EXPECT_EQ(back.Title, "New");
}

// A file limit (which holds for root too) makes the rewrite through a temporary file
// fail after the read-only file was made writable: it is made read-only again.
TEST_F(ID3Write, AReadOnlyFileStaysReadOnlyWhenTheWriteFails)
{
    Bytes original = Cat({ID3v2Builder(3).text("TIT2", "Old").build(), Audio(20000)});
    fs::path path = file(original);
    ::chmod(path.c_str(), 0444);
    bool written = true;
    {
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        // Ignoring SIGXFSZ turns going over the limit into a failed write instead of ending the
        // process.
        auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // 8192 bytes is below the 20000 audio bytes the new file must hold, so the copy fails
        // partway.
        small.rlim_cur = 8192;
        ::setrlimit(RLIMIT_FSIZE, &small);
        written = WriteID3v2Tag(path, TitleArtistAlbum("A much longer title than before"));
        ::setrlimit(RLIMIT_FSIZE, &old);
        // The limit was restored just before and the handler is now, before any expectation can
        // fail.
        std::signal(SIGXFSZ, oldSignal);
    }
    EXPECT_FALSE(written);
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(ReadAll(path), original);
}

// A larger tag means a new file under the song's name, which its other names (hard
// links) would not see: refused. A tag that fits is written in place, for every name.
TEST_F(ID3Write, AFileWithOtherNamesIsOnlyWrittenInPlace)
{
    const Bytes original =
        Cat({ID3v2Builder(3).text("TIT2", "Old").padding(100).build(), Audio(1000)});
    fs::path path = file(original);
    const fs::path other = dir / "other.mp3";
    fs::create_hard_link(path, other);
    // error receives the reason for a refusal.
    std::string error;
    EXPECT_FALSE(WriteID3v2Tag(path, TitleArtistAlbum(std::string(500, 'n')), {}, &error));
    EXPECT_NE(error.find("hard links"), std::string::npos) << error;
    EXPECT_EQ(ReadAll(path), original);
    // Both names still point at one file, so nothing was put in place under the song's name.
    EXPECT_EQ(fs::hard_link_count(path), 2u);

    ASSERT_TRUE(WriteID3v2Tag(path, TitleArtistAlbum("Fits")));
    ID3Tag back;
    // Read through the other name: the in-place write reached both.
    ASSERT_TRUE(ReadID3v2Tag(other, back));
    EXPECT_EQ(back.Title, "Fits");
}

// A song that may be written in a folder that takes no new file: a tag that fits is
// written in place; a larger one, which needs a new file beside it, is refused with the
// reason and leaves the song as it was.
TEST(ID3WriteFolder, AFolderThatTakesNoNewFileAllowsOnlyAWriteInPlace)
{
    // The lambda returns a summary string checked after it ends; no value means root could not be
    // given up, and the test is skipped.
    std::optional<std::string> outcome = RunWithoutRoot([] {
        TempDir folder;
        const Bytes original =
            Cat({ID3v2Builder(3).text("TIT2", "Old").padding(100).build(), Audio(1000)});
        const fs::path path = folder.write("song.mp3", original);
        ::chmod(folder.path().c_str(), 0555);
        // The folder is now 0555: files in it can be written but no new file can be created there.
        std::string error, out;
        out += WriteID3v2Tag(path, TitleArtistAlbum(std::string(500, 'n')), {}, &error)
                   ? "larger written"
                   : "larger refused: " + error;
        out += ReadAll(path) == original ? "; song unchanged" : "; song changed";
        out += WriteID3v2Tag(path, TitleArtistAlbum("Fits")) ? "; in place written" : "";
        ::chmod(folder.path().c_str(), 0755);
        return out;
    });
    if (!outcome)
        GTEST_SKIP() << "the test cannot give up root";
    // The full message has the folder's path between these two parts, so each is looked for
    // separately.
    for (const char* part : {"larger refused: cannot create a temporary file beside ",
                             "song.mp3: Permission denied; song unchanged; in place written"})
        EXPECT_NE(outcome->find(part), std::string::npos) << *outcome;
}

TEST_F(ID3Write, WritingThroughALinkUpdatesTheFileAndKeepsTheLink)
{
    fs::path target = file(Audio(100));
    fs::path link = dir / "link.mp3";
    fs::create_symlink(target, link);
    // Written through the link: it stays a link and the file it names holds the tag.
    ASSERT_TRUE(WriteID3v2Tag(link, TitleArtistAlbum("Linked")));
    EXPECT_TRUE(fs::is_symlink(link));
    ID3Tag back;
    ASSERT_TRUE(ReadID3v2Tag(target, back));
    EXPECT_EQ(back.Title, "Linked");
}

TEST_F(ID3Write, RoundTrips)
{
    const Bytes audio = Audio(20000, 7);
    const ID3v1Fields v1{"v1", "v1", "v1", "2000", "", 0, 1};
    struct Case {
        const char* what;
        Bytes before; // the file before the audio
        // Whether the output is ID3v2.4.
        bool v24;
    } cases[] = {
        {"no tag", {}, false},
        {"ID3v2.2 tag",
         ID3v2Builder(2)
             .text("TT2", "old")
             .frame("PIC", Cat({{0}, B("PNG"), {0, 0}, Audio(200)}))
             .build(),
         false},
        {"ID3v2.3 tag with room", ID3v2Builder(3).text("TIT2", "old").padding(5000).build(), false},
        {"ID3v2.4 tag with footer", ID3v2Builder(4).text("TIT2", "old").footer().build(), false},
        {"ID3v2.4 output", ID3v2Builder(3).text("TIT2", "old").build(), true},
    };
    for (const Case& c : cases) {
        // Text beyond ASCII in the artist and beyond Latin-1 in the title, and a comment with CR
        // LF, which the reader gives back as written.
        ID3Tag tag{"Artist \xC3\xA9",
                   "Album",
                   "Title \xE6\x9C\xAC",
                   "1999",
                   "Rock",
                   "Line 1\r\nLine 2",
                   "3/11",
                   "Encoder",
                   "http://example.org/a",
                   "(c) 1999",
                   "Composer",
                   "Original"};
        // The ID3v1 tag at the end must survive with the audio, while any old ID3v2 tag at the
        // front, one with a footer included, gives way to the new one.
        fs::path path = file(Cat({c.before, audio, ID3v1(v1)}));
        ID3WriteOptions options;
        options.version24 = c.v24;
        ASSERT_TRUE(WriteID3v2Tag(path, tag, options)) << c.what;

        Bytes out = ReadAll(path);
        WrittenTag t = ParseWritten(out);
        EXPECT_TRUE(t.zeroPadding) << c.what;
        // Everything after the new tag is exactly the audio and the ID3v1 tag, so the old tag was
        // removed whole.
        EXPECT_EQ(Tail(out, t.size), Cat({audio, ID3v1(v1)})) << c.what;

        ID3Tag back;
        ASSERT_TRUE(ReadID3v2Tag(path, back)) << c.what;
        EXPECT_EQ(back, tag) << c.what;

        // Writing what was read changes nothing.
        ASSERT_TRUE(WriteID3v2Tag(path, back, options)) << c.what;
        EXPECT_EQ(ReadAll(path), out) << c.what;
    }
}

} // namespace
} // namespace korvi
