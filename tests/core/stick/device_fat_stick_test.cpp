// The device data file and whole-file replacement on a real FAT stick: an image
// formatted with mkfs.vfat and mounted through FUSE (fusefat) under /media, where such
// file systems refuse fchmod and fchown. Needs /dev/fuse, the two tools and permission
// to mount; skips with the reason elsewhere.

#include "core/stick/device.h"
#include "core/stick/stick_cleanup.h"
#include "core/stick/transfer_plan.h"
#include "core/stick/transfer_run.h"
#include "platform/atomic_file.h"
#include "platform/byte_source.h"
#include "platform/file_write.h"
#include "platform/ini.h"
#include "platform/work_names.h"
#include "support/device_jobs.h"
#include "support/fat_stick.h"
#include "support/program_folder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <unistd.h>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using test::FatStick;

TEST(DeviceFatStick, DataFileAndReplacedFilesAreWrittenAndReadBack)
{
    FatStick stick("KSTICKTEST-" + std::to_string(::getpid()));
    if (!stick.mounted())
        GTEST_SKIP() << "no FAT stick through FUSE here: " << stick.error();

    test::ProgramFolder pf;
    AppState& app = pf.app;
    ASSERT_TRUE(ConnectPSP(app, stick.path()));
    ASSERT_TRUE(test::ConnectedVolume(app)) << "not seen as a removable volume";
    EXPECT_TRUE(test::ConnectedVolume(app)->removable);

    // The set-up dialog's writes: the data file made, then its values.
    std::string error;
    ASSERT_TRUE(CreatePSPDataFile(app, &error)) << error;
    EXPECT_EQ(WriteRegValue(app.device.gDataFilePath, "Data", "PSPName", "S", "Fat PSP", &error),
              kRegOk)
        << error;
    EXPECT_EQ(WriteRegValue(app.device.gDataFilePath, "Data", "FW", "S", "6.60", &error), kRegOk)
        << error;
    EXPECT_EQ(WritePSPValue(app, "video", "M4V10001", "Film"), kRegOk);

    // The tag writer's and the atomic writer's replacements of a file on the stick.
    fs::path music = fs::path(stick.path()) / "PSP" / "MUSIC";
    fs::create_directories(music);
    fs::path song = music / "song.mp3";
    ASSERT_TRUE(platform::WriteFileAtomic(song, "old-tag|audio", &error)) << error;
    {
        platform::FileSource source(song);
        ASSERT_TRUE(source.isOpen());
        const std::string head = "new-tag";
        ASSERT_TRUE(platform::ReplaceFile(
            song,
            platform::ByteView(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()),
            {&source, 7, source.size()}));
    }

    // Everything is on the stick itself: read back after it was mounted afresh.
    stick.unmount();
    ASSERT_TRUE(stick.mount());
    ASSERT_TRUE(ConnectPSP(app, stick.path()));
    EXPECT_EQ(app.device.gPSPName, "Fat PSP");
    EXPECT_EQ(app.device.gPSPFirmware, "6.60");
    EXPECT_EQ(platform::IniRead(app.device.gDataFilePath, "video", "M4V10001"), "Film");
    EXPECT_EQ(test::ReadWholeFile(app.device.gDataFilePath),
              "[Data]\r\nPSPName=Fat PSP\r\nFW=6.60\r\n\r\n[video]\r\nM4V10001=Film\r\n");
    EXPECT_EQ(test::ReadWholeFile(song), "new-tag|audio");
    // No temporary file was left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(music))
        ++entries;
    EXPECT_EQ(entries, 1);
}

