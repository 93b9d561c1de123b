// Device-relative paths resolved without regard to case.

#include "platform/device_path.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

namespace korvi::platform {
namespace {

using test::TempDir;

namespace fs = std::filesystem;

// A stick: PSP/Music/Album, PSP/GAME, MP_ROOT, a file KorviDataFile.korvi, a file
// "psp.txt", a link "LINK" to PSP, and two spellings of one name: Video and VIDEO.
void MakeStick(const fs::path& root)
{
    fs::create_directories(root / "PSP" / "Music" / "Album");
    fs::create_directories(root / "PSP" / "GAME");
    fs::create_directories(root / "MP_ROOT");
    fs::create_directories(root / "Video");
    fs::create_directories(root / "VIDEO");
    std::ofstream(root / "KorviDataFile.korvi") << "";
    std::ofstream(root / "psp.txt") << "";
    fs::create_directory_symlink(root / "PSP", root / "LINK");
}

struct Case {
    const char* devicePath;
    bool create;
    std::optional<std::string> expected; // relative to the root; nullopt: refused
};

TEST(DevicePath, ResolveTable)
{
    TempDir dir;
    fs::path root = dir / "stick";
    MakeStick(root);
    const Case cases[] = {
        {"\\PSP\\MUSIC", false, "PSP/Music"},
        {"\\psp\\music\\album", false, "PSP/Music/Album"},
        {"/PSP/GAME/", false, "PSP/GAME"},
        {"PSP\\\\Game", false, "PSP/GAME"},
        {"\\.\\PSP\\.\\GAME", false, "PSP/GAME"},
        {"\\korvidatafile.KORVI", false, "KorviDataFile.korvi"},
        {"\\PSP\\PHOTO", false, "PSP/PHOTO"}, // missing: the given spelling
        {"\\psp\\Photo\\Trip", false, "PSP/Photo/Trip"},
        {"\\Video", false, "Video"}, // exact spelling first
        {"\\VIDEO", false, "VIDEO"},
        {"\\video", false, "VIDEO"}, // else the first in byte order
        {"", false, ""},
        {"\\", false, ""},
        {"\\PSP\\..\\..\\etc", false, std::nullopt}, // never leaves the root
        {"..", true, std::nullopt},
        {"\\PSP.TXT\\x", false, std::nullopt}, // a file is no folder
        {"\\PSP.TXT", false, "psp.txt"},       // but may end the path
        {"\\PSP.TXT", true, std::nullopt},     // not when a folder is wanted
        {"\\link\\GAME", false, std::nullopt}, // links are not followed
        {"\\PSP\\GAME", true, "PSP/GAME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devicePath);
        std::optional<fs::path> got = ResolveDevicePath(root, c.devicePath, c.create);
        if (!c.expected) {
            EXPECT_EQ(got, std::nullopt);
            continue;
        }
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, c.expected->empty() ? root : root / *c.expected);
    }
    // Nothing was created by the cases without `create` (nor by the refused ones).
    EXPECT_FALSE(fs::exists(root / "PSP" / "PHOTO"));
    EXPECT_FALSE(fs::exists(root / "PSP" / "Photo"));
    EXPECT_FALSE(fs::exists(dir / "etc"));
}

TEST(DevicePath, CreatesMissingFoldersInTheGivenSpelling)
{
    TempDir dir;
    fs::path root = dir / "stick";
    MakeStick(root);
    std::optional<fs::path> got = ResolveDevicePath(root, "\\psp\\MUSIC\\New Album", true);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, root / "PSP" / "Music" / "New Album");
    EXPECT_TRUE(fs::is_directory(*got));
    EXPECT_FALSE(fs::exists(root / "psp"));

    got = ResolveDevicePath(root, "\\MP_ROOT\\100MNV01", true);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, root / "MP_ROOT" / "100MNV01");
    EXPECT_TRUE(fs::is_directory(*got));

    got = ResolveDevicePath(root, "\\PSP\\SAVEDATA\\ULUS00001", true);
    ASSERT_TRUE(got);
    EXPECT_TRUE(fs::is_directory(root / "PSP" / "SAVEDATA" / "ULUS00001"));

