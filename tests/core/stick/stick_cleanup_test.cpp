// What interrupted work left on the stick is put right when the stick is connected,
// and in the library when the program starts.

#include "core/stick/device.h"
#include "core/stick/stick_cleanup.h"
#include "platform/folder_swap.h"
#include "platform/ini.h"
#include "platform/work_names.h"
#include "platform/write_journal.h"
#include "support/device_jobs.h"
#include "support/interrupt.h"
#include "support/program_folder.h"
#include "support/volumes_fake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <sys/file.h>
#include <unistd.h>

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
    Put(s / "PSP/GAME/Demo/EBOOT.PBP");
    Put(s / "PSP/GAME/Half/EBOOT.PBP");
    Put(s / "PSP/GAME/Half" / platform::kPartialMarker, "");
    Put(s / "PSP/SAVEDATA/.GAME1.korvi-old/PARAM.SFO", "game 1");
    Put(s / "PSP/SAVEDATA/.GAME2.korvi-new/PARAM.SFO", "half");
    Put(s / "PSP/SAVEDATA/GAME3/PARAM.SFO", "new 3");
    Put(s / "PSP/SAVEDATA/.GAME3.korvi-old/PARAM.SFO", "old 3");
    {
        // A send into the music folder, killed while it wrote its second song.
        platform::WriteJournal journal(s / "PSP/MUSIC");
        ::close(journal.createFile("One.mp3", 1));
        journal.settle();
        ::close(journal.createFile("Two.mp3", 5));
    }

    const std::vector<std::string> notes = CleanUpStickAtConnection(s);
    EXPECT_EQ(Under(s), (std::vector<std::string>{
                            "PSP", "PSP/GAME", "PSP/GAME/Demo", "PSP/GAME/Demo/EBOOT.PBP",
                            "PSP/MUSIC", "PSP/MUSIC/One.mp3", "PSP/MUSIC/Song.mp3", "PSP/SAVEDATA",
                            "PSP/SAVEDATA/GAME1", "PSP/SAVEDATA/GAME1/PARAM.SFO",
                            "PSP/SAVEDATA/GAME3", "PSP/SAVEDATA/GAME3/PARAM.SFO"}));
    EXPECT_EQ(test::ReadWholeFile(s / "PSP/SAVEDATA/GAME1/PARAM.SFO"), "game 1");
    EXPECT_EQ(test::ReadWholeFile(s / "PSP/SAVEDATA/GAME3/PARAM.SFO"), "new 3");
    EXPECT_EQ(notes.size(), 5u);
    // Each line names what it dealt with.
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const std::string& n) {
        return n.find("Half") != std::string::npos && n.find("half-copied") != std::string::npos;
    }));
    EXPECT_TRUE(CleanUpStickAtConnection(s).empty());
}

// A write of the data file killed at every step: after the next connection the root
// holds what it held before, the data file old or new, and nothing of the write. A file
// of the user's named like a temporary stays; so does a temporary of the older, long
// form that is not the data file's.
TEST(StickCleanup, AWriteOfTheDataFileCutShortLeavesNothingAtTheRoot)
{
    int cuts = 0;
    for (int k = 1;; ++k) {
        test::TempDir dir(test::MemoryTempBase());
        const fs::path s = dir.path();
        Put(s / kDataFileName, "[Data]\r\nPSPName=old\r\n");
        Put(s / "~KV00007.TMP", "mine");
        Put(s / ".KorviDataFile.korvi.korvi-7AZE4D", "[Data]\r\n");
        Put(s / "NOTES.TXT", "mine");
        Put(s / ".KorviDataFile.korvi.korvi-toolong", "mine");
        if (!test::RunInterrupted(
                k, [&] { platform::IniWrite(s / kDataFileName, "Data", "PSPName", "new"); }))
            break;
        ++cuts;
        CleanUpStickAtConnection(s);
        EXPECT_EQ(Under(s),
                  (std::vector<std::string>{".KorviDataFile.korvi.korvi-toolong",
                                            "KorviDataFile.korvi", "NOTES.TXT", "~KV00007.TMP"}))
            << "cut at step " << k;
        const std::string data = test::ReadWholeFile(s / kDataFileName);
        EXPECT_TRUE(data == "[Data]\r\nPSPName=old\r\n" || data == "[Data]\r\nPSPName=new\r\n")
            << "cut at step " << k;
        EXPECT_EQ(test::ReadWholeFile(s / "~KV00007.TMP"), "mine");
    }
    EXPECT_GE(cuts, 4);
}