// A folder of many songs: every song is either whole on the stick under its name or
// reported as not sent. (fusefat loses a file it has reported as renamed once the
// folder's entries run out; that one must be reported, not counted as sent.)
TEST(DeviceFatStick, EverySongSentIsOnTheStickOrReported)
{
    FatStick stick("KSENDTEST-" + std::to_string(::getpid()), 32u << 20);
    if (!stick.mounted())
        GTEST_SKIP() << "no FAT stick through FUSE here: " << stick.error();

    test::TempDir dir;
    const fs::path& sources = dir.path();
    TransferPlan plan;
    plan.drive = stick.path();
    constexpr int kSongs = 70;
    for (int i = 0; i < kSongs; ++i) {
        PlannedFile f;
        f.source = (sources / ("song" + std::to_string(i) + ".mp3")).string();
        std::ofstream(f.source, std::ios::binary) << std::string((128u << 10) + i, 'x');
        f.deviceFolder = kDeviceMusicFolder;
        f.fileName = "Artist - Song " + std::to_string(i) + ".mp3";
        PlannedItem item;
        item.files.push_back(f);
        plan.items.push_back(item);
    }
    TransferEvents quiet;
    TransferOutcome out = RunTransfer(plan, quiet);

    for (const PlannedItem& item : plan.items) {
        const PlannedFile& f = item.files.front();
        const bool reported =
            std::any_of(out.errors.begin(), out.errors.end(),
                        [&](const TransferError& e) { return e.Path == f.source; });
        const fs::path sent = fs::path(stick.path()) / "PSP" / "MUSIC" / f.fileName;
        std::error_code ec;
        const bool whole =
            fs::exists(sent, ec) && fs::file_size(sent, ec) == fs::file_size(f.source);
        EXPECT_TRUE(whole != reported) << f.fileName << (whole ? " sent and reported" : " lost");
    }
}

// A game and songs sent again into folders holding the user's files (config.ini,
// Mine.mp3) and those of an earlier send (EBOOT.PBP, One.mp3), on a FAT stick that
// fills up during the send, or is pulled in the middle of it; then mounted again and
// cleaned up as at its next connection. Every file of before is there, as it was or
// replaced whole, and every other file is whole.
TEST(DeviceFatStick, AResendOntoAFullOrPulledStickKeepsWhatWasThere)
{
    const std::map<std::string, std::string> before = {
        {"PSP/GAME/MyGame/EBOOT.PBP", "old eboot"},
        {"PSP/GAME/MyGame/config.ini", "user config"},
        {"PSP/MUSIC/List/One.mp3", "old one"},
        {"PSP/MUSIC/List/Mine.mp3", "user song"},
    };
    test::TempDir dir;
    const std::string data(3u << 20, 'd'), two(200u << 10, 't');
    dir.write("game/DATA.BIN", data);
    dir.write("game/EBOOT.PBP", "new eboot");
    dir.write("One.mp3", "new one");
    dir.write("Two.mp3", two);
    std::map<std::string, std::string> after = before;
    after["PSP/GAME/MyGame/DATA.BIN"] = data;
    after["PSP/GAME/MyGame/EBOOT.PBP"] = "new eboot";
    after["PSP/MUSIC/List/One.mp3"] = "new one";
    after["PSP/MUSIC/List/Two.mp3"] = two;
    int lost = 0, half = 0;
    for (const bool pull : {false, true}) {
        FatStick stick("KRESEND-" + std::to_string(::getpid()));
        if (!stick.mounted())
            GTEST_SKIP() << "no FAT stick through FUSE here: " << stick.error();
        const fs::path root = stick.path();
        for (const auto& [name, bytes] : before) {
            fs::create_directories((root / name).parent_path());
            std::ofstream(root / name, std::ios::binary) << bytes;
        }
        if (!pull) {
            // About 1 MB stays free: the game's data file does not fit.
            const auto free = fs::space(root).available;
            ASSERT_GT(free, 2u << 20);
            std::ofstream(root / "FILLER.BIN", std::ios::binary)
                << std::string(free - (1u << 20), 'f');
        }
        TransferPlan plan;
        plan.drive = stick.path();
        PlannedItem game, songs;
        game.folders.push_back({(dir.path() / "game").string(), "PSP\\GAME\\MyGame"});
        for (const char* name : {"One.mp3", "Two.mp3"}) {
            PlannedFile f;
            f.source = (dir.path() / name).string();
            f.deviceFolder = "PSP\\MUSIC\\List";
            f.fileName = name;
            songs.files.push_back(f);
        }
        plan.items = {game, songs};
        struct PullAfterFirstFile : TransferEvents {
            std::function<void()> pull;
            void current(std::uint64_t v, std::uint64_t) override
            {
                if (v > 0 && pull)
                    std::exchange(pull, nullptr)();
            }
        } events;
        bool pulled = false;
        if (pull)
            events.pull = [&] { pulled = stick.pull(); };
        TransferOutcome out = RunTransfer(plan, events);
        EXPECT_FALSE(out.errors.empty());
        EXPECT_EQ(pulled, pull);
        if (pull) {
            ASSERT_TRUE(stick.mount());
        }
        CleanUpStickAtConnection(root);
        std::map<std::string, std::string> got;
        for (const char* folder : {"PSP/GAME/MyGame", "PSP/MUSIC/List"})
            for (const auto& e : fs::recursive_directory_iterator(root / folder))
                got[e.path().lexically_relative(root).generic_string()] =
                    test::ReadWholeFile(e.path());
        const char* how = pull ? "pulled" : "full";
        for (const auto& [name, bytes] : before) {
            const bool kept = got.count(name) && (got[name] == bytes || got[name] == after[name]);
            EXPECT_TRUE(kept) << name << " on the " << how << " stick";
            lost += !kept;
        }
        for (const auto& [name, bytes] : got) {
            const bool whole =
                after.count(name) && (bytes == after[name] || bytes == before.at(name));
            EXPECT_TRUE(whole) << name << " on the " << how << " stick";
            half += !whole;
        }
    }
    std::cout << "re-sends onto a full and a pulled stick: files of before lost " << lost
              << ", files half there " << half << "\n";
}

