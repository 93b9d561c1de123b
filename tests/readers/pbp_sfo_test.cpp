// PARAM.SFO lookups and EBOOT.PBP sections.

#include "support/format_builders.h"

#include "readers/pbp.h"

#include <gtest/gtest.h>

namespace korvi {
namespace {

using namespace korvi::test;
namespace fs = std::filesystem;

// Wraps the in-memory overload so each SFO case below can pass a block built in memory, with no
// temporary file.
std::string Lookup(const Bytes& block, std::string_view key)
{
    return GetSFOValue(platform::ByteView(block), key);
}

TEST(SFO, ATextValueIsReadUpToItsNul)
{
    // The value bytes are "ABC" plus a terminating zero, declared with format 0x0204 and both
    // lengths 4; the lookup must stop at that zero and return three characters.
    Bytes sfo = BuildSFO({{"TITLE", Cat({B("ABC"), {0}}), 0x0204, 4, 4}});
    EXPECT_EQ(Lookup(sfo, "TITLE"), "ABC");

    TempDir dir;
    // The same block, read from a standalone file and then from inside an EBOOT.PBP, must give the
    // same text through all three entry points.
    EXPECT_EQ(GetSFOValue(dir.write("PARAM.SFO", sfo), "TITLE"), "ABC");
    fs::path pbp = dir.write("EBOOT.PBP", BuildPBP({.paramSfo = sfo, .icon0 = B("icon")}));
    EXPECT_EQ(GetPBPSFOValue(pbp, "TITLE"), "ABC");
}

TEST(SFO, KeysMatchIgnoringCaseAndTheFirstEntryWins)
{
    // The two TITLE entries fix the order rule: a lookup returns the first matching entry and
    // never the later duplicate.
    Bytes sfo = BuildSFO({SFOText("CATEGORY", "MS"), SFOText("TITLE", "first"),
                          SFOText("TITLE", "second"), SFOText("SAVEDATA_DETAIL", "detail")});
    // Matching ignores case but needs the whole key, so the prefix "TITL", the longer "TITLES" and
    // the empty key all find nothing.
    EXPECT_EQ(Lookup(sfo, "title"), "first");
    EXPECT_EQ(Lookup(sfo, "Title"), "first");
    EXPECT_EQ(Lookup(sfo, "SAVEDATA_detail"), "detail");
    EXPECT_EQ(Lookup(sfo, "TITL"), "");
    EXPECT_EQ(Lookup(sfo, "TITLES"), "");
    EXPECT_EQ(Lookup(sfo, "DISC_ID"), "");
    EXPECT_EQ(Lookup(sfo, ""), "");
}

TEST(SFO, EntriesBeyondTheCountAreNeverRead)
{
    Bytes sfo = BuildSFO({SFOText("CATEGORY", "MG"), SFOText("TITLE", "hidden")});
    // Byte 16 holds the entry count; cutting it from 2 to 1 must hide the second entry even though
    // its bytes are still in the block.
    sfo[16] = 1; // EntryCount 1: the TITLE entry lies beyond it
    EXPECT_EQ(Lookup(sfo, "CATEGORY"), "MG");
    EXPECT_EQ(Lookup(sfo, "TITLE"), "");
}

TEST(SFO, ValuesAreUTF8WhenValidElseLatin1)
{
    Bytes sfo = BuildSFO({SFOText("TITLE", "\xE5\x88\x9D\xE9\x9F\xB3\xE3\x83\x9F\xE3\x82\xAF"),
                          SFOText("SAVEDATA_TITLE", "caf\xE9"),
                          SFOText("SAVEDATA_DETAIL", "\n"),
                          {"NO_NUL", B("Pi Calc     ")},
                          {"PARENTAL_LEVEL", {9, 0, 0, 0}, 0x0404}});
    EXPECT_EQ(Lookup(sfo, "TITLE"), "\xE5\x88\x9D\xE9\x9F\xB3\xE3\x83\x9F\xE3\x82\xAF");
    // "caf\xE9" is not valid UTF-8, so each byte is taken as Latin-1 and 0xE9 comes back as the
    // two-byte UTF-8 form C3 A9.
    EXPECT_EQ(Lookup(sfo, "SAVEDATA_TITLE"), "caf\xC3\xA9");
    EXPECT_EQ(Lookup(sfo, "SAVEDATA_DETAIL"), "\n");
    // With no zero byte in the value, the whole stored length is returned, trailing spaces
    // included.
    EXPECT_EQ(Lookup(sfo, "NO_NUL"), "Pi Calc     ");
    // The value bytes 09 00 00 00 give only the byte before the first zero, 0x09, which is a tab.
    EXPECT_EQ(Lookup(sfo, "PARENTAL_LEVEL"), "\t");
}

TEST(SFO, ValuesFarIntoTheBlockAreRead)
{
    // No 16-bit position limit: a value that ends beyond 32 767 bytes is read.
    Bytes sfo = BuildSFO({{"BIG", Bytes(40000, 'x')}, SFOText("TITLE", "after")});
    EXPECT_EQ(Lookup(sfo, "TITLE"), "after");
    // The large value comes back at its full 40 000 bytes, not cut short.
    EXPECT_EQ(Lookup(sfo, "BIG").size(), 40000u);
}

TEST(SFO, BrokenBlocksGiveEmptyText)
{
    const Bytes good = BuildSFO({SFOText("TITLE", "Title")});
    // Copies the good block and overwrites bytes from `at`; `at()` throws if a patch would run
    // past the end, which fails the test rather than writing out of bounds.
    auto patched = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes b = good;
        std::size_t i = at;
        for (std::uint8_t v : bytes)
            b.at(i++) = v;
        return b;
    };
    // Entry 0 lies at 20: key offset at 20, data length at 24, data offset at 32.
    struct Case {
        const char* what;
        Bytes block;
    } cases[] = {
        {"empty", {}},
        {"header only", Bytes(good.begin(), good.begin() + 20)},
        {"index cut short", Bytes(good.begin(), good.begin() + 30)},
        {"key table past the end", patched(8, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"key offset past the end", patched(20, {0xFF, 0xFF})},
        {"data table past the end", patched(12, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"data offset past the end", patched(32, {0xF0, 0xFF, 0xFF, 0xFF})},
        {"huge data length", patched(24, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"value runs past the end", Bytes(good.begin(), good.end() - 4)},
        {"key without NUL", Bytes(good.begin(), good.begin() + 20 + 16 + 5)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lookup(c.block, "TITLE"), "") << c.what;

    // A huge entry count: the entries that are there are searched, and no more.
    Bytes huge = patched(16, {0xFF, 0xFF, 0xFF, 0xFF});
    // The count claims far more entries than exist, yet the one real entry is still found and a
    // missing key still gives empty text.
    EXPECT_EQ(Lookup(huge, "TITLE"), "Title");
    EXPECT_EQ(Lookup(huge, "MISSING"), "");
}

TEST(SFO, MissingFiles)
{
    TempDir dir;
    EXPECT_EQ(GetSFOValue(dir / "none.SFO", "TITLE"), "");
    EXPECT_EQ(GetPBPSFOValue(dir / "none.PBP", "TITLE"), "");
    // A directory path is treated like a missing file and gives empty text.
    EXPECT_EQ(GetSFOValue(dir.path(), "TITLE"), "");
}

TEST(PBP, SFOSectionRunsFromItsOffsetToTheIconOffset)
{
    TempDir dir;
    Bytes sfo = BuildSFO({SFOText("TITLE", "Game")});
    Bytes pbp = BuildPBP({.paramSfo = sfo, .icon0 = B("PNG0")});
    // The unbroken file reads correctly first, so each failure below comes from its own patch.
    EXPECT_EQ(GetPBPSFOValue(dir.write("a.PBP", pbp), "TITLE"), "Game");

    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"shorter than the header", Bytes(pbp.begin(), pbp.begin() + 39)},
        {"no SFO section", BuildPBP({.icon0 = sfo})},
        {"section ends before it starts",
         [&] {
             Bytes b = pbp;
             // Entry 3 is the icon offset, which ends the SFO section; 20 puts that end before the
             // section's start.
             SetPBPOffset(b, 3, 20);
             return b;
         }()},
        {"section ends past the file",
         [&] {
             Bytes b = pbp;
             SetPBPOffset(b, 3, 1u << 30);
             return b;
         }()},
        {"section starts past the file",
         [&] {
             Bytes b = pbp;
             // Both the start and the end are moved past the file, so the section's order is valid
             // but it cannot be read.
             SetPBPOffset(b, 2, 1u << 30);
             SetPBPOffset(b, 3, (1u << 30) + 100);
             return b;
         }()},
    };
    // All cases write to the same name, and each write replaces the previous file.
    for (const Case& c : cases)
        EXPECT_EQ(GetPBPSFOValue(dir.write("b.PBP", c.file), "TITLE"), "") << c.what;
}

TEST(PBP, PicturesAreExtractedByteForByte)
{
    TempDir dir;
    Bytes icon = Cat({B("\x89PNG icon"), Audio(3000)});
    // The 70 000-byte background is compared whole, so a copy cut short anywhere would fail the
    // equality.
    Bytes pic1 = Cat({B("\x89PNG pic1"), Audio(70000, 3)});
    fs::path pbp = dir.write("EBOOT.PBP", BuildPBP({.paramSfo = BuildSFO({SFOText("TITLE", "x")}),
                                                    .icon0 = icon,
                                                    .icon1 = B("pmf"),
                                                    .pic0 = B("pic0"),
                                                    .pic1 = pic1,
                                                    .snd0 = B("at3"),
                                                    .dataPsp = Audio(100)}));
    // An existing longer output is replaced, not overwritten at its start.
    fs::path out = dir.write("icon.png", Audio(100000));
    ASSERT_TRUE(ExtractPBPIcon0(pbp, out));
    // The output held 100 000 bytes before, so equality with the icon shows the file was shortened
    // to the icon's length.
    EXPECT_EQ(ReadAll(out), icon);
    ASSERT_TRUE(ExtractPBPPic1(pbp, dir / "pic1.png"));
    EXPECT_EQ(ReadAll(dir / "pic1.png"), pic1);
    // The icon read into memory: the same bytes, unless it is longer than allowed.
    EXPECT_EQ(ReadPBPIcon0(pbp, icon.size()), icon);
    // A limit one byte below the icon's size gives nothing at all, not a truncated icon.
    EXPECT_TRUE(ReadPBPIcon0(pbp, icon.size() - 1).empty());
}

TEST(PBP, AbsentOrBrokenSectionsWriteNothing)
{
    TempDir dir;
    Bytes pbp =
        BuildPBP({.paramSfo = B("sfo"), .icon0 = B("icon"), .pic1 = B("pic1"), .snd0 = B("snd")});
    struct Case {
        const char* what;
        Bytes file;
        bool icon, pic1;
    } cases[] = {
        {"both present", pbp, true, true},
        {"no icon, no background", BuildPBP({.paramSfo = B("sfo"), .dataPsp = B("data")}), false,
         false},
        {"icon ends before it starts",
         [&] {
             Bytes b = pbp;
             // Entry 4 ends the icon; 10 lies before the icon's start, which breaks only the icon
             // while the background stays readable.
             SetPBPOffset(b, 4, 10);
             return b;
         }(),
         false, true},
        {"background ends past the file",
         [&] {
             Bytes b = pbp;
             // Entry 7 ends the background; 2^31 lies past the file, which breaks only the
             // background.
             SetPBPOffset(b, 7, 1u << 31);
             return b;
         }(),
         true, false},
        {"header cut short", Bytes(pbp.begin(), pbp.begin() + 30), false, false},
        {"empty file", {}, false, false},
    };
    for (const Case& c : cases) {
        fs::path in = dir.write("in.PBP", c.file);
        // Removing earlier outputs lets the exists checks reflect only this case.
        fs::remove(dir / "icon.png");
        fs::remove(dir / "pic1.png");
        EXPECT_EQ(ExtractPBPIcon0(in, dir / "icon.png"), c.icon) << c.what;
        EXPECT_EQ(fs::exists(dir / "icon.png"), c.icon) << c.what;
        EXPECT_EQ(ExtractPBPPic1(in, dir / "pic1.png"), c.pic1) << c.what;
        EXPECT_EQ(fs::exists(dir / "pic1.png"), c.pic1) << c.what;
        // The in-memory read, with a 1 MiB limit, must succeed exactly when the icon extraction
        // does.
        EXPECT_EQ(!ReadPBPIcon0(in, 1 << 20).empty(), c.icon) << c.what;
    }
    EXPECT_TRUE(ReadPBPIcon0(dir / "missing.PBP", 1 << 20).empty());
    EXPECT_FALSE(ExtractPBPIcon0(dir / "missing.PBP", dir / "x.png"));
    // A valid PBP with an output folder that does not exist must still report failure.
    EXPECT_FALSE(ExtractPBPIcon0(dir.write("ok.PBP", pbp), dir / "no-such-folder" / "x.png"));
}

} // namespace
} // namespace korvi
