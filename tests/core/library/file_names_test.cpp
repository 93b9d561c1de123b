#include "core/library/file_names.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvi {
namespace {

// Every name cleaner on one table, so that their rules can be read side by side: the
// stick's FAT names turn bad characters into "_" and fall back on a given name, the
// save folders follow the 31-character rule and drop what a name may not hold, and
// plain computer names only refuse "/" and control characters.
TEST(FileNames, EachCleanerOnOneTable)
{
    using Cleaner = std::function<std::string(const std::string&)>;
    const Cleaner makeSafe = [](const std::string& s) { return MakeSafeFileName(s); };
    const Cleaner stick = [](const std::string& s) { return StickNameComponent(s, "Fallback"); };
    const Cleaner saveFolder = [](const std::string& s) { return ComputerSaveFolderName(s); };
    const Cleaner computer = [](const std::string& s) { return ComputerFileName(s); };
    struct Case {
        const char* cleaner;
        const Cleaner& clean;
        std::string in, out;
    };
    const Case cases[] = {
        {"MakeSafeFileName", makeSafe, "a/b\\c:d*e?f\"g<h>i|j\nk ", "abcdefghij k"},
        // Only the first 31 characters are looked at, so forbidden ones shorten the result.
        {"MakeSafeFileName", makeSafe, "::::::::::" + std::string(30, 'x'), std::string(21, 'x')},

        {"StickNameComponent", stick, "AC/DC", "AC_DC"},
        {"StickNameComponent", stick, "..", "Fallback"},
        {"StickNameComponent", stick, ".", "Fallback"},
        {"StickNameComponent", stick, "....", "Fallback"},
        {"StickNameComponent", stick, "", "Fallback"},
        {"StickNameComponent", stick, "con:", "con_"},
        {"StickNameComponent", stick, "CON", "CON_"},
        {"StickNameComponent", stick, "nul.txt", "nul_.txt"},
        {"StickNameComponent", stick, "lpt1", "lpt1_"},
        {"StickNameComponent", stick, "console", "console"},
        {"StickNameComponent", stick, "a\\b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
        {"StickNameComponent", stick, "tab\there\x01", "tab_here_"},
        {"StickNameComponent", stick, "  Trailing. . ", "Trailing"},
        {"StickNameComponent", stick, "..hidden", "hidden"},
        {"StickNameComponent", stick, "../DTMF", "_DTMF"},
        {"StickNameComponent", stick, " . .dots.", "dots"},
        {"StickNameComponent", stick, "Motörhead", "Motörhead"},

        {"ComputerSaveFolderName", saveFolder, "Game", "Game"},
        {"ComputerSaveFolderName", saveFolder, "Line\r\nbreak", "Line  break"},
        {"ComputerSaveFolderName", saveFolder, "a/b\\c:d", "abcd"},
        {"ComputerSaveFolderName", saveFolder, "", "_"},
        {"ComputerSaveFolderName", saveFolder, ".", "_"},
        {"ComputerSaveFolderName", saveFolder, "..", "_"},
        {"ComputerSaveFolderName", saveFolder, "../..", "_"},
        {"ComputerSaveFolderName", saveFolder, "..Hidden", "Hidden"},
        {"ComputerSaveFolderName", saveFolder, "Tab\there\x01\x7f", "Tabhere"},
        {"ComputerSaveFolderName", saveFolder, "C1\xc2\x85\xc2\x9f end\xc2\xa0", "C1 end\xc2\xa0"},
        {"ComputerSaveFolderName", saveFolder, "?", "_"},
        {"ComputerSaveFolderName", saveFolder, "1234567890123456789012345678901234567890",
         "1234567890123456789012345678901"},

        {"ComputerFileName", computer, "song.mp3", "song.mp3"},
        {"ComputerFileName", computer, "", "_"},
        {"ComputerFileName", computer, ".", "_"},
        {"ComputerFileName", computer, "..", "_"},
        {"ComputerFileName", computer, "a/b", "a_b"},
        {"ComputerFileName", computer, "tab\there", "tab_here"},
        {"ComputerFileName", computer, "caf\xE9.mp3", "caf\xC3\xA9.mp3"},         // Latin-1 byte
        {"ComputerFileName", computer, "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}, // UTF-8 kept
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.clean(c.in), c.out) << c.cleaner << ": " << c.in;
}

TEST(FileNames, LengthsAndExtensions)
{
    // Characters, not bytes: 31 Japanese characters stay whole.
    std::string jp;
    for (int i = 0; i < 40; ++i)
        jp += "\xE3\x82\xB7"; // シ
    EXPECT_EQ(platform::Utf8ToCodePoints(MakeSafeFileName(jp)).size(), 31u);

    EXPECT_EQ(StickNameComponent(std::string(400, 'x'), "F").size(), 180u);
    EXPECT_EQ(StickFileName("Song", "mp3", "F"), "Song.mp3");
    EXPECT_EQ(StickFileName("Song", "/../", "F"), "Song._.._");
    EXPECT_EQ(StickFileName("Song", "", "F"), "Song");

    EXPECT_EQ(ComputerFileName(std::string(300, 'x')).size(), 255u);
    // A cut never splits a character.
    std::string longUtf8;
    for (int i = 0; i < 200; ++i)
        longUtf8 += "\xC3\xA9";
    EXPECT_EQ(ComputerFileName(longUtf8).size(), 254u);
}

} // namespace
} // namespace korvi