// The stick's driver dies during a send of a game and a playlist (the stick pulled): the
// report says once that the stick was removed and lists what was not sent, with no line
// per failed folder and no system error text.
TEST(DeviceFatStick, APulledStickIsReportedOnceWithWhatWasNotSent)
{
    FatStick stick("KPULLTEST-" + std::to_string(::getpid()), 32u << 20);
    if (!stick.mounted())
        GTEST_SKIP() << "no FAT stick through FUSE here: " << stick.error();
    fs::create_directories(fs::path(stick.path()) / "PSP" / "GAME");
    fs::create_directories(fs::path(stick.path()) / "PSP" / "MUSIC");

    test::TempDir dir;
    TransferPlan plan;
    plan.drive = stick.path();
    const fs::path game = dir.path() / "Game";
    fs::create_directories(game);
    for (int i = 0; i < 10; ++i)
        std::ofstream(game / ("DATA" + std::to_string(i) + ".BIN")) << std::string(4096, 'g');
    PlannedItem gameItem;
    gameItem.folders.push_back({game.string(), "PSP\\GAME\\Game"});
    plan.items.push_back(gameItem);
    PlannedItem playlist;
    playlist.group = true;
    playlist.groupFolder = "PSP\\MUSIC\\Mix";
    constexpr int kSongs = 60;
    for (int i = 0; i < kSongs; ++i) {
        PlannedFile f;
        f.source = (dir.path() / ("song" + std::to_string(i) + ".mp3")).string();
        std::ofstream(f.source) << "song " << i;
        f.deviceFolder = playlist.groupFolder;
        f.fileName = "Song " + std::to_string(i) + ".mp3";
        playlist.files.push_back(f);
    }
    plan.items.push_back(playlist);

    struct Pull : TransferEvents {
        FatStick* stick;
        std::size_t index = 0;
        bool pulled = false;
        void item(std::size_t i, const std::string&, bool) override { index = i; }
        void current(std::uint64_t value, std::uint64_t) override
        {
            if (index == 0 && value > 0 && !pulled) // while the game is copied
                pulled = stick->kill();
        }
    } pull;
    pull.stick = &stick;
    TransferOutcome out = RunTransfer(plan, pull);
    ASSERT_TRUE(pull.pulled);
    EXPECT_TRUE(out.deviceGone);
    std::set<std::string> unsent;
    for (const TransferError& e : out.errors) {
        EXPECT_EQ(e.Reason, TransferErrorReason::StickRemoved) << RefusalLine(e);
        EXPECT_EQ(e.Detail, "") << RefusalLine(e);
        unsent.insert(e.Path);
    }
    std::set<std::string> expected = {game.string()};
    for (const PlannedFile& f : playlist.files)
        expected.insert(f.source);
    EXPECT_EQ(unsent, expected);
    EXPECT_EQ(out.errors.size(), expected.size());
}

