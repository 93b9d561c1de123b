// What interrupted work left on the stick is put right when the stick is connected,
// and in the library when the program starts.

#include "core/stick/device.h"
#include "core/stick/stick_cleanup.h"
#include "platform/folder_swap.h"
#include "platform/work_names.h"
#include "support/device_jobs.h"
#include "support/interrupt.h"
#include "support/program_folder.h"
#include "support/volumes_fake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>

namespace korvi {
namespace {

namespace fs = std::filesystem;

void Put(const fs::path& file, const std::string& bytes = "x")
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::vector<std::string> Under(const fs::path& root)
{
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out.push_back(e.path().lexically_relative(root).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(StickCleanup, LeftoversGoAndDisplacedSavesComeBack)
{
    test::TempDir dir;
    const fs::path s = dir.path();
    Put(s / "PSP/MUSIC/Song.mp3");
    Put(s / "PSP/MUSIC/~KV00001.TMP");
    Put(s / "PSP/MUSIC/List/~kv00002.tmp");
    Put(s / "PSP/PHOTO/.korvi-copy-aB3xYz");
    Put(s / "MP_ROOT/100MNV01/~KV00003.TMP");
    Put(s / "VIDEO/~KV00004.TMP");
    Put(s / "PSP/GAME/Demo/~KV00005.TMP");
    Put(s / "PSP/GAME/Demo/EBOOT.PBP");
    Put(s / "PSP/GAME/Half/EBOOT.PBP");
    Put(s / "PSP/GAME/Half" / platform::kPartialMarker, "");
    Put(s / "PSP/SAVEDATA/.GAME1.korvi-old/PARAM.SFO", "game 1");
    Put(s / "PSP/SAVEDATA/.GAME2.korvi-new/PARAM.SFO", "half");
    Put(s / "PSP/SAVEDATA/GAME3/PARAM.SFO", "new 3");
    Put(s / "PSP/SAVEDATA/.GAME3.korvi-old/PARAM.SFO", "old 3");
    Put(s / "NOTES/~KV00006.TMP"); // not a folder the program writes

    const std::vector<std::string> notes = CleanUpStickAtConnection(s);
    EXPECT_EQ(Under(s), (std::vector<std::string>{
                            "MP_ROOT", "MP_ROOT/100MNV01", "NOTES", "NOTES/~KV00006.TMP", "PSP",
                            "PSP/GAME", "PSP/GAME/Demo", "PSP/GAME/Demo/EBOOT.PBP", "PSP/MUSIC",
                            "PSP/MUSIC/List", "PSP/MUSIC/Song.mp3", "PSP/PHOTO", "PSP/SAVEDATA",
                            "PSP/SAVEDATA/GAME1", "PSP/SAVEDATA/GAME1/PARAM.SFO",
                            "PSP/SAVEDATA/GAME3", "PSP/SAVEDATA/GAME3/PARAM.SFO", "VIDEO"}));
    EXPECT_EQ(test::ReadWholeFile(s / "PSP/SAVEDATA/GAME1/PARAM.SFO"), "game 1");
    EXPECT_EQ(test::ReadWholeFile(s / "PSP/SAVEDATA/GAME3/PARAM.SFO"), "new 3");
    EXPECT_EQ(notes.size(), 10u);
    // Each line names what it dealt with.
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const std::string& n) {
        return n.find("Half") != std::string::npos && n.find("half-copied") != std::string::npos;
    }));
    EXPECT_TRUE(CleanUpStickAtConnection(s).empty());
}

TEST(StickCleanup, TemporariesOfTheDataFileGoFromTheRoot)
{
    // A write of the data file cut short leaves its temporary at the root: of today's
    // 8.3 form, or of the older long form. The user's files and the lock file stay.
    test::TempDir dir;
    const fs::path s = dir.path();
    Put(s / kDataFileName, "[Data]\r\n");
    Put(s / "~KV00007.TMP", "[Data]\r\nPSPName=half");
    Put(s / ".KorviDataFile.korvi.korvi-7AZE4D", "[Data]\r\n");
    Put(s / platform::kIniLockFile, "");
    Put(s / "NOTES.TXT", "mine");
    Put(s / ".KorviDataFile.korvi.korvi-toolong", "mine");
    EXPECT_EQ(CleanUpStickAtConnection(s).size(), 2u);
    EXPECT_EQ(Under(s),
              (std::vector<std::string>{".KorviDataFile.korvi.korvi-toolong", "KorviDataFile.korvi",
                                        "NOTES.TXT", platform::kIniLockFile}));
}

TEST(StickCleanup, TheConnectionCleansTheStickAndLogsIt)
{
    test::ProgramFolder pf;
    pf.load();
    pf.app.gDebugLog = true;
    ASSERT_TRUE(pf.app.log.open(pf.dir.path() / "RunLog.txt"));
    auto fake = std::make_shared<test::FakeVolumeSource>(pf.dir.path() / "volumes");
    pf.app.volumes = fake;
    const fs::path stick = fake->mount("stick");
    Put(stick / kDataFileName, "");
    Put(stick / "PSP/MUSIC/~KV00001.TMP");
    ASSERT_EQ(test::PollPSP(pf.app), DevicePoll::Connected);
    EXPECT_FALSE(fs::exists(stick / "PSP/MUSIC/~KV00001.TMP"));
    EXPECT_NE(pf.readFile("RunLog.txt").find("~KV00001.TMP"), std::string::npos);
}

TEST(StickCleanup, TheLibrarysSavesAreRecoveredAtStart)
{
    test::TempDir dir;
    const fs::path game = dir.path() / "saves" / "Game";
    Put(game / ".Slot - a.korvi-old/PARAM.SFO", "a");
    Put(game / "~KV00010.TMP/PARAM.SFO", "staged");
    EXPECT_EQ(RecoverLibrarySaves(dir.path()).size(), 2u);
    EXPECT_EQ(Under(game), (std::vector<std::string>{"Slot - a", "Slot - a/PARAM.SFO"}));
    EXPECT_TRUE(RecoverLibrarySaves(dir.path() / "none").empty());
}

// The files of a folder tree with their bytes, markers included.
std::map<std::string, std::string> Files(const fs::path& root)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file())
            out[it->path().lexically_relative(root).generic_string()] =
                test::ReadWholeFile(it->path());
    return out;
}