TEST(StickCleanup, TheLockFileOfOlderVersionsGoesOnlyWhenItIsTheirEmptyFile)
{
    // Older versions left an empty lock file beside the data file. Only that goes:
    // anything else of its name may be the user's, and one a program still holds is in
    // use.
    enum class Lock { Empty, Text, Folder, Link, Held };
    const struct {
        const char* what;
        Lock lock;
        bool removed;
    } cases[] = {
        {"the empty file", Lock::Empty, true},
        {"a file that holds text", Lock::Text, false},
        {"a folder", Lock::Folder, false},
        {"a link to an empty file", Lock::Link, false},
        {"an empty file a program holds", Lock::Held, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path s = dir.path();
        const fs::path lock = s / platform::kOldIniLockFile;
        Put(s / kDataFileName, "[Data]\r\n");
        int held = -1;
        switch (c.lock) {
        case Lock::Empty:
            Put(lock, "");
            break;
        case Lock::Text:
            Put(lock, "mine");
            break;
        case Lock::Folder:
            Put(lock / "a.txt", "mine");
            break;
        case Lock::Link:
            Put(s / "EMPTY.TXT", "");
            fs::create_symlink("EMPTY.TXT", lock);
            break;
        case Lock::Held:
            Put(lock, "");
            held = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(::flock(held, LOCK_EX), 0);
            break;
        }
        const std::vector<std::string> notes = CleanUpStickAtConnection(s);
        if (held >= 0)
            ::close(held);
        EXPECT_EQ(fs::exists(fs::symlink_status(lock)), !c.removed);
        EXPECT_EQ(notes.size(), c.removed ? 1u : 0u);
        EXPECT_TRUE(fs::exists(s / kDataFileName));
        if (c.lock == Lock::Link) {
            EXPECT_TRUE(fs::exists(s / "EMPTY.TXT"));
        }
    }
}

// A program folder that logs, and a stick of the fake volume source with a data file,
// as the poll connects it.
struct LoggingProgramWithStick {
    LoggingProgramWithStick()
    {
        pf.load();
        pf.app.gDebugLog = true;
        EXPECT_TRUE(pf.app.log.open(pf.dir.path() / "RunLog.txt"));
        auto fake = std::make_shared<test::FakeVolumeSource>(pf.dir.path() / "volumes");
        pf.app.volumes = fake;
        stick = fake->mount("stick");
        Put(stick / kDataFileName, "");
    }
    std::string log() const { return pf.readFile("RunLog.txt"); }

    test::ProgramFolder pf;
    fs::path stick;
};

TEST(StickCleanup, TheConnectionCleansTheStickAndLogsIt)
{
    LoggingProgramWithStick p;
    const fs::path& stick = p.stick;
    fs::create_directories(stick / "PSP/MUSIC");
    {
        platform::WriteJournal journal(stick / "PSP/MUSIC");
        ::close(journal.createFile("Half.mp3", 100));
    }
    ASSERT_EQ(test::PollPSP(p.pf.app), DevicePoll::Connected);
    EXPECT_FALSE(fs::exists(stick / "PSP/MUSIC/Half.mp3"));
    EXPECT_NE(p.log().find("Half.mp3"), std::string::npos);
}

// A journal of a copy into `folder` that was cut short, listing `lines`.
void Journal(const fs::path& folder, const std::vector<std::string>& lines)
{
    std::string text = std::string(platform::kJournalHeader) + "\n";
    for (const std::string& line : lines)
        text += line + "\n";
    Put(folder / platform::kJournalMarker, text);
}

// What the clean-up at a connection meets that is not what a copy of the program left
// as it writes it, each on a stick of its own: only the copy's own unfinished files go
// (where a journal of the program lists them), everything else stays, and the stick is
// connected.
TEST(StickCleanup, OnlyTheCopysOwnFilesGoAndTheConnectionGoesOn)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path& stick, const fs::path& outside)> make;
        std::vector<std::string> removed; // below the stick
        const char* logged;               // what the run log says of it
    };
    const Case cases[] = {
        {"a folder named like a journal",
         [](const fs::path& s, const fs::path&) {
             Put(s / "PSP/GAME/Game1" / platform::kJournalMarker / "inside.txt", "mine");
             Put(s / "PSP/MUSIC/List" / platform::kJournalMarker / "inside.txt", "mine");
         },
         {},
         "Passed over"},
        {"a journal that is a link",
         [](const fs::path& s, const fs::path& o) {
             Put(o / "listing.txt", std::string(platform::kJournalHeader) + "\nF 9 Song.mp3\n");
             Put(s / "PSP/MUSIC/List/Song.mp3", "mine");
             fs::create_symlink(o / "listing.txt", s / "PSP/MUSIC/List" / platform::kJournalMarker);
         },
         {},
         "Passed over"},
        {"a journal of other text",
         [](const fs::path& s, const fs::path&) {
             Put(s / "PSP/MUSIC" / platform::kJournalMarker, "notes\nMine.mp3\n");
             Put(s / "PSP/MUSIC/Mine.mp3", "mine");
         },
         {},
         "Passed over"},
        {"files of the user's named like temporaries",
         [](const fs::path& s, const fs::path&) {
             for (const char* f :
                  {"PSP/MUSIC/~KV00001.TMP", "PSP/MUSIC/List/~KV00002.TMP",
                   "PSP/PHOTO/~KV00003.TMP", "VIDEO/~KV00004.TMP", "PSP/GAME/MyGame/~KV00005.TMP",
                   "PSP/GAME/MyGame/DATA/~KV00006.TMP", "PSP/GAME/~KV00007.TMP",
                   "PSP/SAVEDATA/~KV00008.TMP/DATA.BIN"})
                 Put(s / f, "mine");
         },
         {},
         "Passed over"}, // the folder in SAVEDATA
        {"a line through a link",
         [](const fs::path& s, const fs::path& o) {
             Put(o / "secret.txt", "mine");
             Put(s / "PSP/GAME/G/Part.bin", "half");
             fs::create_symlink(o, s / "PSP/GAME/G/LINKDIR");
             Journal(s / "PSP/GAME/G", {"F 10 LINKDIR/secret.txt", "F 10 Part.bin"});
         },
         {"PSP/GAME/G/Part.bin", "PSP/GAME/G/~KVJRNL.TMP"},
         "Passed over"},
        {"listed files changed since the copy stopped",
         [](const fs::path& s, const fs::path&) {
             Put(s / "PSP/GAME/G/save.dat", "the user's, later");
             Put(s / "PSP/GAME/G/big.bin", "longer than the copy wrote");
             Journal(s / "PSP/GAME/G", {"F 100 save.dat", "F 3 big.bin"});
             fs::last_write_time(s / "PSP/GAME/G" / platform::kJournalMarker,
                                 fs::file_time_type::clock::now() - std::chrono::hours(2));
         },
         {"PSP/GAME/G/~KVJRNL.TMP"},
         "Kept"},
        {"markers that are not files",
         [](const fs::path& s, const fs::path& o) {
             Put(s / "PSP/GAME/Game2/EBOOT.PBP", "mine");
             Put(s / "PSP/GAME/Game2" / platform::kPartialMarker / "x", "mine");
             Put(s / "PSP/GAME" / platform::kMakingMarker / "x", "mine");
             Put(s / "PSP/SAVEDATA/~KV00009.TMP" / platform::kSetAsideMarker / "x", "mine");
             Put(s / "PSP/SAVEDATA/SAVE1/DATA.BIN", "mine");
             Put(o / "empty", "");
             fs::create_symlink(o / "empty", s / "PSP/SAVEDATA/SAVE1" / platform::kPartialMarker);
         },
         {},
         "Passed over"},
    };
    for (const Case& c : cases) {
        LoggingProgramWithStick p;
        const fs::path& stick = p.stick;
        const fs::path outside = p.pf.dir.path() / "outside";
        fs::create_directories(outside);
        c.make(stick, outside);
        std::vector<std::string> expected = Under(stick);
        for (const std::string& r : c.removed)
            std::erase(expected, r);
        const std::vector<std::string> outsideBefore = Under(outside);

        EXPECT_EQ(test::PollPSP(p.pf.app), DevicePoll::Connected) << c.what;
        EXPECT_EQ(Under(stick), expected) << c.what;
        EXPECT_EQ(Under(outside), outsideBefore) << c.what;
        EXPECT_NE(p.log().find(c.logged), std::string::npos) << c.what;
    }
}

TEST(StickCleanup, TheLibrarysSavesAreRecoveredAtStart)
{
    test::TempDir dir;
    const fs::path game = dir.path() / "saves" / "Game";
    Put(game / ".Slot - a.korvi-old/PARAM.SFO", "a");
    Put(game / "~KV00010.TMP/PARAM.SFO", "staged");
    Put(game / "~KV00010.TMP" / platform::kStagedMarker, "Slot - b");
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