    // A second call finds what the first made.
    EXPECT_EQ(ResolveDevicePath(root, "\\PSP\\savedata\\ulus00001", false), *got);
}

TEST(DevicePath, CreateNeedsAnExistingRoot)
{
    TempDir dir;
    EXPECT_EQ(ResolveDevicePath(dir / "gone", "\\PSP", true), std::nullopt);
    EXPECT_FALSE(fs::exists(dir / "gone"));
    // Without create, a missing root resolves to the spelling given.
    EXPECT_EQ(ResolveDevicePath(dir / "gone", "\\PSP", false), dir / "gone" / "PSP");
}

TEST(DevicePath, FindEntryNoCase)
{
    TempDir dir;
    MakeStick(dir.path());
    EXPECT_EQ(FindEntryNoCase(dir.path(), "korvidatafile.korvi"), dir / "KorviDataFile.korvi");
    EXPECT_EQ(FindEntryNoCase(dir.path(), "KorviDataFile.korvi"), dir / "KorviDataFile.korvi");
    EXPECT_EQ(FindEntryNoCase(dir.path(), "link"), dir / "LINK");
    EXPECT_EQ(FindEntryNoCase(dir.path(), "nothing"), std::nullopt);
    EXPECT_EQ(FindEntryNoCase(dir.path(), ""), std::nullopt);
    EXPECT_EQ(FindEntryNoCase(dir / "gone", "x"), std::nullopt);
}

// On a case-sensitive stick, an entry of the wrong kind in the exact spelling does not
// hide one of the right kind in another case.
TEST(DevicePath, WrongKindInTheExactSpellingHidesNothing)
{
    TempDir dir;
    fs::path root = dir / "stick";
    fs::create_directories(root / "PSP" / "GAME");
    std::ofstream(root / "psp") << "";                           // a file "psp"
    fs::create_directory(root / "KorviDataFile.korvi");          // a folder
    std::ofstream(root / "korvidatafile.korvi") << "[Data]\r\n"; // the data file
    fs::create_symlink(root / "korvidatafile.korvi", root / "LINK.korvi");

    struct FindCase {
        const char* name;
        EntryKind kind;
        std::optional<std::string> expected;
    };
    const FindCase finds[] = {
        {"KorviDataFile.korvi", EntryKind::File, "korvidatafile.korvi"},
        {"KorviDataFile.korvi", EntryKind::Folder, "KorviDataFile.korvi"},
        {"KorviDataFile.korvi", EntryKind::Any, "KorviDataFile.korvi"},
        {"psp", EntryKind::Folder, "PSP"},
        {"psp", EntryKind::File, "psp"},
        {"PSP", EntryKind::File, "psp"},
        {"Psp", EntryKind::Any, "PSP"},                // byte order: "PSP" < "psp"
        {"link.korvi", EntryKind::File, "LINK.korvi"}, // a link to a file is a file
        {"link.korvi", EntryKind::Folder, std::nullopt},
        {"psp.txt", EntryKind::File, std::nullopt},
    };
    for (const FindCase& c : finds) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(c.kind)));
        std::optional<fs::path> got = FindEntryNoCase(root, c.name, c.kind);
        EXPECT_EQ(got, c.expected ? std::optional<fs::path>(root / *c.expected) : std::nullopt);
    }

    const Case resolves[] = {
        {"\\psp\\GAME", false, "PSP/GAME"},
        {"\\psp\\game", true, "PSP/GAME"},
        {"\\psp", true, "PSP"},
        {"\\psp", false, "psp"}, // a path may end in a file: the exact spelling
        {"\\KorviDataFile.korvi\\x", false, "KorviDataFile.korvi/x"},
        {"\\korvidatafile.korvi\\x", false, "KorviDataFile.korvi/x"},
    };
    for (const Case& c : resolves) {
        SCOPED_TRACE(c.devicePath);
        EXPECT_EQ(ResolveDevicePath(root, c.devicePath, c.create), root / *c.expected);
    }
}

} // namespace
} // namespace korvi::platform