// A new save whose BIG.BIN arrives cut where it lands, so that the check after the
// swap fails and the old save is put back.
void CutBigFileOnArrival(std::string_view step, const fs::path& path)
{
    std::error_code ec;
    if (step == "rename" && path.filename() == "BIG.BIN" &&
        fs::exists(path.parent_path() / platform::kStagedMarker))
        fs::resize_file(path, 1, ec);
}

int gRollBackFrom = 0, gCounted = 0;

// A save copy whose check fails, cut at every step (those of the roll-back included),
// library to stick and stick to library; the recovery each side runs (at the stick's
// connection, at start) must leave the old save whole.
TEST(StickCleanup, ASaveCopyWhoseRollBackIsCutKeepsTheOldSave)
{
    const std::map<std::string, std::string> oldSave = {
        {"PARAM.SFO", "old param"}, {"DATA.BIN", "old data"}, {"ICON0.PNG", "old icon"}};
    struct Direction {
        const char* name;
        const char* folder; // the save's folder below the side's root
        std::vector<std::string> (*recover)(const fs::path&);
    };
    const Direction directions[] = {
        {"library to stick", "PSP/SAVEDATA/GAME00001", CleanUpStickAtConnection},
        {"stick to library", "Saves/Game/Slot 1", RecoverLibrarySaves},
    };
    int cuts = 0, rollBackCuts = 0, lost = 0;
    for (const Direction& d : directions) {
        auto setUp = [&](const fs::path& root) {
            for (const auto& [name, bytes] : oldSave)
                Put(root / "side" / d.folder / name, bytes);
            Put(root / "new/PARAM.SFO", "new param");
            Put(root / "new/BIG.BIN", std::string(5000, 'b'));
        };
        {
            // Where the roll-back starts: its first removal in the destination.
            test::TempDir dir;
            setUp(dir.path());
            const fs::path dest = dir.path() / "side" / d.folder;
            static fs::path gDest;
            gDest = dest;
            gRollBackFrom = gCounted = 0;
            platform::SetFaultHook([](std::string_view step, const fs::path& path) {
                ++gCounted;
                CutBigFileOnArrival(step, path);
                if (!gRollBackFrom && step == "remove" && path.parent_path() == gDest)
                    gRollBackFrom = gCounted;
            });
            const auto r = platform::ReplaceFolderWithCopy(dir.path() / "new", dest, nullptr);
            platform::SetFaultHook(nullptr);
            ASSERT_FALSE(r.ok) << d.name;
            ASSERT_EQ(Files(dest), oldSave) << d.name;
            ASSERT_GT(gRollBackFrom, 0) << d.name;
        }
        for (int k = 1;; ++k) {
            test::TempDir dir(test::MemoryTempBase());
            setUp(dir.path());
            const fs::path dest = dir.path() / "side" / d.folder;
            if (!test::RunInterrupted(
                    k, [&] { platform::ReplaceFolderWithCopy(dir.path() / "new", dest, nullptr); },
                    CutBigFileOnArrival))
                break;
            ++cuts;
            rollBackCuts += k >= gRollBackFrom;
            d.recover(dir.path() / "side");
            const auto beside =
                std::distance(fs::directory_iterator(dest.parent_path()), fs::directory_iterator());
            const bool kept = Files(dest) == oldSave && beside == 1;
            EXPECT_TRUE(kept) << d.name << ", cut at step " << k;
            lost += !kept;
        }
    }
    std::cout << "save copies cut: " << cuts << " (in the roll-back " << rollBackCuts
              << "), old saves not whole or with leftovers beside: " << lost << "\n";
    EXPECT_GT(rollBackCuts, 10);
    EXPECT_EQ(lost, 0);
}

} // namespace
} // namespace korvi
