/*
 * Tests the small path, string and file helpers one at a time. They cover extension and file-name
 * splitting, the program path's trailing separator, zero padding, null trimming, kilobyte rounding
 * and name cleaning. They also cover random letter strings, and reading and counting files in a
 * temporary folder, including how a failed read is reported.
 */
#include "core/library/file_routines.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace korvi {
namespace {

TEST(FileRoutines, PathPieces)
{
    // From these cases, GetExtension lower-cases whatever follows the last dot, even across a '/'.
    // RemoveExtension drops the last character when there is no dot ("noext" gives "noex").
    struct Case {
        std::string in, ext, noExt, name;
    } cases[] = {
        {"/music/My Song.MP3", "mp3", "/music/My Song", "My Song.MP3"},
        {"/a.b/file", "b/file", "/a", "file"}, // the dot of a folder counts
        {"noext", "", "noex", "noext"},
        {"", "", "", ""},
        {"/x/archive.tar.gz", "gz", "/x/archive.tar", "archive.tar.gz"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetExtension(c.in), c.ext) << c.in;
        EXPECT_EQ(RemoveExtension(c.in), c.noExt) << c.in;
        EXPECT_EQ(GetFileName(c.in), c.name) << c.in;
    }
}

TEST(FileRoutines, AppPathEndsInOneSeparator)
{
    EXPECT_EQ(AppPath("/opt/korvi"), "/opt/korvi/");
    EXPECT_EQ(AppPath("/opt/korvi/"), "/opt/korvi/");
    // A path already ending in the separator is left alone, so the root stays a single slash.
    EXPECT_EQ(AppPath("/"), "/");
}

TEST(FileRoutines, PadZerosAndTrimNull)
{
    EXPECT_EQ(PadZeros("39", 3), "039");
    // Padding never truncates: input longer than the width comes back unchanged.
    EXPECT_EQ(PadZeros("123456", 5), "123456");
    // The explicit length keeps the embedded null, so TrimNull really has text after it to cut.
    EXPECT_EQ(TrimNull(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(TrimNull("abc"), "abc");
}

TEST(FileRoutines, BytesToKBRoundsHalvesToEven)
{
    // 1500 and 2500 both give 2, while 3500 gives 4: exact halves go to the even neighbour.
    // 5000000000 does not fit in 32 bits, exercising the 64-bit range.
    std::pair<std::int64_t, std::int64_t> cases[] = {{1500, 2},
                                                     {2500, 2},
                                                     {3500, 4},
                                                     {499, 0},
                                                     {0, 0},
                                                     {4567890, 4568},
                                                     {5000000000LL, 5000000}};
    for (auto [bytes, kb] : cases)
        EXPECT_EQ(BytesToKB(bytes), kb) << bytes;
}

TEST(FileRoutines, CleanName)
{
    // '?' is removed and the newline becomes a space. Two trailing spaces come out as one, and a
    // carriage return is kept.
    EXPECT_EQ(CleanName("a?b\nc "), "ab c");
    EXPECT_EQ(CleanName("two  "), "two ");
    EXPECT_EQ(CleanName("keeps\rreturns"), "keeps\rreturns");
}

TEST(FileRoutines, RandomLetters)
{
    std::mt19937 rng(1);
    // The result is one letter longer than the length asked for, so 0 still yields one letter.
    EXPECT_EQ(RandomString(rng, 0).size(), 1u);
    std::string s = RandomString(rng, 10);
    ASSERT_EQ(s.size(), 11u);
    for (char c : s)
        EXPECT_TRUE(c >= 'a' && c <= 'z');
}

TEST(FileRoutines, ReadFileBytesAndCountFiles)
{
    test::TempDir d;
    d.write("a/one.txt", "abc");
    d.write("a/b/two.txt", "");
    d.write("three.txt", "x");
    EXPECT_EQ(CountFiles(d.path()), 3u);
    EXPECT_EQ(ReadFileBytes(d.path() / "a/one.txt"), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    EXPECT_TRUE(ReadFileBytes(d.path() / "a/b/two.txt").empty());
    std::string error;
    EXPECT_TRUE(ReadFileBytes(d.path() / "missing", &error).empty());
    EXPECT_EQ(error, ""); // a missing file is no failure
}

// A file that is there but cannot be read is told in the program's own words: the
// error's number, a line break and its description.
TEST(FileRoutines, ReadFileBytesTellsWhyAFileCannotBeRead)
{
    auto told = [](int number) {
        return "Error in ReadFileBytes: " + std::to_string(number) + "\r\n" + std::strerror(number);
    };
    test::TempDir d;
    d.write("folder/inside.txt", "x");
    std::string error;
    EXPECT_TRUE(ReadFileBytes(d.path() / "folder", &error).empty());
    EXPECT_EQ(error, told(EISDIR));

    d.write("locked.txt", "secret");
    // With every permission bit removed, an ordinary user's open fails with EACCES.
    std::filesystem::permissions(d.path() / "locked.txt", std::filesystem::perms::none);
    if (::geteuid() != 0) { // the superuser reads it all the same
        error.clear();
        EXPECT_TRUE(ReadFileBytes(d.path() / "locked.txt", &error).empty());
        EXPECT_EQ(error, told(EACCES));
    }
}

} // namespace
} // namespace korvi
