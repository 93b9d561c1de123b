/*
 * Checks ReadPictureSize on pictures made by the test builders, read from memory through SizeOf.
 * Each test walks a table of labelled cases and compares the result with an expected PictureSize.
 * Every failure case expects the default PictureSize{}, and the last test shows the size comes
 * from header fields alone, whatever data follows.
 */
#include "readers/picture_size.h"
#include "support/picture_builders.h"

#include <gtest/gtest.h>

namespace korvi {
namespace {

using namespace test;

// Wraps the bytes in a memory source, so each case is read without touching the disk.
PictureSize SizeOf(const Bytes& bytes)
{
    return ReadPictureSize(platform::MemorySource(bytes));
}

// Takes its vector by value, so the caller's copy stays whole; asking for more than there is
// changes nothing, e.g. Cut of 10 bytes to 20 keeps all 10.
Bytes Cut(Bytes b, std::size_t n)
{
    b.resize(std::min(n, b.size()));
    return b;
}

// One table row: a label shown when the row fails, the input bytes, and the expected size, where
// {} means no size.
struct Case {
    const char* what;
    Bytes bytes;
    PictureSize size;
};

TEST(PictureSize, EveryFormatFromItsHeader)
{
    const Case cases[] = {
        {"png", Png(3, 2), {3, 2}},
        {"png, large", Png(100000, 7), {100000, 7}},
        {"gif", Gif(5, 7), {5, 7}},
        {"gif: colour table and extensions before the frame",
         Gif(300, 20, {.colourTableBits = 8, .extensions = true}),
         {300, 20}},
        {"gif: the first frame's size, not the screen's",
         Gif(3, 4, {.screenWidth = 10, .screenHeight = 20}),
         {3, 4}},
        {"jpeg baseline", Jpeg(640, 480, 0xC0), {640, 480}},
        {"jpeg extended", Jpeg(64, 48, 0xC1), {64, 48}},
        {"jpeg progressive", Jpeg(1024, 768, 0xC2), {1024, 768}},
        {"jpeg lossless", Jpeg(17, 19, 0xC3), {17, 19}},
        {"jpeg arithmetic progressive", Jpeg(33, 44, 0xCA), {33, 44}},
        {"jpeg: the frame after 60 KB of EXIF", Jpeg(4000, 3000, 0xC0, 60000), {4000, 3000}},
        {"bmp", Bmp(40, 3, 2), {3, 2}},
        {"bmp stored top-down", Bmp(40, 3, -2), {3, 2}},
        {"bmp OS/2 1.x", Bmp(12, 300, 200), {300, 200}},
        {"bmp OS/2 2.x", Bmp(64, 30, 20), {30, 20}},
        {"bmp v5", Bmp(124, 31, 21), {31, 21}},
        {"tiff little-endian, short sides", Tiff(false, 3, 2), {3, 2}},
        {"tiff big-endian, short sides", Tiff(true, 640, 480), {640, 480}},
        {"tiff big-endian, long sides, directory after the data",
         Tiff(true, 70000, 5, 4, 9000),
         {70000, 5}},
        {"tiff little-endian, long sides", Tiff(false, 12, 13, 4), {12, 13}},
    };
    // Streaming the label after the check makes a failing row name itself in the output.
    for (const Case& c : cases)
        EXPECT_EQ(SizeOf(c.bytes), c.size) << c.what;
}

TEST(PictureSize, BrokenOrForeignBytesGiveNoSize)
{
    Bytes jpegWithoutFrame = Jpeg(8, 8);
    jpegWithoutFrame.resize(jpegWithoutFrame.size() - 30); // cut inside the frame header
    Bytes jpegZeroLength = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0xFF, 0xC0};
    Bytes jpegScanFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0, 0xFF, 0xD9};
    Bytes tiffDirectoryPastEnd = Tiff(false, 3, 2);
    // Bytes 4 to 7 of a TIFF header hold the directory offset; raising its low byte to 0xF0 makes
    // it point past the end of this short file.
    tiffDirectoryPastEnd[4] = 0xF0;
    // Ten bytes keep the header and the two bytes at 8 and 9; both set to 0xFF give a count of
    // 65535 with no entries behind it.
    Bytes tiffManyEntriesNoneThere = Cut(Tiff(true, 3, 2), 10);
    tiffManyEntriesNoneThere[8] = 0xFF;
    tiffManyEntriesNoneThere[9] = 0xFF;
    // Thirteen bytes of header and screen descriptor, then 103 more, so the extension stops inside
    // its data with no end.
    Bytes gifEndlessExtension = Cut(Gif(5, 5, {.extensions = true}), 13 + 3 + 100);

    const Case cases[] = {
        {"empty", {}, {}},
        {"text", B("not a picture at all, just words"), {}},
        {"png cut in its header", Cut(Png(3, 2), 20), {}},
        {"png of width 0", Png(0, 5), {}},
        {"png wider than any real one", Png(0x80000000u, 5), {}},
        {"gif cut before its frame", Cut(Gif(5, 5), 13), {}},
        {"gif with an extension running off the end", gifEndlessExtension, {}},
        {"gif of height 0", Gif(5, 0), {}},
        {"jpeg cut in its frame header", jpegWithoutFrame, {}},
        {"jpeg segment of length 0", jpegZeroLength, {}},
        {"jpeg scan before any frame", jpegScanFirst, {}},
        {"jpeg of height 0", Jpeg(5, 0), {}},
        {"bmp with negative width", Bmp(40, -3, 2), {}},
        {"bmp with a too small info header", Bmp(8, 3, 2), {}},
        {"bmp cut in its info header", Cut(Bmp(40, 3, 2), 20), {}},
        {"tiff directory past the end", tiffDirectoryPastEnd, {}},
        {"tiff claiming 65535 entries it does not hold", tiffManyEntriesNoneThere, {}},
        {"tiff sides of an unknown type", Tiff(false, 3, 2, 7), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SizeOf(c.bytes), PictureSize{}) << c.what;
}

// A GIF of a few bytes may claim a frame of 65535 by 65535 pixels; its size is read
// from the header alone, whether or not any image data follows.
TEST(PictureSize, HugeClaimsAreAnsweredFromTheHeader)
{
    // The screen claims 1 by 1, yet the frame's own 65535 by 65535 is the answer.
    EXPECT_EQ(SizeOf(Gif(65535, 65535, {.screenWidth = 1, .screenHeight = 1})),
              (PictureSize{65535, 65535}));
    EXPECT_EQ(SizeOf(Gif(65535, 65535, {.imageData = false})), (PictureSize{65535, 65535}));
    // 0x7FFFFFFF is still accepted, while 0x80000000 gave no size in the failure table: that is
    // the edge.
    EXPECT_EQ(SizeOf(Png(0x7FFFFFFF, 0x7FFFFFFF)), (PictureSize{0x7FFFFFFF, 0x7FFFFFFF}));
}

} // namespace
} // namespace korvi