// The stick's driver dies in the middle of a send of videos and a playlist; mounted
// again, the stick is cleaned up as at its next connection. The file system must then be
// sound: what the copy left of its bookkeeping on the stick is removed without freeing
// clusters that were never its own.
TEST(DeviceFatStick, AStickPulledDuringASendIsSoundAfterTheNextConnection)
{
    FatStick stick("KFSCKTEST-" + std::to_string(::getpid()), 32u << 20);
    if (!stick.mounted())
        GTEST_SKIP() << "no FAT stick through FUSE here: " << stick.error();
    test::TempDir dir;
    TransferPlan plan;
    plan.drive = stick.path();
    for (int i = 0; i < 5; ++i) {
        PlannedFile f;
        f.source =
            dir.write("film" + std::to_string(i) + ".mp4", std::string(300000 + i, 'v')).string();
        f.deviceFolder = kDeviceVideoFolder;
        f.format = "mp4";
        PlannedItem item;
        item.files.push_back(f);
        plan.items.push_back(item);
    }
    PlannedItem playlist;
    playlist.group = true;
    playlist.groupFolder = "PSP\\MUSIC\\Mix";
    for (int i = 0; i < 80; ++i) {
        PlannedFile f;
        f.source =
            dir.write("song" + std::to_string(i) + ".mp3", std::string(9000 + i, 's')).string();
        f.deviceFolder = playlist.groupFolder;
        f.fileName = "Song " + std::to_string(i) + ".mp3";
        f.member = f.fileName;
        playlist.files.push_back(f);
    }
    plan.items.push_back(playlist);
    // Killed while a song is written: its name listed, its bytes under way.
    struct KillInSong : TransferEvents {
        FatStick* stick;
        std::string song;
        bool killed = false;
        void member(const std::string& name) override { song = name; }
        bool cancelled() override
        {
            if (song == "Song 40.mp3" && !killed)
                killed = stick->kill();
            return false;
        }
    } events;
    events.stick = &stick;
    EXPECT_TRUE(RunTransfer(plan, events).deviceGone);
    ASSERT_TRUE(events.killed);
    stick.unmount();
    ASSERT_TRUE(stick.mount());
    CleanUpStickAtConnection(stick.path());
    // The songs sent whole before stay; the one cut short goes, and so does the journal.
    const fs::path mix = fs::path(stick.path()) / "PSP/MUSIC/Mix";
    for (int i = 0; i < 40; ++i) {
        std::error_code ec;
        EXPECT_EQ(fs::file_size(mix / playlist.files[i].fileName, ec), 9000u + i) << i;
    }
    EXPECT_FALSE(fs::exists(mix / "Song 40.mp3"));
    EXPECT_FALSE(fs::exists(mix / platform::kJournalMarker));
    stick.unmount();
    const std::optional<bool> sound = stick.checksClean();
    if (!sound)
        GTEST_SKIP() << "fsck.vfat is not installed";
    EXPECT_TRUE(*sound) << "fsck.vfat -n finds faults in the stick's file system";
}

} // namespace
} // namespace korvi
