// Sends onto a FAT stick (through FUSE) that has too little room left: what does not fit
// is reported as such, whatever error text the driver gave for it. Skips where no FAT
// stick can be mounted.

#include "core/library/transfer_errors.h"
#include "core/stick/transfer_plan.h"
#include "core/stick/transfer_run.h"
#include "support/fat_stick.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace korvi {
namespace {

namespace fs = std::filesystem;

TEST(TransferFullStick, WhatDoesNotFitIsReportedAsNoRoomOnTheStick)
{
    test::TempDir dir;
    test::FatStick stick("KVFULL", 8u << 20, dir.path());
    if (!stick.mounted())
        GTEST_SKIP() << "no FAT stick through FUSE here: " << stick.error();
    const fs::path root = stick.path();
    // About 1 MB stays free.
    const auto free = fs::space(root).available;
    ASSERT_GT(free, 2u << 20);
    std::ofstream(root / "FILLER.BIN", std::ios::binary) << std::string(free - (1u << 20), 'f');

    dir.write("sources/Small.mp3", std::string(100u << 10, 's'));
    dir.write("sources/Big.mp3", std::string(3u << 20, 'b'));
    dir.write("sources/game/EBOOT.PBP", "eboot");
    dir.write("sources/game/DATA.BIN", std::string(2u << 20, 'd'));
    const fs::path sources = dir.path() / "sources";
    TransferPlan plan;
    plan.drive = stick.path();
    for (const char* name : {"Big.mp3", "Small.mp3"}) {
        PlannedItem song;
        PlannedFile f;
        f.source = (sources / name).string();
        f.deviceFolder = kDeviceMusicFolder;
        f.fileName = name;
        song.files.push_back(f);
        plan.items.push_back(song);
    }
    PlannedItem game;
    game.folders.push_back({(sources / "game").string(), "PSP\\GAME\\Game"});
    plan.items.push_back(game);

    TransferEvents quiet;
    TransferOutcome out = RunTransfer(plan, quiet);

    std::map<std::string, int> reasons;
    for (const TransferError& e : out.errors) {
        reasons[e.Path] = e.Reason;
        EXPECT_EQ(e.Detail, "") << e.Path;
    }
    EXPECT_EQ(reasons, (std::map<std::string, int>{
                           {(sources / "Big.mp3").string(), TransferErrorReason::NoSpace},
                           {(sources / "game").string(), TransferErrorReason::NoSpace}}));
    EXPECT_EQ(fs::file_size(root / "PSP/MUSIC/Small.mp3"), 100u << 10);
}

} // namespace
} // namespace korvi
