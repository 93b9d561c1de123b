// The title of device video files.

#include "support/format_builders.h"

#include "readers/mp4_title.h"

#include <gtest/gtest.h>

namespace korvi {
namespace {

using namespace korvi::test;

// A file of `total` bytes that ends with `tail`.
Bytes FileEndingWith(const Bytes& tail, std::size_t total = 4000)
{
    return Cat({Audio(total > tail.size() ? total - tail.size() : 0, 5), tail});
}

std::string Title(const Bytes& file)
{
    TempDir dir;
    return GetMP4Title(dir.write("clip.mp4", file));
}

TEST(MP4Title, TheExampleClip)
{
    Bytes entry = Cat({kMP4TitleMarker,
                       {0x00, 0x43, 0x00, 0x6C, 0x00, 0x69, 0x00, 0x70},
                       {0x00, 0x00, 0x00, 0x10, 0x00, 0x20},
                       kMP4EndMarker});
    EXPECT_EQ(Title(FileEndingWith(Cat({entry, Zeros(40)}))), "Clip");
}

TEST(MP4Title, Cases)
{
    struct Case {
        const char* what;
        Bytes file;
        std::string title;
    } cases[] = {
        {"two entries: the later one",
         FileEndingWith(Cat({MP4TitleEntry("First"), MP4TitleEntry("Second")})), "Second"},
        {"unit with a high byte gives its low byte",
         FileEndingWith(
             Cat({kMP4TitleMarker, {0x30, 0x41, 0x00, 0xE9}, {0, 0, 0, 1, 0, 2}, kMP4EndMarker})),
         "A\xC3\xA9"},
        {"no title marker", FileEndingWith(Audio(600, 9)), ""},
        {"no end marker", FileEndingWith(Cat({kMP4TitleMarker, Utf16Units("Title", true)})), ""},
        {"fewer than three units",
         FileEndingWith(Cat({kMP4TitleMarker, {0, 'a', 0, 'b'}, kMP4EndMarker})), ""},
        {"exactly three units",
         FileEndingWith(Cat({kMP4TitleMarker, {0, 'a', 0, 'b', 0, 'c'}, kMP4EndMarker})), ""},
        {"control characters dropped",
         FileEndingWith(Cat({kMP4TitleMarker,
                             {0, 'a', 0, 0x0A, 0, 0x07, 0, 'b', 0, 0x85, 0, 'c'},
                             {0, 0, 0, 1, 0, 2},
                             kMP4EndMarker})),
         "abc"},
        {"marker pieces after the entry",
         FileEndingWith(Cat({MP4TitleEntry("Real"), {0x2A, 0x2A, 0x01, 0x2A}})), "Real"},
        {"file shorter than the tail", MP4TitleEntry("Tiny"), "Tiny"},
        {"marker at the very start of a short file", Cat({MP4TitleEntry("Start"), Zeros(5)}),
         "Start"},
        {"empty file", {}, ""},
        {"five bytes", Bytes(kMP4TitleMarker.begin(), kMP4TitleMarker.begin() + 5), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Title(c.file), c.title) << c.what;
}

TEST(MP4Title, AnOddEndMarkerIsSteppedOver)
{
    // Units after the start: 00 'A', 00 'b', 41 00 | 03 55 | C4 00 | 01 00 | 00 00 |
    // 00 01 | 00 02, then the real end marker at an even distance.
    Bytes tail = Cat({kMP4TitleMarker,
                      {0, 'A', 0, 'b', 0x41},
                      kMP4EndMarker,
                      {0},
                      {0, 0, 0, 1, 0, 2},
                      kMP4EndMarker});
    // Low bytes: A b 00 55 00 00 | 00 01 02 -> the last three dropped; 00 is a control
    // character and is dropped too.
    EXPECT_EQ(GetMP4TitleFromTail(platform::ByteView(tail)), "AbU");
}

TEST(MP4Title, OnlyTheLast500BytesAreSearched)
{
    // The tail is 501 bytes; a marker starting at its first byte lies outside the last
    // 500 bytes of the file.
    Bytes entry = MP4TitleEntry("Edge");
    Bytes tail = Cat({entry, Zeros(kMP4TailSize - entry.size())});
    ASSERT_EQ(tail.size(), kMP4TailSize);
    EXPECT_EQ(Title(FileEndingWith(tail)), "");
    EXPECT_EQ(Title(FileEndingWith(Bytes(tail.begin(), tail.end() - 1))), "Edge");
}

TEST(MP4Title, MissingFile)
{
    TempDir dir;
    EXPECT_EQ(GetMP4Title(dir / "none.mp4"), "");
    EXPECT_EQ(GetMP4Title(dir.path()), "");
}

} // namespace
} // namespace korvi
