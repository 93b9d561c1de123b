// A homebrew game's folder: its layout, its short name, the renaming of a folder pair
// and the folder's size.

#include "core/archive/homebrew_folder.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace korvi {
namespace {

namespace fs = std::filesystem;

TEST(HomebrewNames, ShortNameDropsSceWithItsNextCharacterAndBlanks)
{
    const std::pair<const char*, const char*> cases[] = {
        {"__SCE__Game", "game"},
        {"%__SCE__Game", "game"},
        {"Super Game_2", "supergame2"},
        {"SMASH Bros", "smashbros"}, // an S not starting "SCE" stays
        {"sce Stuff", "scestuff"},   // lower-case "sce" stays
        {"xSCEyz", "xz"},            // "SCE" and the character after it go
        {"ASCE", "a"},               // "SCE" at the very end
        {"SC", "sc"},
        {"SCE\xC3\xA9t\xC3\xA9", "t\xC3\xA9"}, // the dropped character is a whole one
        {"", ""},
    };
    for (const auto& [name, shortName] : cases)
        EXPECT_EQ(GetShortName(name), shortName) << name;
    EXPECT_EQ(GetPrimaryName("%Game%%"), "Game");
}

TEST(HomebrewNames, AFolderNameIsOneValidName)
{
    for (const char* good : {"game", "game%", "My Game", "caf\xC3\xA9"})
        EXPECT_TRUE(IsValidFolderName(good)) << good;
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "a:b", "wh?", "a*", "\"q\"", "<x>", "p|q",
                            "line\nbreak", "tab\there"})
        EXPECT_FALSE(IsValidFolderName(bad)) << bad;
}

class HomebrewFolder : public ::testing::Test {
protected:
    fs::path Folder(const fs::path& rel)
    {
        fs::create_directories(dir_.path() / rel);
        return dir_.path() / rel;
    }
    static void Write(const fs::path& p, std::size_t bytes)
    {
        std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
    }
    test::TempDir dir_;
};

TEST_F(HomebrewFolder, LayoutsAreTold)
{
    // One folder: the package in the picked folder itself, in any letter case.
    const fs::path single = Folder("single/COOLGAME");
    Write(single / "eboot.pbp", 10);
    HBFormat f = DetectHBFormat(single);
    EXPECT_EQ(f.iFormat, 0);
    EXPECT_EQ(f.name, "COOLGAME");
    EXPECT_EQ(f.sHBPath, single);
    EXPECT_EQ(f.ebootPath, single / "eboot.pbp");
    EXPECT_TRUE(f.ebootFound);

    // A pair: the "%" folder holds the package; its twin lies beside it.
    const fs::path pair = Folder("pair");
    Folder("pair/__SCE__Game");
    Folder("pair/%__SCE__Game");
    Write(pair / "%__SCE__Game" / "EBOOT.PBP", 10);
    f = DetectHBFormat(pair);
    EXPECT_EQ(f.iFormat, 1);
    EXPECT_EQ(f.name, "__SCE__Game");
    EXPECT_EQ(f.sPctPath, pair / "%__SCE__Game");
    EXPECT_EQ(f.sHBPath, pair / "__SCE__Game");
    EXPECT_EQ(f.ebootPath, pair / "%__SCE__Game" / "EBOOT.PBP");
    EXPECT_TRUE(f.ebootFound);

    // A file with "%" in its name is no folder of the pair; no package is no package.
    const fs::path none = Folder("none");
    Write(none / "100%.txt", 1);
    f = DetectHBFormat(none);
    EXPECT_EQ(f.iFormat, 0);
    EXPECT_FALSE(f.ebootFound);
    EXPECT_FALSE(DetectHBFormat(dir_.path() / "missing").ebootFound);
}

TEST_F(HomebrewFolder, RenamingThePair)
{
    const fs::path pair = Folder("pair");
    Folder("pair/__SCE__Game");
    Folder("pair/%__SCE__Game");
    Write(pair / "%__SCE__Game" / "EBOOT.PBP", 10);
    const HBFormat f = DetectHBFormat(pair);

    // A name in the way (even an empty folder, which a rename would silently replace):
    // nothing moves.
    Folder("pair/game%");
    std::string error;
    EXPECT_FALSE(Rename15Folders(f, "game", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(pair / "__SCE__Game"));
    EXPECT_TRUE(fs::is_directory(pair / "%__SCE__Game"));
    fs::remove(pair / "game%");

    EXPECT_FALSE(Rename15Folders(f, "a/b", &error));
    EXPECT_FALSE(Rename15Folders(f, "", &error));

    ASSERT_TRUE(Rename15Folders(f, "game", &error)) << error;
    EXPECT_TRUE(fs::is_directory(pair / "game"));
    EXPECT_TRUE(fs::exists(pair / "game%" / "EBOOT.PBP"));
    EXPECT_FALSE(fs::exists(pair / "__SCE__Game"));
    EXPECT_FALSE(fs::exists(pair / "%__SCE__Game"));
    // Already so named: nothing to do.
    EXPECT_TRUE(Rename15Folders(DetectHBFormat(pair), "game", &error));

    // Without its twin only the "%" folder is renamed.
    const fs::path lone = Folder("lone");
    Folder("lone/Thing%");
    ASSERT_TRUE(Rename15Folders(DetectHBFormat(lone), "thing", &error)) << error;
    EXPECT_TRUE(fs::is_directory(lone / "thing%"));
    EXPECT_FALSE(fs::exists(lone / "thing"));
}

TEST_F(HomebrewFolder, SizeCountsEveryFileOnce64Bit)
{
    const fs::path game = Folder("game");
    Write(game / "EBOOT.PBP", 1000);
    Folder("game/data/deep");
    Write(game / "data" / "deep" / "level.bin", 234);
    // A link is not followed: its target is counted where it lies, or not at all.
    fs::create_symlink(game / "EBOOT.PBP", game / "link.pbp");
    fs::create_directory_symlink(game / "data", game / "datalink");
    EXPECT_EQ(FolderSize(game), 1234u);

    // Beyond 32 bits (a sparse file: no space is used).
    fs::resize_file(game / "data" / "deep" / "level.bin", 5'000'000'000ull);
    EXPECT_EQ(FolderSize(game), 5'000'001'000ull);
    EXPECT_EQ(FolderSize(dir_.path() / "missing"), 0u);
}

} // namespace
} // namespace korvi
